/*
 * Saves a tiled Detour navmesh as a flat byte block and restores it. The block is a header with
 * the mesh parameters and tile count, then one record per tile: its size, its raw Detour bytes and
 * padding to four bytes. Loading checks each tile's counts first, then the layout they imply, then
 * the indices inside, because each check relies on the one before it. One bad tile makes the whole
 * load fail.
 */
#include "engine/navigation/recast/nav_mesh_data.h"

#include "engine/core/log.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace eng {

namespace {

constexpr char kMagic[8] = {'B', 'U', 'S', 'N', 'A', 'V', 'T', 'L'};
// Has to go up when FileHeader or the tile records change shape; loadTiledNavMesh accepts only an
// equal value.
constexpr uint32_t kLayoutVersion = 1;

// Copied to and from bytes as it stands, so its memory layout is the stored layout. Its 44 bytes
// put the first record on a four-byte boundary.
struct FileHeader {
    char magic[8];
    uint32_t layoutVersion;
    uint32_t tileCount;
    dtNavMeshParams params;
};

/// Where Detour's addTile finds each part of a tile's data, from the counts in its header.
struct TileLayout {
    size_t verts = 0, polys = 0, links = 0, detailMeshes = 0, detailVerts = 0, detailTris = 0, bvTree = 0,
           offMeshCons = 0, end = 0;
};

// The parts follow each other in the order Detour expects, each rounded up to four bytes. The
// header takes 100 bytes, so with 5 vertices of 12 bytes the polygons start at 160.
TileLayout layoutOf(const dtMeshHeader& h) {
    TileLayout l;
    size_t at = size_t(dtAlign4(sizeof(dtMeshHeader)));
    auto part = [&at](size_t& start, size_t itemBytes, int count) {
        start = at;
        at += size_t(dtAlign4(int(itemBytes * size_t(count))));
    };
    part(l.verts, sizeof(float) * 3, h.vertCount);
    part(l.polys, sizeof(dtPoly), h.polyCount);
    part(l.links, sizeof(dtLink), h.maxLinkCount);
    part(l.detailMeshes, sizeof(dtPolyDetail), h.detailMeshCount);
    part(l.detailVerts, sizeof(float) * 3, h.detailVertCount);
    part(l.detailTris, 4, h.detailTriCount);
    part(l.bvTree, sizeof(dtBVNode), h.bvNodeCount);
    part(l.offMeshCons, sizeof(dtOffMeshConnection), h.offMeshConCount);
    l.end = at;
    return l;
}

/// Counts small enough that the layout cannot overflow, and consistent with each other.
bool plausibleCounts(const dtMeshHeader& h) {
    // At this limit a 32-byte item gives 32 MiB, well within the int that dtAlign4 takes.
    constexpr int kLimit = 1 << 20;
    const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    for (int c : counts) {
        if (c < 0 || c > kLimit) {
            return false;
        }
    }
    return h.offMeshBase >= 0 && h.offMeshBase <= h.polyCount && h.detailMeshCount <= h.polyCount;
}

template <typename T>
T itemAt(const unsigned char* data, size_t start, size_t index) {
    T item;
    std::memcpy(&item, data + start + index * sizeof(T), sizeof(T));
    return item;
}

/// Every index Detour follows without checking points inside the tile: polygon corners and
/// neighbours, detail meshes and their triangles, bounding-volume leaves, off-mesh polygons.
bool indicesInside(const unsigned char* data, const dtMeshHeader& h, const TileLayout& l) {
    for (int i = 0; i < h.polyCount; ++i) {
        const auto poly = itemAt<dtPoly>(data, l.polys, size_t(i));
        // Ground polygons come first and each has its detail mesh; off-mesh links are two points.
        const bool ground = poly.getType() == DT_POLYTYPE_GROUND;
        if (ground != (i < h.offMeshBase) || poly.vertCount > DT_VERTS_PER_POLYGON ||
            (ground ? poly.vertCount < 3 || i >= h.detailMeshCount : poly.vertCount != 2)) {
            return false;
        }
        for (int v = 0; v < poly.vertCount; ++v) {
            // Neighbour values are one-based, with 0 for none, so among 10 polygons 10 is valid
            // and 11 is not. DT_EXT_LINK marks an edge on the tile border, whose value is no
            // polygon index.
            const unsigned short nei = poly.neis[v];
            if (poly.verts[v] >= h.vertCount || (nei != 0 && !(nei & DT_EXT_LINK) && nei > h.polyCount)) {
                return false;
            }
        }
        if (!ground) {
            continue;
        }
        const auto detail = itemAt<dtPolyDetail>(data, l.detailMeshes, size_t(i));
        // Detour's closest-point search takes at least one detail triangle for granted.
        if (detail.triCount == 0 || size_t(detail.vertBase) + detail.vertCount > size_t(h.detailVertCount) ||
            size_t(detail.triBase) + detail.triCount > size_t(h.detailTriCount)) {
            return false;
        }
        for (int t = 0; t < detail.triCount; ++t) {
            // Detail triangles number the polygon's corners first and the detail vertices after
            // them: a quad with 2 detail vertices allows 0 to 5. The fourth byte holds edge flags
            // and is no index.
            const unsigned char* tri = data + l.detailTris + (size_t(detail.triBase) + size_t(t)) * 4;
            if (tri[0] >= poly.vertCount + detail.vertCount || tri[1] >= poly.vertCount + detail.vertCount ||
                tri[2] >= poly.vertCount + detail.vertCount) {
                return false;
            }
        }
    }
    for (int i = 0; i < h.bvNodeCount; ++i) {
        // A leaf names a polygon; any other node skips forward past its subtree.
        const int index = itemAt<dtBVNode>(data, l.bvTree, size_t(i)).i;
        // A skip is stored as a negative distance, and the smallest int has no positive
        // counterpart.
        if (index >= h.polyCount || index == std::numeric_limits<int>::min()) {
            return false;
        }
    }
    for (int i = 0; i < h.offMeshConCount; ++i) {
        const auto con = itemAt<dtOffMeshConnection>(data, l.offMeshCons, size_t(i));
        if (con.poly < h.offMeshBase || con.poly >= h.polyCount) {
            return false;
        }
    }
    return true;
}

bool usableTile(const unsigned char* data, size_t size, const dtNavMeshParams& params) {
    if (size < sizeof(dtMeshHeader)) {
        return false;
    }
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof(h));
    // More polygons than a tile's share of the polygon references would name polygons of other tiles.
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION || !plausibleCounts(h) ||
        h.polyCount > params.maxPolys) {
        return false;
    }
    // The layout has to fill the tile exactly, which also keeps the reads in indicesInside within
    // the data.
    const TileLayout layout = layoutOf(h);
    return layout.end == size && indicesInside(data, h, layout);
}

// Detour's init allocates its tile table from maxTiles, so the count is bounded before it gets
// there.
bool usableParams(const dtNavMeshParams& p) {
    return std::isfinite(p.orig[0]) && std::isfinite(p.orig[1]) && std::isfinite(p.orig[2]) &&
           std::isfinite(p.tileWidth) && p.tileWidth > 0.0f && std::isfinite(p.tileHeight) &&
           p.tileHeight > 0.0f && p.maxTiles > 0 && p.maxTiles <= (1 << 22) && p.maxPolys > 0;
}

void append(std::vector<uint8_t>& out, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
}

} // namespace

// Joins values the raw tile bytes depend on, so a change of Detour version, reference width or
// bake version gives a different string.
std::string tiledNavMeshFormat() {
    return fmt::format("detour-tiles/{}/dt{}/ref{}/poly{}/nvp{}/bake{}", kLayoutVersion, DT_NAVMESH_VERSION,
                       sizeof(dtPolyRef), sizeof(dtPoly), DT_VERTS_PER_POLYGON, navBakeVersion);
}

std::vector<uint8_t> saveTiledNavMesh(const dtNavMesh& mesh) {
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.layoutVersion = kLayoutVersion;
    header.params = *mesh.getParams();
    // Tiles are collected first because the header, written ahead of them, needs their count;
    // unused slots are skipped. A mesh without tiles gives a bare header, which loadTiledNavMesh
    // refuses.
    std::vector<const dtMeshTile*> tiles;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header && tile->data && tile->dataSize > 0) {
            tiles.push_back(tile);
        }
    }
    header.tileCount = uint32_t(tiles.size());
    std::vector<uint8_t> out;
    append(out, &header, sizeof(header));
    for (const dtMeshTile* tile : tiles) {
        const uint32_t size = uint32_t(tile->dataSize);
        append(out, &size, sizeof(size));
        // The link part is stored as it is in memory; addTile rebuilds the links on loading.
        append(out, tile->data, size);
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

NavMeshPtr loadTiledNavMesh(std::span<const uint8_t> data, const char* areaName) {
    auto reject = [areaName](const std::string& why) {
        logError("navigation: the stored {} navmesh is unusable ({})", areaName, why);
        return NavMeshPtr{};
    };
    FileHeader header;
    if (data.size() < sizeof(header)) {
        return reject("too short");
    }
    std::memcpy(&header, data.data(), sizeof(header));
    if (std::memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.layoutVersion != kLayoutVersion) {
        return reject("not navmesh data of this version");
    }
    if (!usableParams(header.params) || header.tileCount == 0 ||
        int(header.tileCount) > header.params.maxTiles) {
        return reject("bad mesh parameters");
    }
    // Owned from here on, so a later rejection also frees the tiles already added.
    NavMeshPtr mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&header.params))) {
        return reject("Detour refused the mesh parameters");
    }
    size_t at = sizeof(header);
    for (uint32_t i = 0; i < header.tileCount; ++i) {
        uint32_t size = 0;
        // The offset never exceeds data.size() here, so the subtraction cannot wrap around.
        if (data.size() - at < sizeof(size)) {
            return reject("cut short");
        }
        std::memcpy(&size, data.data() + at, sizeof(size));
        at += sizeof(size);
        if (size > data.size() - at || !usableTile(data.data() + at, size, header.params)) {
            return reject(fmt::format("tile {} is damaged", i));
        }
        // Detour keeps, changes and finally frees this block, so it gets a copy instead of the
        // caller's read-only bytes.
        auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        if (!copy) {
            return reject("out of memory");
        }
        std::memcpy(copy, data.data() + at, size);
        if (dtStatusFailed(mesh->addTile(copy, int(size), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(copy);
            return reject(fmt::format("Detour refused tile {}", i));
        }
        // Skips the padding that saveTiledNavMesh wrote: a tile of 101 bytes at offset 48 ends at
        // 149, and the next record starts at 152.
        at = (at + size + 3) & ~size_t(3);
        if (at > data.size()) {
            return reject("cut short");
        }
    }
    if (at != data.size()) {
        return reject("data after the last tile");
    }
    return mesh;
}

} // namespace eng

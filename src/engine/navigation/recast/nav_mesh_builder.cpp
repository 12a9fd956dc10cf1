/*
 * Turns world triangles into a Detour navmesh split into square tiles. buildTiledNavMesh checks
 * the settings, lets prepare flatten and classify the triangles, derives the voxel config and the
 * tile grid, and bins triangle indices per tile. TileBuilder then takes one tile at a time through
 * the Recast stages, from rasterising to polygons, and the resulting bytes go to the Detour mesh,
 * which owns them from then on. A tile that yields nothing is skipped; a bake that yields no tile
 * at all returns null.
 */
#include "engine/navigation/recast/nav_mesh_builder.h"
#include "engine/core/log.h"
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace eng {

void NavMeshDeleter::operator()(dtNavMesh* mesh) const {
    dtFreeNavMesh(mesh);
}

namespace {

/// Forwards Recast's own warnings and errors to our log; progress messages are dropped.
class LogContext : public rcContext {
public:
    LogContext() : rcContext(true) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        const std::string_view text(msg, static_cast<size_t>(std::max(len, 0)));
        if (category == RC_LOG_ERROR) {
            logError("navigation: recast: {}", text);
        } else if (category == RC_LOG_WARNING) {
            logWarning("navigation: recast: {}", text);
        }
    }
};

// These deleters pair each Recast object with its own rcFree call, so that every early return in
// TileBuilder::build releases what it had allocated.
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The loop refuses NaN, infinities and negatives; the return then demands more of divisors and
// sizes. Radius and climb may be zero. A tile must span eight cells, so cells of 0.25 need tiles
// of at least 2.0.
bool validSettings(const NavBakeSettings& s) {
    const float values[] = {s.cellSize,    s.cellHeight,    s.agentRadius,
                            s.agentHeight, s.agentMaxClimb, s.agentMaxSlopeDegrees,
                            s.tileSize,    s.minRegionArea, s.maxEdgeLength};
    for (float v : values) {
        if (!std::isfinite(v) || v < 0.0f) {
            return false;
        }
    }
    return s.cellSize > 0.0f && s.cellHeight > 0.0f && s.agentHeight > 0.0f &&
           s.tileSize >= s.cellSize * 8.0f && s.agentMaxSlopeDegrees < 90.0f && s.maxAgents > 0;
}

/// The geometry flattened for Recast: nine floats and one Recast area id per usable triangle.
struct PreparedGeometry {
    // The three vectors run in parallel: triangle i has its corners at vertices[9 * i] to [9 * i +
    // 8], its area id at areas[i] and its box at boundsXZ[i]. Rejected input leaves no gap.
    std::vector<float> vertices;
    std::vector<unsigned char> areas;
    std::vector<glm::vec4> boundsXZ; // per triangle: min x, min z, max x, max z
    int walkableCount = 0;
    // Only walkable triangles count here, so a large blocker cannot grow the grid. Without any,
    // prepare leaves inverted infinities, so walkableCount has to be checked first.
    glm::vec3 walkableMin{0.0f};
    glm::vec3 walkableMax{0.0f};
};

PreparedGeometry prepare(NavArea area, std::span<const NavTriangle> triangles, const NavBakeSettings& s,
                         int& rejected) {
    PreparedGeometry g;
    g.vertices.reserve(triangles.size() * 9);
    g.areas.reserve(triangles.size());
    g.boundsXZ.reserve(triangles.size());
    const float minNormalY = std::cos(glm::radians(s.agentMaxSlopeDegrees));
    g.walkableMin = glm::vec3(INFINITY);
    g.walkableMax = glm::vec3(-INFINITY);
    for (const NavTriangle& t : triangles) {
        if (!finite(t.a) || !finite(t.b) || !finite(t.c)) {
            ++rejected;
            continue;
        }
        const glm::vec3 normal = glm::cross(t.b - t.a, t.c - t.a);
        const float length = glm::length(normal);
        // The cross product's length is twice the triangle's area. The negated test also rejects
        // NaN, which huge finite coordinates can produce, and keeps the division below away from
        // zero.
        if (!(length > 1e-6f)) {
            ++rejected;
            continue;
        }
        // Other area kinds and steep slopes stay in the geometry as null area, so they still
        // block. The absolute value makes the winding order irrelevant. With a limit of 45 degrees
        // minNormalY is about 0.707: a 30 degree slope (0.866) passes, a 60 degree one (0.5) does
        // not.
        const bool walkable = t.area == area && std::abs(normal.y) / length >= minNormalY;
        for (const glm::vec3& p : {t.a, t.b, t.c}) {
            g.vertices.insert(g.vertices.end(), {p.x, p.y, p.z});
        }
        g.areas.push_back(walkable ? RC_WALKABLE_AREA : RC_NULL_AREA);
        const glm::vec3 lo = glm::min(t.a, glm::min(t.b, t.c));
        const glm::vec3 hi = glm::max(t.a, glm::max(t.b, t.c));
        g.boundsXZ.emplace_back(lo.x, lo.z, hi.x, hi.z);
        if (walkable) {
            ++g.walkableCount;
            g.walkableMin = glm::min(g.walkableMin, lo);
            g.walkableMax = glm::max(g.walkableMax, hi);
        }
    }
    return g;
}

// Gives the fewest bits that can number v items: 1 gives 0, 5 gives 3 and 8 also gives 3.
int nextPowerOfTwoLog2(unsigned int v) {
    int bits = 0;
    while ((1u << bits) < v) {
        ++bits;
    }
    return bits;
}

/// Builds tiles one after another, reusing the per-tile triangle buffers.
class TileBuilder {
public:
    // Keeps references to the geometry and settings, so both must outlive the builder; the config
    // is copied and serves as the template for each tile.
    TileBuilder(const PreparedGeometry& geometry, const NavBakeSettings& s, const rcConfig& base)
        : m_geometry(geometry), m_settings(s), m_base(base) {}

    /// Returns the Detour tile data (owned by the caller, allocated with dtAlloc) or null when the tile
    /// has nothing walkable.
    unsigned char* build(int tileX, int tileY, const float* tileMin, const float* tileMax,
                         const std::vector<uint32_t>& triangleIndices, int maxPolys, int& dataSize) {
        dataSize = 0;
        m_vertices.clear();
        m_areas.clear();
        bool anyWalkable = false;
        for (uint32_t i : triangleIndices) {
            const float* v = &m_geometry.vertices[size_t(i) * 9];
            m_vertices.insert(m_vertices.end(), v, v + 9);
            m_areas.push_back(m_geometry.areas[i]);
            anyWalkable = anyWalkable || m_geometry.areas[i] != RC_NULL_AREA;
        }
        if (!anyWalkable) {
            return nullptr;
        }

        // The tile is voxelised with a border on all four sides so that erosion and regions take
        // neighbouring geometry into account. Six cells of 0.25 add 1.5 to each side; cfg.width
        // and cfg.height already include them.
        rcConfig cfg = m_base;
        rcVcopy(cfg.bmin, tileMin);
        rcVcopy(cfg.bmax, tileMax);
        const float border = float(cfg.borderSize) * cfg.cs;
        cfg.bmin[0] -= border;
        cfg.bmin[2] -= border;
        cfg.bmax[0] += border;
        cfg.bmax[2] += border;

        std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
        if (!solid || !rcCreateHeightfield(&m_context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                           cfg.cs, cfg.ch)) {
            return nullptr;
        }
        // A merge threshold of zero keeps a non-walkable surface lying on top of a walkable one (a
        // sidewalk slab on a road plane) non-walkable instead of letting the walkable flag win.
        if (!rcRasterizeTriangles(&m_context, m_vertices.data(), m_areas.data(), int(m_areas.size()), *solid,
                                  0)) {
            return nullptr;
        }
        // Both filters work on the solid spans, so they run before the compact form is built. The
        // first drops walkable spans beside a ledge, the second those with too little clearance
        // above.
        rcFilterLedgeSpans(&m_context, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&m_context, cfg.walkableHeight, *solid);

        std::unique_ptr<rcCompactHeightfield, CompactDeleter> compact(rcAllocCompactHeightfield());
        if (!compact ||
            !rcBuildCompactHeightfield(&m_context, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact)) {
            return nullptr;
        }
        solid.reset();
        // Erosion moves the surface back from walls and edges by the agent's radius, so a path can
        // treat the agent as a point. It must come before the regions, which are built from the
        // area that is left.
        if (!rcErodeWalkableArea(&m_context, cfg.walkableRadius, *compact)) {
            return nullptr;
        }
        // The region step reads the distance field, so the order of these two calls matters. The
        // border size is passed so that border cells stay out of the tile's polygons.
        if (!rcBuildDistanceField(&m_context, *compact) ||
            !rcBuildRegions(&m_context, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
            return nullptr;
        }

        std::unique_ptr<rcContourSet, ContourDeleter> contours(rcAllocContourSet());
        if (!contours ||
            !rcBuildContours(&m_context, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
            return nullptr;
        }
        if (contours->nconts == 0) {
            return nullptr;
        }
        std::unique_ptr<rcPolyMesh, PolyMeshDeleter> mesh(rcAllocPolyMesh());
        if (!mesh || !rcBuildPolyMesh(&m_context, *contours, cfg.maxVertsPerPoly, *mesh)) {
            return nullptr;
        }
        std::unique_ptr<rcPolyMeshDetail, DetailDeleter> detail(rcAllocPolyMeshDetail());
        if (!detail || !rcBuildPolyMeshDetail(&m_context, *mesh, *compact, cfg.detailSampleDist,
                                              cfg.detailSampleMaxError, *detail)) {
            return nullptr;
        }
        if (mesh->npolys == 0) {
            return nullptr;
        }
        if (mesh->npolys > maxPolys || mesh->nverts >= 0xffff) {
            logError(
                "navigation: tile ({}, {}) has {} polygons, more than the {} a tile can hold; tile skipped",
                tileX, tileY, mesh->npolys, maxPolys);
            return nullptr;
        }
        // The flag is derived from the area id, so it has to be set before that id is overwritten
        // with zero.
        for (int i = 0; i < mesh->npolys; ++i) {
            // Every area shares Detour area 0; the area kinds live in separate meshes.
            mesh->flags[i] = mesh->areas[i] == RC_WALKABLE_AREA ? navPolyFlagWalk : 0;
            mesh->areas[i] = 0;
        }

        // Zero-initialised, so the off-mesh connection fields stay empty. Detour copies the
        // arrays, which need to live only until dtCreateNavMeshData returns.
        dtNavMeshCreateParams params{};
        params.verts = mesh->verts;
        params.vertCount = mesh->nverts;
        params.polys = mesh->polys;
        params.polyAreas = mesh->areas;
        params.polyFlags = mesh->flags;
        params.polyCount = mesh->npolys;
        params.nvp = mesh->nvp;
        params.detailMeshes = detail->meshes;
        params.detailVerts = detail->verts;
        params.detailVertsCount = detail->nverts;
        params.detailTris = detail->tris;
        params.detailTriCount = detail->ntris;
        params.walkableHeight = m_settings.agentHeight;
        params.walkableRadius = m_settings.agentRadius;
        params.walkableClimb = m_settings.agentMaxClimb;
        params.tileX = tileX;
        params.tileY = tileY;
        params.tileLayer = 0;
        // These bounds are the tile without its border: Recast takes the border off when it builds
        // the contours.
        rcVcopy(params.bmin, mesh->bmin);
        rcVcopy(params.bmax, mesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;

        unsigned char* data = nullptr;
        if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
            logError("navigation: could not create the data of tile ({}, {})", tileX, tileY);
            return nullptr;
        }
        return data;
    }

private:
    const PreparedGeometry& m_geometry;
    const NavBakeSettings& m_settings;
    rcConfig m_base;
    LogContext m_context;
    std::vector<float> m_vertices;
    std::vector<unsigned char> m_areas;
};

} // namespace

NavMeshPtr buildTiledNavMesh(NavArea area, std::span<const NavTriangle> triangles, const NavBakeSettings& s) {
    const char* name = navAreaName(area);
    if (!validSettings(s)) {
        logError("navigation: invalid bake settings for the {} navmesh; no navmesh", name);
        return nullptr;
    }
    int rejected = 0;
    const PreparedGeometry geometry = prepare(area, triangles, s, rejected);
    if (rejected > 0) {
        logWarning("navigation: {} of {} triangles are degenerate or not finite and were ignored", rejected,
                   triangles.size());
    }
    if (geometry.walkableCount == 0) {
        logError("navigation: no usable walkable {} triangles among {} given; no {} navmesh", name,
                 triangles.size(), name);
        return nullptr;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlopeDegrees;
    // Height and radius round up and climb rounds down, so the voxel agent is not smaller or more
    // agile than the real one. With cells of 0.25, a height of 1.8 becomes 8, a radius of 0.6
    // becomes 3 and a climb of 0.4 becomes 1.
    cfg.walkableHeight = std::max(3, int(std::ceil(s.agentHeight / cfg.ch)));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = int(s.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.tileSize = std::max(8, int(s.tileSize / cfg.cs));
    // The radius part lets erosion at the tile edge see obstacles beyond it. A radius of 3 gives a
    // border of 6, so a 128-cell tile is voxelised as 140 by 140.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.width;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;

    // The grid covers the walkable triangles; vertically it leaves room for blockers within headroom.
    float bmin[3] = {geometry.walkableMin.x, geometry.walkableMin.y - 1.0f, geometry.walkableMin.z};
    float bmax[3] = {geometry.walkableMax.x, geometry.walkableMax.y + s.agentHeight + 1.0f,
                     geometry.walkableMax.z};
    int gridWidth = 0;
    int gridHeight = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gridWidth, &gridHeight);
    // Taken back from whole cells, as s.tileSize need not be a multiple of the cell size: 10 with
    // cells of 0.3 gives 33 cells and a tile of 9.9.
    const float tileWorld = float(cfg.tileSize) * cfg.cs;
    const long tilesX = (long(gridWidth) + cfg.tileSize - 1) / cfg.tileSize;
    const long tilesZ = (long(gridHeight) + cfg.tileSize - 1) / cfg.tileSize;
    // Detour's 32-bit polygon refs share 22 bits between the tile and the polygon index.
    constexpr int maxTileBits = 14;
    // Checked before the per-tile lists are allocated. The limit also leaves each tile at least 22
    // - 14 = 8 bits, or 256 polygons.
    if (tilesX * tilesZ > (1l << maxTileBits) || (bmax[1] - bmin[1]) / cfg.ch > 8000.0f) {
        logError("navigation: the {} geometry ({:.0f} x {:.0f} x {:.0f} m) is too large for {} m tiles; no "
                 "navmesh",
                 name, bmax[0] - bmin[0], bmax[1] - bmin[1], bmax[2] - bmin[2], s.tileSize);
        return nullptr;
    }
    // Tiles take as few bits as they can and polygons get the rest: 15 tiles need 4 bits, which
    // leaves 18 bits or 262144 polygons per tile.
    const int tileBits = nextPowerOfTwoLog2(unsigned(tilesX * tilesZ));
    const int polyBits = 22 - tileBits;

    // Bin triangles by the tiles they touch, borders included.
    std::vector<std::vector<uint32_t>> tileTriangles(size_t(tilesX * tilesZ));
    const float border = float(cfg.borderSize) * cfg.cs;
    // With 32-unit tiles and a border of 1.5, a triangle from 30 to 31 along x gives floor(28.5 /
    // 32) = 0 and floor(32.5 / 32) = 1, so both tiles get it. One wholly outside the grid ends
    // with its last index below its first and enters no list.
    for (size_t i = 0; i < geometry.boundsXZ.size(); ++i) {
        const glm::vec4& b = geometry.boundsXZ[i];
        const long x0 = std::max(0l, long(std::floor((b.x - border - bmin[0]) / tileWorld)));
        const long z0 = std::max(0l, long(std::floor((b.y - border - bmin[2]) / tileWorld)));
        const long x1 = std::min(tilesX - 1, long(std::floor((b.z + border - bmin[0]) / tileWorld)));
        const long z1 = std::min(tilesZ - 1, long(std::floor((b.w + border - bmin[2]) / tileWorld)));
        for (long z = z0; z <= z1; ++z) {
            for (long x = x0; x <= x1; ++x) {
                tileTriangles[size_t(z * tilesX + x)].push_back(uint32_t(i));
            }
        }
    }

    NavMeshPtr navMesh(dtAllocNavMesh());
    dtNavMeshParams meshParams{};
    rcVcopy(meshParams.orig, bmin);
    meshParams.tileWidth = tileWorld;
    meshParams.tileHeight = tileWorld;
    meshParams.maxTiles = 1 << tileBits;
    meshParams.maxPolys = 1 << polyBits;
    if (!navMesh || dtStatusFailed(navMesh->init(&meshParams))) {
        logError("navigation: could not initialise the {} navmesh", name);
        return nullptr;
    }

    TileBuilder builder(geometry, s, cfg);
    int tilesBuilt = 0;
    for (long z = 0; z < tilesZ; ++z) {
        for (long x = 0; x < tilesX; ++x) {
            const float tileMin[3] = {bmin[0] + float(x) * tileWorld, bmin[1],
                                      bmin[2] + float(z) * tileWorld};
            const float tileMax[3] = {bmin[0] + float(x + 1) * tileWorld, bmax[1],
                                      bmin[2] + float(z + 1) * tileWorld};
            int dataSize = 0;
            unsigned char* data =
                builder.build(int(x), int(z), tileMin, tileMax, tileTriangles[size_t(z * tilesX + x)],
                              meshParams.maxPolys, dataSize);
            if (!data) {
                continue;
            }
            // With DT_TILE_FREE_DATA the mesh owns the bytes once addTile succeeds; on failure
            // they still belong to this function, which frees them.
            if (dtStatusFailed(navMesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
                dtFree(data);
                logError("navigation: could not add tile ({}, {}) to the {} navmesh", x, z, name);
                continue;
            }
            ++tilesBuilt;
        }
    }
    if (tilesBuilt == 0) {
        logError("navigation: the {} geometry leaves no walkable surface for the agent size; no navmesh",
                 name);
        return nullptr;
    }
    logInfo("navigation: baked the {} navmesh: {} tiles from {} triangles", name, tilesBuilt,
            triangles.size());
    return navMesh;
}

} // namespace eng

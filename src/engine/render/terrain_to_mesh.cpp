/*
 * Cuts a terrain into a grid of meshes and paints one texture that spans them all.
 * convertTerrain() checks the terrain, builds the chunks by sampling heights and normals, then
 * picks either the plain colour mix or the grained one. Both textures go through paint(), whose
 * flipped v matches the texture coordinates that chunkMesh() writes, so the two must change
 * together. The codec reads and writes the conversion settings and applies the same limits as the
 * conversion.
 */
#include "engine/render/terrain_to_mesh.h"

#include "engine/scene/terrain.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Limits per side: vertices of one chunk, chunks of the terrain, and pixels of the texture. At
// 2048 pixels a side, an RGBA texture takes 16 MiB.
constexpr int kMaxVertices = 1025;
constexpr int kMaxChunks = 64;
constexpr int kMaxTexture = 2048;

uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

/// A repeatable value in -1..1 per pixel and layer: the layer's grain.
float grain(int x, int y, size_t layer) {
    // Unsigned arithmetic makes the overflow wrap in a defined way, so the same pixel and layer
    // give the same grain on every run. The low 16 bits are then scaled: 0 gives -1 and 65535
    // gives 1.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(layer + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

// Calls `pixel` with the centre of each pixel in 0..1 terrain coordinates, plus its column and
// row. With a resolution of 4, the top row has v = 1 - 0.5/4 = 0.875 and the bottom row 0.125.
// Alpha is always opaque, whatever the colour returned.
template <typename Pixel>
std::shared_ptr<Image> paint(int resolution, Pixel&& pixel) {
    auto image = std::make_shared<Image>();
    image->width = image->height = std::clamp(resolution, 1, kMaxTexture);
    image->rgba.resize(static_cast<size_t>(image->width) * image->height * 4);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const float u = (x + 0.5f) / image->width;
            const float v = 1.0f - (y + 0.5f) / image->height; // the top row is the far edge
            const Color c = pixel(u, v, x, y);
            uint8_t* p = &image->rgba[(static_cast<size_t>(y) * image->width + x) * 4];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = 255;
        }
    }
    return image;
}

// Samples the terrain on a vx by vz grid over one chunk, in the terrain's own frame. For a 100
// wide terrain in 2 chunks with vx = 3, chunk 1 has columns at x = 50, 75 and 100. Both counts
// must be at least 2, or the spacing divides by zero.
std::shared_ptr<MeshData> chunkMesh(const Terrain& t, int cx, int cz, int nx, int nz, int vx, int vz) {
    auto mesh = std::make_shared<MeshData>();
    const float x0 = t.size.x * cx / nx, x1 = t.size.x * (cx + 1) / nx;
    const float z0 = t.size.z * cz / nz, z1 = t.size.z * (cz + 1) / nz;
    for (int iz = 0; iz < vz; ++iz) {
        for (int ix = 0; ix < vx; ++ix) {
            const float x = x0 + (x1 - x0) * ix / (vx - 1);
            const float z = z0 + (z1 - z0) * iz / (vz - 1);
            mesh->positions.push_back({x, t.heightAt(x, z), z});
            // Normals come from the terrain and not from the chunk's triangles, so shading carries
            // on across chunk borders.
            mesh->normals.push_back(t.normalAt(x, z));
            mesh->uvs.push_back({x / t.size.x, 1.0f - z / t.size.z});
        }
    }
    for (int iz = 0; iz + 1 < vz; ++iz) {
        for (int ix = 0; ix + 1 < vx; ++ix) {
            // The corners are a, b = next in X, c = next in Z and d = both. With vx = 3, the cell
            // at ix = 1, iz = 1 has a = 4, b = 5, c = 7, d = 8 and gives the triangles 4 7 5 and 5
            // 7 8.
            const auto a = static_cast<uint32_t>(iz * vx + ix), b = a + 1, c = a + static_cast<uint32_t>(vx),
                       d = c + 1;
            // Counter-clockwise seen from above (+Y).
            mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
        }
    }
    return mesh;
}

// Returns `value` when the key is missing; both limits are inclusive.
int readInt(const Json& j, const char* key, int value, int lo, int hi) {
    if (!j.contains(key)) {
        return value;
    }
    const Json& v = j[key];
    // The range is checked as int64_t before narrowing, so a number too large for int is rejected
    // and not cut down to one that fits.
    if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi) {
        throw FieldError(std::string(key) + ": expected a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi));
    }
    return v.get<int>();
}

} // namespace

Json FieldCodec<TerrainConvertInfo>::toJson(const TerrainConvertInfo& c) {
    return Json{{"chunksX", c.chunksX},
                {"chunksZ", c.chunksZ},
                {"verticesX", c.verticesX},
                {"verticesZ", c.verticesZ},
                {"baseMapResolution", c.baseMapResolution},
                {"splatMapResolution", c.splatMapResolution}};
}

void FieldCodec<TerrainConvertInfo>::fromJson(const Json& j, TerrainConvertInfo& c, LoadContext&) {
    if (!j.is_object()) {
        throw FieldError("expected an object of conversion settings");
    }
    // Unknown keys are errors, so a misspelt setting does not silently fall back to its default. A
    // new setting has to be added to this list, to the reads below and to toJson().
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const char* kKeys[] = {"chunksX",   "chunksZ",           "verticesX",
                                      "verticesZ", "baseMapResolution", "splatMapResolution"};
        if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; })) {
            throw FieldError("unknown setting '" + it.key() + "'");
        }
    }
    // Reading into a fresh object leaves `c` unchanged when a field throws. Missing keys therefore
    // take the struct's defaults, not the previous values of `c`: {"chunksX": 4} gives verticesX =
    // 33.
    TerrainConvertInfo out;
    out.chunksX = readInt(j, "chunksX", out.chunksX, 1, kMaxChunks);
    out.chunksZ = readInt(j, "chunksZ", out.chunksZ, 1, kMaxChunks);
    out.verticesX = readInt(j, "verticesX", out.verticesX, 2, kMaxVertices);
    out.verticesZ = readInt(j, "verticesZ", out.verticesZ, 2, kMaxVertices);
    out.baseMapResolution = readInt(j, "baseMapResolution", out.baseMapResolution, 1, kMaxTexture);
    out.splatMapResolution = readInt(j, "splatMapResolution", out.splatMapResolution, 1, kMaxTexture);
    c = out;
}

std::shared_ptr<Image> terrainBaseMap(const Terrain& terrain, int resolution) {
    return paint(resolution, [&](float u, float v, int, int) { return terrain.splatColorAt(u, v); });
}

std::shared_ptr<Image> terrainSplatTexture(const Terrain& terrain, int resolution) {
    // Grain is looked up by pixel and not by terrain position, so changing the resolution changes
    // the size of the speckles on the ground. Layer 0 varies by up to 8 percent and layer 3 by up
    // to 23 percent.
    return paint(resolution, [&](float u, float v, int x, int y) {
        glm::vec3 sum(0.0f);
        float total = 0.0f;
        for (size_t l = 0; l < terrain.splatColors.size(); ++l) {
            const float w = terrain.layerWeightAt(l, u, v);
            // Each layer darkens and lightens by its own grain, stronger on the later layers (rock).
            const float g = 1.0f + grain(x, y, l) * (0.08f + 0.05f * static_cast<float>(l));
            const Color& c = terrain.splatColors[l];
            sum += glm::vec3(c.r, c.g, c.b) * g * w;
            total += w;
        }
        // With no layers or practically no weight there is nothing to divide by, so the plain mix
        // is used.
        if (total <= 1e-6f) {
            return terrain.splatColorAt(u, v);
        }
        // Dividing by the total keeps brightness steady where the weights do not add up to 1.
        sum /= total;
        return Color{sum.r, sum.g, sum.b, 1.0f};
    });
}

TerrainConversion convertTerrain(const Terrain& terrain, const TerrainConvertInfo& info, bool generateBasemap,
                                 std::string* why) {
    TerrainConversion out;
    if (!terrain.valid(why)) {
        return out;
    }
    // Settings filled in from code have not passed the codec's checks, so they are clamped here;
    // paint() does the same for the resolution.
    const int nx = std::clamp(info.chunksX, 1, kMaxChunks), nz = std::clamp(info.chunksZ, 1, kMaxChunks);
    const int vx = std::clamp(info.verticesX, 2, kMaxVertices),
              vz = std::clamp(info.verticesZ, 2, kMaxVertices);
    // Chunks are stored row by row along X, so chunk (cx, cz) sits at index cz * nx + cx.
    for (int cz = 0; cz < nz; ++cz) {
        for (int cx = 0; cx < nx; ++cx) {
            out.chunks.push_back({chunkMesh(terrain, cx, cz, nx, nz, vx, vz), cx, cz});
        }
    }
    out.texture = generateBasemap ? terrainBaseMap(terrain, info.baseMapResolution)
                                  : terrainSplatTexture(terrain, info.splatMapResolution);
    return out;
}

} // namespace eng

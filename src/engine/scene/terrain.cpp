/*
 * Answers height, normal and ground colour queries from two square grids, one of heights and one
 * of layer weights. Heights are stored as 0 to 1 and scaled by size.y; positions count from the
 * terrain's own corner. normalAt builds on heightAt, and splatColorAt on layerWeightAt, both of
 * which blend the four nearest samples. valid() states the rules the arrays must meet.
 */
#include "engine/scene/terrain.h"

#include <algorithm>
#include <cmath>

namespace eng {

bool Terrain::valid(std::string* why) const {
    auto refuse = [&](const std::string& reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    // Written as a negated test so that NaN, for which each comparison is false, is refused too.
    if (!(size.x > 0 && size.y >= 0 && size.z > 0) || !std::isfinite(size.x + size.y + size.z)) {
        return refuse("size must be above 0 in x and z, at least 0 in y");
    }
    if (heightmapResolution < 2 || heightmapResolution > 4097) {
        return refuse("heightmapResolution must be 2 to 4097");
    }
    const auto n = static_cast<size_t>(heightmapResolution);
    if (heights.size() != n * n) {
        return refuse("heights must hold heightmapResolution^2 = " + std::to_string(n * n) +
                      " numbers, not " + std::to_string(heights.size()));
    }
    if (!std::all_of(heights.begin(), heights.end(),
                     [](float h) { return std::isfinite(h) && h >= 0 && h <= 1; })) {
        return refuse("heights must be from 0 to 1");
    }
    if (alphamapResolution < 1 || alphamapResolution > 4096) {
        return refuse("alphamapResolution must be 1 to 4096");
    }
    const auto cells = static_cast<size_t>(alphamapResolution) * static_cast<size_t>(alphamapResolution);
    // With no layers the number of weights does not matter, though each must still pass the test
    // below.
    if (!splatColors.empty() && splatWeights.size() != cells * splatColors.size()) {
        return refuse("splatWeights must hold alphamapResolution^2 x layers = " +
                      std::to_string(cells * splatColors.size()) + " numbers, not " +
                      std::to_string(splatWeights.size()));
    }
    if (!std::all_of(splatWeights.begin(), splatWeights.end(),
                     [](float w) { return std::isfinite(w) && w >= 0; })) {
        return refuse("splatWeights must be 0 or more");
    }
    return true;
}

// Positions outside the terrain get the height of the nearest edge, and a terrain that valid()
// refuses reads as 0.
float Terrain::heightAt(float x, float z) const {
    if (!valid()) {
        return 0.0f;
    }
    const int n = heightmapResolution;
    const float gx = std::clamp(x / size.x, 0.0f, 1.0f) * (n - 1);
    const float gz = std::clamp(z / size.z, 0.0f, 1.0f) * (n - 1);
    // The cap at n - 2 keeps x0 + 1 inside the grid. With size.x 100 and 5 samples, x = 30 gives
    // gx 1.2, so x0 is 1 and fx 0.2; x = 100 gives gx 4, so x0 is 3 and fx 1, which is exactly the
    // last sample.
    const int x0 = std::min(static_cast<int>(gx), n - 2), z0 = std::min(static_cast<int>(gz), n - 2);
    const float fx = gx - x0, fz = gz - z0;
    auto at = [&](int ix, int iz) { return heights[static_cast<size_t>(iz) * n + ix]; };
    const float top = at(x0, z0) * (1 - fx) + at(x0 + 1, z0) * fx;
    const float bottom = at(x0, z0 + 1) * (1 - fx) + at(x0 + 1, z0 + 1) * fx;
    return (top * (1 - fz) + bottom * fz) * size.y;
}

// Takes the slope from the heights one grid step to either side. Flat ground gives (0, 1, 0);
// ground rising 1 per unit in x gives sx = 1 and about (-0.71, 0.71, 0).
glm::vec3 Terrain::normalAt(float x, float z) const {
    const float dx = size.x / std::max(heightmapResolution - 1, 1);
    const float dz = size.z / std::max(heightmapResolution - 1, 1);
    const float sx = (heightAt(x + dx, z) - heightAt(x - dx, z)) / (2 * dx);
    const float sz = (heightAt(x, z + dz) - heightAt(x, z - dz)) / (2 * dz);
    return glm::normalize(glm::vec3(-sx, 1.0f, -sz));
}

float Terrain::layerWeightAt(size_t layer, float u, float v) const {
    const size_t layers = splatColors.size();
    // Tests just the arrays read here and not valid(), so weights can be read whatever state the
    // heights are in.
    if (layer >= layers ||
        splatWeights.size() != static_cast<size_t>(alphamapResolution) * alphamapResolution * layers) {
        return 0.0f;
    }
    const int n = alphamapResolution;
    // Weights sit at cell centres; between them they blend.
    const float gx = std::clamp(u * n - 0.5f, 0.0f, static_cast<float>(n - 1));
    // With n = 4, v = 0.5 gives gz 1.5, halfway between cells 1 and 2; v below 0.125 is held at
    // cell 0. With n = 1 both neighbours are cell 0.
    const float gz = std::clamp(v * n - 0.5f, 0.0f, static_cast<float>(n - 1));
    const int x0 = std::min(static_cast<int>(gx), std::max(n - 2, 0)),
              z0 = std::min(static_cast<int>(gz), std::max(n - 2, 0));
    const int x1 = std::min(x0 + 1, n - 1), z1 = std::min(z0 + 1, n - 1);
    const float fx = gx - x0, fz = gz - z0;
    auto at = [&](int ix, int iz) {
        // The weights of one cell lie next to each other, layer by layer, and cells run along u
        // first.
        return splatWeights[(static_cast<size_t>(iz) * n + ix) * layers + layer];
    };
    return (at(x0, z0) * (1 - fx) + at(x1, z0) * fx) * (1 - fz) +
           (at(x0, z1) * (1 - fx) + at(x1, z1) * fx) * fz;
}

Color Terrain::splatColorAt(float u, float v) const {
    if (splatColors.empty()) {
        return {0.5f, 0.5f, 0.5f, 1.0f};
    }
    glm::vec4 sum(0.0f);
    float total = 0.0f;
    for (size_t l = 0; l < splatColors.size(); ++l) {
        const float w = layerWeightAt(l, u, v);
        sum += splatColors[l].vec() * w;
        total += w;
    }
    // No weight at this spot, or a weight array of the wrong size, falls back to the first layer
    // instead of dividing by zero.
    if (total <= 1e-6f) {
        return splatColors.front();
    }
    // Weights need not add up to 1: 2 and 6 mix the layers as 0.25 and 0.75.
    sum /= total;
    return {sum.r, sum.g, sum.b, 1.0f};
}

// The strings match the names in valid()'s messages, except splatColors, which it calls layers;
// keep them in step when renaming.
void Terrain::describe(TypeBuilder<Terrain>& t) {
    t.name("Terrain")
        .field("size", &Terrain::size)
        .field("heightmapResolution", &Terrain::heightmapResolution);
    t.field("heights", &Terrain::heights).field("splatColors", &Terrain::splatColors);
    t.field("alphamapResolution", &Terrain::alphamapResolution).field("splatWeights", &Terrain::splatWeights);
}

} // namespace eng

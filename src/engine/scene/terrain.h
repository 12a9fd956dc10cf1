#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng {

/// A terrain as data: a square grid of heights over a rectangle of its object's XZ plane (from the
/// object's origin to `size.x` along +X and `size.z` along +Z), and splat layers, each a colour,
/// mixed by a square grid of weights. It draws and collides with nothing itself: the terrain-to-mesh
/// kit turns it into meshes, a texture and colliders.
class Terrain : public Component {
public:
    /// Width (x), height range (y) and length (z) in metres.
    glm::vec3 size{16.0f, 4.0f, 16.0f};
    /// Heights per side of the grid (at least 2).
    int heightmapResolution = 2;
    /// resolution x resolution heights, 0..1 of size.y, rows along +Z, each row along +X.
    std::vector<float> heights;
    /// The colour of each splat layer.
    std::vector<Color> splatColors;
    /// Weights per side of the splat grid (at least 1).
    int alphamapResolution = 1;
    /// alphamapResolution^2 cells (rows along +Z), each with one weight per layer.
    std::vector<float> splatWeights;

    /// False (with the reason) when the arrays do not fit the resolutions or hold bad numbers.
    bool valid(std::string* why = nullptr) const;
    /// The height in metres at a point of the terrain's plane (x, z from its origin), bilinear
    /// between the grid's points and clamped to its edges.
    float heightAt(float x, float z) const;
    /// The surface's normal there.
    glm::vec3 normalAt(float x, float z) const;
    /// The splat layers mixed at a point of the plane given in shares of the size (0..1 each way).
    Color splatColorAt(float u, float v) const;
    /// The weight of a layer at a point in shares of the size, bilinear between cell centres.
    float layerWeightAt(size_t layer, float u, float v) const;

    static void describe(TypeBuilder<Terrain>& t);
};

} // namespace eng

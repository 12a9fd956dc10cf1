#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// Axis-aligned box, used for mesh bounds.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 size() const { return max - min; }
    glm::vec3 center() const { return (min + max) * 0.5f; }
};

/// Triangle mesh on the CPU: positions, normals, optional per-vertex colours (multiplied with the
/// instance colour when drawn), optional texture coordinates and counter-clockwise triangles as seen
/// from outside.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    /// Either empty (white) or one colour per vertex.
    std::vector<glm::vec4> colors;
    /// Either empty or one per vertex: where the vertex is on a texture, (0, 0) its top-left corner,
    /// (1, 1) its bottom-right.
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
    bool empty() const { return indices.empty(); }
    Bounds bounds() const;
    /// True when the arrays agree in length and every index is in range.
    bool valid() const;

    /// Appends another mesh transformed by `transform` (normals by its inverse transpose). When either
    /// mesh has colours, the result has colours; `tint` colours the appended part. When either has
    /// texture coordinates, so does the result (those missing are (0, 0)).
    void append(const MeshData& other, const glm::mat4& transform = glm::mat4(1.0f),
                const glm::vec4& tint = glm::vec4(1.0f));
    /// Sets every vertex colour.
    void setColor(const glm::vec4& color);
};

/// Procedural low-poly meshes. Faces are flat-shaded (vertices are not shared across hard edges).
namespace meshgen {

/// Box centred at the origin. Each face shows a whole texture, upright on the side faces (top
/// towards +Y) and read from the -Z side on the top face.
MeshData box(const glm::vec3& size);
/// Cylinder along +Y, centred at the origin.
MeshData cylinder(float radius, float height, int segments = 16);
/// Capsule along +Y, centred at the origin; `height` is the total height including the caps.
MeshData capsule(float radius, float height, int segments = 12, int capRings = 4);
/// Flat rectangle in the XZ plane facing +Y, centred at the origin, split into cells; the whole
/// rectangle shows one texture (its top towards +Z).
MeshData plane(float width, float depth, int cellsX = 1, int cellsZ = 1);
/// Smooth sphere centred at the origin, with a texture wrapped around it (seam at -Z).
MeshData sphere(float radius, int segments = 24, int rings = 16);
/// Prism made by extruding a convex polygon given in the ZY plane (either winding) along X from
/// -width/2 to +width/2.
MeshData extrudeProfile(const std::vector<glm::vec2>& profileZY, float width);
/// Wheel with its axle along X, centred at the origin: a dark tyre and a light rim that stands out
/// slightly on both sides (vertex colours).
MeshData wheel(float radius, float width, int segments = 18);

} // namespace meshgen

/// The parts of a city bus, each a separate mesh so doors can slide and parts can be tinted.
/// The origin is at ground level below the centre of the bus; +Z is forward, +Y up, the kerb side
/// (right, with the doors) is -X.
struct BusMeshes {
    MeshData body;      ///< painted shell (white vertices, tinted by the instance colour)
    MeshData glass;     ///< windscreen, side and rear windows
    MeshData frontDoor; ///< front door leaf in its closed place
    MeshData rearDoor;  ///< rear door leaf in its closed place
    MeshData roof;      ///< roof air-conditioning unit and destination sign
    MeshData bumpers;   ///< front and rear bumpers, skirts
    MeshData lights;    ///< head, tail and indicator lights (vertex colours)

    float length = 12.0f;
    float width = 2.5f;
    float height = 3.2f;
    float wheelRadius = 0.5f;
    float wheelWidth = 0.35f;
    /// Wheel centres (front left, front right, rear left, rear right) relative to the bus origin.
    glm::vec3 wheelPositions[4];
    /// Centre of each door opening at floor height (on the kerb side), and the direction a door leaf
    /// slides to open, by doorWidth.
    glm::vec3 frontDoorCenter{0.0f}, rearDoorCenter{0.0f};
    glm::vec3 doorSlideDirection{0.0f, 0.0f, -1.0f};
    float doorWidth = 1.2f;
};

namespace meshgen {
/// Builds a recognisable low-poly city bus of about 12 x 2.5 x 3.2 m.
BusMeshes bus();
} // namespace meshgen

} // namespace eng

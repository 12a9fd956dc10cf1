/*
 * Checks generated meshes as geometry: closed surfaces, outward winding, normals, texture
 * coordinates and sizes, then how MeshData appends and validates. The helpers work on plain
 * triangle lists, and the parameterised suite runs them on solids; the open plane only has its
 * normals checked against its winding. The bus is built once and shared by its tests, which
 * measure its parts and shoot line segments through its sides to tell openings from panels.
 */
#include "engine/scene/mesh_data.h"

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>

namespace {

using eng::MeshData;

/// Welds vertices by position so flat-shaded copies of a corner count as one point.
std::vector<int> weld(const MeshData& mesh) {
    // Positions are rounded to a ten-thousandth of a unit, so 0.49999 and 0.50001 both become 5000
    // and count as one point. Corners closer than that merge too.
    std::map<std::tuple<long, long, long>, int> ids;
    std::vector<int> out;
    for (const glm::vec3& p : mesh.positions) {
        auto key = std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
        // The size is read before the insertion, so a new point gets the next free id (0, 1, 2 and
        // so on), while a known one keeps the id it had.
        auto [it, inserted] = ids.emplace(key, static_cast<int>(ids.size()));
        out.push_back(it->second);
    }
    return out;
}

/// A closed, consistently wound surface uses every directed edge exactly once, and its reverse too.
::testing::AssertionResult isClosedAndConsistent(const MeshData& mesh) {
    const std::vector<int> id = weld(mesh);
    // Triangle (a, b, c) adds a->b, b->c and c->a; a neighbour wound the same way runs along the
    // shared side as b->a. A count of two therefore means a flipped or doubled triangle, and a
    // missing reverse means an open border.
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < mesh.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{id[mesh.indices[t + k]], id[mesh.indices[t + (k + 1) % 3]]}];
    for (const auto& [edge, count] : edges) {
        if (count != 1)
            return ::testing::AssertionFailure() << "directed edge used " << count << " times";
        if (!edges.count({edge.second, edge.first}))
            return ::testing::AssertionFailure() << "edge without a neighbour (hole)";
    }
    return ::testing::AssertionSuccess();
}

// Adds up the signed tetrahedra between the origin and each triangle. For a closed mesh the sum
// does not depend on where the origin lies: it is the enclosed volume, positive when the faces
// wind counter-clockwise seen from outside. A 2 x 3 x 4 box gives 24, and the same box turned
// inside out gives -24.
double signedVolume(const MeshData& mesh) {
    double v = 0.0;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const glm::dvec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                         c = mesh.positions[mesh.indices[t + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return v;
}

/// Every stored normal agrees with its triangle's winding (counter-clockwise seen from outside).
::testing::AssertionResult normalsMatchWinding(const MeshData& mesh) {
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const glm::vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                        c = mesh.positions[mesh.indices[t + 2]];
        const glm::vec3 face = glm::cross(b - a, c - a);
        // Has to come before the normalize below: a zero-length face normal would turn into NaN,
        // and NaN < 0.5 is false, so the triangle would pass unnoticed.
        if (glm::length(face) < 1e-9f)
            return ::testing::AssertionFailure() << "degenerate triangle " << t / 3;
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 n = mesh.normals[mesh.indices[t + k]];
            // Smooth shading tilts normals away from the flat face, so up to 60 degrees (cosine
            // 0.5) is accepted.
            if (std::abs(glm::length(n) - 1.0f) > 1e-3f || glm::dot(glm::normalize(face), n) < 0.5f)
                return ::testing::AssertionFailure() << "normal disagrees with triangle " << t / 3;
        }
    }
    return ::testing::AssertionSuccess();
}

// One solid to test. The mesh is made by a function, so it is built when the test runs and not
// while the suite is being registered. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct SolidCase {
    std::string name;
    std::function<MeshData()> make;
    glm::vec3 expectedSize;
};

// GoogleTest finds this by the argument's type and prints the name in failure messages in place of
// raw bytes.
void PrintTo(const SolidCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedMeshes : public ::testing::TestWithParam<SolidCase> {};

TEST_P(ClosedMeshes, AreClosedOutwardAndSized) {
    const MeshData mesh = GetParam().make();
    // The helpers below index the arrays without range checks, so an invalid mesh has to stop the
    // test here.
    ASSERT_TRUE(mesh.valid());
    ASSERT_FALSE(mesh.empty());
    EXPECT_TRUE(isClosedAndConsistent(mesh));
    EXPECT_TRUE(normalsMatchWinding(mesh));
    // A mesh turned inside out together with its normals would pass both checks above; only the
    // sign of the volume shows it.
    EXPECT_GT(signedVolume(mesh), 0.0) << "faces point inwards";
    const glm::vec3 size = mesh.bounds().size();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(size[axis], GetParam().expectedSize[axis], 0.03f) << "axis " << axis;
}

// Built on the first call and kept for the rest of the run, so the tests share one read-only bus.
const eng::BusMeshes& bus() {
    static const eng::BusMeshes b = eng::meshgen::bus();
    return b;
}

// Expected sizes are the extents along X, Y and Z. The three-sided cylinder of radius 1 reaches 1
// one way and 0.5 the other along X, which makes 1.5, and 0.866 to either side along Z, which
// makes 1.732. The capsule_sphere case asks for a height below twice its radius and still comes
// out as a full sphere, 1 in each direction.
INSTANTIATE_TEST_SUITE_P(
    Generators, ClosedMeshes,
    ::testing::Values(
        SolidCase{"box",
                  [] {
                      return eng::meshgen::box({2, 3, 4});
                  },
                  {2, 3, 4}},
        SolidCase{"cylinder", [] { return eng::meshgen::cylinder(0.5f, 2.0f, 16); }, {1, 2, 1}},
        SolidCase{
            "cylinder_three_sides", [] { return eng::meshgen::cylinder(1.0f, 1.0f, 3); }, {1.5f, 1, 1.732f}},
        SolidCase{"capsule", [] { return eng::meshgen::capsule(0.3f, 1.8f); }, {0.6f, 1.8f, 0.6f}},
        SolidCase{"capsule_sphere", [] { return eng::meshgen::capsule(0.5f, 0.5f, 8, 3); }, {1, 1, 1}},
        SolidCase{"sphere", [] { return eng::meshgen::sphere(0.5f); }, {1, 1, 1}},
        SolidCase{"wheel", [] { return eng::meshgen::wheel(0.5f, 0.3f); }, {0.4f, 1, 1}},
        SolidCase{"extrusion",
                  [] {
                      // The profile's first coordinate runs along Z and its second along Y, while
                      // the length runs along X, hence the expected 3 x 1.5 x 2.
                      return eng::meshgen::extrudeProfile({{0, 0}, {2, 0}, {2, 1}, {1, 1.5f}, {0, 1}}, 3.0f);
                  },
                  {3, 1.5f, 2}},
        SolidCase{"bus_glass", [] { return bus().glass; }, {2.49f, 1.37f, 12.02f}},
        SolidCase{"bus_front_door", [] { return bus().frontDoor; }, {0.036f, 2.5f, 1.2f}},
        SolidCase{"bus_roof", [] { return bus().roof; }, {1.6f, 0.21f, 6.3f}},
        SolidCase{"bus_bumpers", [] { return bus().bumpers; }, {2.84f, 2.22f, 12.24f}},
        SolidCase{"bus_lights", [] { return bus().lights; }, {2.24f, 2.12f, 12.06f}}),
    [](const auto& info) { return info.param.name; });

TEST(MeshGenerators, PlaneFacesUpAndCoversItsCells) {
    const MeshData plane = eng::meshgen::plane(4.0f, 2.0f, 4, 2);
    ASSERT_TRUE(plane.valid());
    // 4 x 2 cells with two triangles each.
    EXPECT_EQ(plane.triangleCount(), 16u);
    EXPECT_TRUE(normalsMatchWinding(plane));
    for (const glm::vec3& n : plane.normals)
        EXPECT_EQ(n, glm::vec3(0, 1, 0));
    EXPECT_EQ(plane.bounds().min, glm::vec3(-2, 0, -1));
    EXPECT_EQ(plane.bounds().max, glm::vec3(2, 0, 1));
}

TEST(MeshGenerators, TexturesSitUprightOnBoxFacesAndSpanThePlane) {
    const MeshData box = eng::meshgen::box({2, 1, 4});
    ASSERT_TRUE(box.valid());
    ASSERT_EQ(box.uvs.size(), box.positions.size());
    // A box corner and the texture coordinate expected there; (0, 0) is the top left of the
    // picture and v grows downwards.
    struct Corner {
        glm::vec3 normal, position;
        glm::vec2 uv;
    };
    const Corner corners[] = {
        {{0, 0, 1}, {-1, 0.5f, 2}, {0, 0}},  // front, seen from +Z: top left
        {{0, 0, 1}, {1, -0.5f, 2}, {1, 1}},  // its bottom right
        {{0, 0, -1}, {1, 0.5f, -2}, {0, 0}}, // back, seen from -Z: top left is +X
        {{1, 0, 0}, {1, 0.5f, 2}, {0, 0}},   // right side, seen from +X: top left towards +Z
        {{0, 1, 0}, {1, 0.5f, 2}, {0, 0}},   // top, read from the -Z side: its far left is +X
    };
    for (const Corner& c : corners) {
        bool found = false;
        for (size_t i = 0; i < box.positions.size(); ++i) {
            // Three faces meet at each corner position, so the normal is needed to pick the copy
            // that belongs to the face in question.
            if (box.normals[i] == c.normal && glm::distance(box.positions[i], c.position) < 1e-5f) {
                found = true;
                EXPECT_NEAR(box.uvs[i].x, c.uv.x, 1e-5f) << c.normal.x << c.normal.y << c.normal.z;
                EXPECT_NEAR(box.uvs[i].y, c.uv.y, 1e-5f) << c.normal.x << c.normal.y << c.normal.z;
            }
        }
        // Without this, a corner that matched no vertex would skip its checks and pass.
        EXPECT_TRUE(found);
    }
    const MeshData plane = eng::meshgen::plane(4.0f, 2.0f, 4, 2);
    for (size_t i = 0; i < plane.positions.size(); ++i) {
        // u runs from 0 at x = -2 to 1 at x = 2, and v from 0 at z = 1 to 1 at z = -1.
        EXPECT_NEAR(plane.uvs[i].x, plane.positions[i].x / 4.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(plane.uvs[i].y, 0.5f - plane.positions[i].z / 2.0f, 1e-5f);
    }
    MeshData mixed = eng::meshgen::cylinder(1, 1);
    // The plane's vertices start at this index after the append, and their texture coordinates
    // must start there too, with the cylinder's vertices taking up the entries before it.
    const size_t before = mixed.positions.size();
    mixed.append(plane);
    ASSERT_TRUE(mixed.valid()) << "texture coordinates follow an append";
    EXPECT_EQ(mixed.uvs[0], glm::vec2(0.0f));
    EXPECT_EQ(mixed.uvs[before], plane.uvs[0]);
}

TEST(MeshGenerators, BusIsCityBusSizedWithDoorsOnTheKerbSide) {
    const eng::BusMeshes& b = bus();
    MeshData whole;
    for (const MeshData* part :
         {&b.body, &b.glass, &b.frontDoor, &b.rearDoor, &b.roof, &b.bumpers, &b.lights})
        whole.append(*part);
    const eng::Bounds bounds = whole.bounds();
    EXPECT_NEAR(bounds.size().z, 12.0f, 0.3f);
    EXPECT_NEAR(bounds.max.y, 3.2f, 0.01f);
    EXPECT_NEAR(bounds.center().x, 0.0f, 0.01f);
    EXPECT_NEAR(bounds.center().z, 0.0f, 0.05f);
    // Without the mirrors, nothing is wider than 2.5 m.
    for (const MeshData* part : {&b.body, &b.glass, &b.frontDoor, &b.rearDoor})
        EXPECT_LE(part->bounds().size().x, 2.5f + 1e-4f);

    for (const MeshData* door : {&b.frontDoor, &b.rearDoor}) {
        EXPECT_LT(door->bounds().max.x, -1.2f) << "doors sit outside the kerb (-X) side";
        // A door lies flat against the side, so its width is measured along Z.
        EXPECT_NEAR(door->bounds().size().z, b.doorWidth, 1e-3f);
    }
    EXPECT_GT(b.frontDoorCenter.z, b.rearDoorCenter.z);
    EXPECT_NEAR(b.frontDoor.bounds().center().z, b.frontDoorCenter.z, 1e-3f);

    for (const glm::vec3& w : b.wheelPositions) {
        EXPECT_NEAR(w.y - b.wheelRadius, 0.0f, 1e-4f) << "wheels stand on the ground";
        // The outer face of the wheel, half its width beyond its centre, has to stay within the
        // body.
        EXPECT_LT(std::abs(w.x) + b.wheelWidth * 0.5f, b.width * 0.5f);
    }
    EXPECT_GT(b.wheelPositions[0].x, 0.0f);
    EXPECT_GT(b.wheelPositions[0].z, b.wheelPositions[2].z) << "front axle ahead of the rear one";
}

/// Does the segment from `from` to `to` cross a triangle of `mesh` (with `facing`, one whose normal
/// looks back at `from`)?
bool crosses(const MeshData& mesh, glm::vec3 from, glm::vec3 to, bool facing = false) {
    // Solves from + d * dir = a + u * e1 + v * e2 for each triangle (the Moller-Trumbore method).
    // u and v place the hit within the triangle, and d is the fraction of the way along the
    // segment, 0 at `from` and 1 at `to`.
    const glm::vec3 dir = to - from;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const glm::vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                        c = mesh.positions[mesh.indices[t + 2]];
        const glm::vec3 e1 = b - a, e2 = c - a, p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        // The segment runs parallel to the triangle or the triangle has no area; dividing by this
        // would blow up.
        if (std::abs(det) < 1e-9f)
            continue;
        const glm::vec3 s = from - a;
        const float u = glm::dot(s, p) / det;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(dir, q) / det, d = glm::dot(e2, q) / det;
        // The first three conditions mean the hit lies outside the triangle, the last two that it
        // lies before the start or past the end of the segment.
        if (u < 0 || v < 0 || u + v > 1 || d < 0 || d > 1)
            continue;
        if (!facing || glm::dot(mesh.normals[mesh.indices[t]], dir) < 0.0f)
            return true;
    }
    return false;
}

TEST(MeshGenerators, BusSideWindowsAreGlassOverOpeningsIntoALinedBody) {
    const eng::BusMeshes& b = bus();
    int seeThrough = 0, samples = 0;
    for (float side : {-1.0f, 1.0f}) {
        for (float z = -5.5f; z <= 5.5f; z += 0.1f) {
            SCOPED_TRACE(std::to_string(side) + " side, z " + std::to_string(z));
            ++samples;
            // The segment starts at 2 m from the centre line, beyond the body's half width of at
            // most 1.25 m, and stops in the middle, so it meets one side of the bus only.
            const glm::vec3 outside(side * 2.0f, 2.1f, z), middle(0.0f, 2.1f, z);
            if (!crosses(b.body, outside, middle)) {
                ++seeThrough;
                EXPECT_TRUE(crosses(b.glass, outside, middle)) << "every opening is glazed";
            }
            // Below the windows the side is solid, and lined inside.
            EXPECT_TRUE(crosses(b.body, {side * 2.0f, 1.2f, z}, {0.0f, 1.2f, z}, true))
                << "solid below the windows";
            // The same segment the other way round. An outer panel's normal points along it and
            // does not count, so a single outward-facing skin would fail here.
            EXPECT_TRUE(crosses(b.body, {0.0f, 1.2f, z}, {side * 2.0f, 1.2f, z}, true)) << "lined inside";
        }
    }
    EXPECT_GT(seeThrough, samples / 2) << "most of the window band is see-through";
    // The doors stand over a closed side.
    EXPECT_TRUE(crosses(b.body, {-2.0f, 2.1f, b.frontDoorCenter.z}, {0.0f, 2.1f, b.frontDoorCenter.z}));
    // The side panes let the light through; the windscreen does not.
    int clear = 0;
    // Counts the vertices that are not fully opaque. The two checks after it demand that there are
    // some, but not that all are.
    for (const glm::vec4& c : b.glass.colors)
        clear += c.a < 1.0f;
    EXPECT_GT(clear, 0);
    EXPECT_LT(clear, static_cast<int>(b.glass.colors.size()));
}

TEST(MeshData, AppendTransformsNormalsWithTheInverseTranspose) {
    MeshData mesh;
    // A 45-degree slope squashed along X: the normal must tilt towards X, not away from it.
    MeshData slope = eng::meshgen::extrudeProfile({{0, 0}, {1, 0}, {0, 1}}, 1.0f);
    // The scale acts on Z, where the profile's first coordinate lies. The slope's normal (1, 1) in
    // Z and Y must become (4, 1) before normalising. Scaling it like a position would give (0.25,
    // 1), whose cosine with the right one is about 0.47, just under the 0.5 that
    // normalsMatchWinding asks for.
    const glm::mat4 squash = glm::scale(glm::mat4(1.0f), {1.0f, 1.0f, 0.25f});
    mesh.append(slope, squash);
    EXPECT_TRUE(normalsMatchWinding(mesh));
    EXPECT_TRUE(mesh.colors.empty()) << "plain append adds no colours";

    // Colours are either absent or one per vertex, so the first coloured append also has to fill
    // in entries for the vertices already there.
    mesh.append(eng::meshgen::box({1, 1, 1}), glm::mat4(1.0f), {1, 0, 0, 1});
    ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
    EXPECT_EQ(mesh.colors.front(), glm::vec4(1.0f)) << "earlier vertices become white";
    EXPECT_EQ(mesh.colors.back(), glm::vec4(1, 0, 0, 1));
}

TEST(MeshData, ValidRejectsMismatchedArraysAndBadIndices) {
    MeshData mesh = eng::meshgen::box({1, 1, 1});
    ASSERT_TRUE(mesh.valid());
    MeshData badIndex = mesh;
    // The last usable index is one less than the vertex count, so this is the smallest value that
    // is out of range.
    badIndex.indices.back() = static_cast<uint32_t>(mesh.positions.size());
    EXPECT_FALSE(badIndex.valid());
    MeshData badNormals = mesh;
    badNormals.normals.pop_back();
    EXPECT_FALSE(badNormals.valid());
    MeshData badColors = mesh;
    badColors.colors.assign(3, glm::vec4(1.0f));
    EXPECT_FALSE(badColors.valid());
}

} // namespace

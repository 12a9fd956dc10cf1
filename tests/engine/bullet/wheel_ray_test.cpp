// Rays against boxes found directly (the plain ray) against Bullet's GJK convex cast: the same hits,
// and a bus that drives the same over kerbs and a ramp with either.
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "kerb_and_ramp.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using eng::BulletPhysicsWorld;
using RayTest = BulletPhysicsWorld::RayTest;

TEST(PlainRay, MeetsBoxFacesExactlyWhereTheGjkCastComesCloseAndItsRoundedEdgesNeverFurtherOut) {
    eng::QuietConsole quiet;
    BulletPhysicsWorld world;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Rotated boxes of very different sizes: a kerb slab, a ramp, a house, a crate, a ground slab.
    struct Box {
        glm::vec3 half, centre;
        glm::quat rotation;
        eng::ColliderId id;
    };
    std::vector<Box> boxes;
    const glm::vec3 sizes[] = {{3, 0.09f, 20}, {4, 0.3f, 10}, {5, 4, 6}, {0.5f, 0.5f, 0.5f}, {300, 1, 300}};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        eng::ColliderDesc desc;
        desc.halfExtents = sizes[i];
        desc.localPose.position = {float(i) * 40.0f, i == 4 ? -30.0f : 2.0f, 0};
        desc.localPose.rotation =
            glm::angleAxis(unit(rng), glm::normalize(glm::vec3(unit(rng), 1, unit(rng))));
        boxes.push_back(
            {sizes[i], desc.localPose.position, desc.localPose.rotation, world.createCollider({}, desc)});
    }
    // The box of a hit that lies on a face, at least 5 cm from its edges; null elsewhere.
    auto onFace = [&](const eng::RaycastHit& hit) -> const Box* {
        for (const Box& b : boxes) {
            if (b.id == hit.collider) {
                const glm::vec3 local = glm::inverse(b.rotation) * (hit.point - b.centre);
                int inside = 0;
                for (int k = 0; k < 3; ++k) {
                    inside += std::abs(local[k]) < b.half[k] - 0.05f ? 1 : 0;
                }
                return inside == 2 ? &b : nullptr;
            }
        }
        return nullptr;
    };
    int faces = 0;
    for (int i = 0; i < 3000; ++i) {
        // From 8-12 m away towards a point near a box: most hit, some graze past.
        const Box& target = boxes[size_t(i) % boxes.size()];
        const glm::vec3 aim = target.centre + glm::vec3(unit(rng), unit(rng), unit(rng)) *
                                                  glm::min(target.half + 1.0f, glm::vec3(8));
        const glm::vec3 from =
            aim + glm::normalize(glm::vec3(unit(rng), unit(rng) + 1.2f, unit(rng))) * 10.0f;
        const glm::vec3 to = from + (aim - from) * 2.0f;
        world.setRayTest(RayTest::GjkConvexCast);
        const auto gjk = world.raycast(from, to);
        world.setRayTest(RayTest::Plain);
        const auto plain = world.raycast(from, to);
        if (gjk && gjk->distance < 0.05f) {
            continue; // starts inside or at a box: there the cast's tolerance decides
        }
        // Bullet rounds a box's edges by its collision margin: its box lies inside the plain one.
        ASSERT_TRUE(plain || !gjk) << "ray " << i;
        if (!plain || !gjk) {
            continue;
        }
        // Along a grazing ray a small error is a long way: compare across the face instead.
        const float across = std::abs(glm::dot(glm::normalize(to - from), plain->normal));
        EXPECT_LE((plain->distance - gjk->distance) * across, 1e-3f) << "ray " << i;
        const Box* box = onFace(*plain);
        if (!box) {
            continue;
        }
        ++faces;
        // The plain hit is on the face, to float precision; the cast's comes within millimetres
        // (its error grows with the box: a few on the 40 m kerb slab).
        const glm::vec3 local = glm::inverse(box->rotation) * (plain->point - box->centre);
        const glm::vec3 localNormal = glm::inverse(box->rotation) * plain->normal;
        const int axis = std::abs(localNormal.x) > 0.99f ? 0 : std::abs(localNormal.y) > 0.99f ? 1 : 2;
        EXPECT_NEAR(std::abs(localNormal[axis]), 1.0f, 1e-5f) << "ray " << i;
        EXPECT_NEAR(std::abs(local[axis]), box->half[axis], 2e-4f) << "ray " << i;
        EXPECT_EQ(plain->collider, gjk->collider) << "ray " << i;
        EXPECT_LT(std::abs(plain->distance - gjk->distance) * across, 0.01f) << "ray " << i;
        EXPECT_GT(glm::dot(plain->normal, gjk->normal), 0.9999f) << "ray " << i;
    }
    EXPECT_GT(faces, 1500);
}

TEST(PlainRay, SkipsTheIgnoredBodyAndTriggersAndFindsCompoundChildren) {
    eng::QuietConsole quiet;
    BulletPhysicsWorld world;
    eng::ColliderDesc ground;
    ground.halfExtents = {50, 1, 50};
    ground.localPose.position = {0, -1, 0};
    const eng::ColliderId groundId = world.createCollider({}, ground);
    eng::BodyDesc busDesc;
    busDesc.pose.position = {0, 1, 0};
    const eng::BodyId bus = world.createBody(busDesc);
    eng::ColliderDesc front, back, zone;
    front.halfExtents = back.halfExtents = {1, 1, 1};
    front.localPose.position = {0, 0, 2};
    back.localPose.position = {0, 0, -2};
    const eng::ColliderId frontId = world.createCollider(bus, front);
    const eng::ColliderId backId = world.createCollider(bus, back);
    zone.isTrigger = true;
    zone.halfExtents = {3, 3, 3};
    zone.localPose.position = {10, 3, 0};
    const eng::ColliderId zoneId = world.createCollider({}, zone);

    for (RayTest kind : {RayTest::Plain, RayTest::GjkConvexCast}) {
        world.setRayTest(kind);
        // Down onto the back half of the bus: its child; without the bus: the ground.
        auto hit = world.raycast({0, 5, -2}, {0, -5, -2});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, backId);
        EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
        EXPECT_EQ(world.raycast({0, 5, 2}, {0, -5, 2})->collider, frontId);
        hit = world.raycast({0, 5, -2}, {0, -5, -2}, eng::RaycastOptions{false, bus});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, groundId);
        EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);
        // Triggers only when asked for.
        EXPECT_EQ(world.raycast({10, 10, 0}, {10, -5, 0})->collider, groundId);
        EXPECT_EQ(world.raycast({10, 10, 0}, {10, -5, 0}, eng::RaycastOptions{true, {}})->collider, zoneId);
        // A ray from inside a box meets nothing of it.
        EXPECT_FALSE(world.raycast({0, 1, 2}, {0, 1.5f, 2}));
    }
}

/// The bus driven over a kerb and up a ramp with one kind of wheel ray; its chassis position at every
/// step.
std::vector<glm::vec3> driveOverKerbsAndRamp(RayTest kind) {
    eng::QuietConsole quiet;
    physics_test::KerbAndRamp scene(kind);
    std::vector<glm::vec3> path;
    for (int i = 0; i < physics_test::KerbAndRamp::kSteps; ++i) {
        path.push_back(scene.step());
    }
    return path;
}

TEST(PlainRay, TheBusDrivesTheSameOverKerbsAndARampAsWithTheGjkCast) {
    const std::vector<glm::vec3> plain = driveOverKerbsAndRamp(RayTest::Plain);
    const std::vector<glm::vec3> gjk = driveOverKerbsAndRamp(RayTest::GjkConvexCast);
    // The GJK cast is a little off on the flat, and rounds the kerb's and the ramp's edges by its
    // margin: over 60 m the paths part by millimetres, then centimetres as the ramp's edge lifts it.
    float apartOnTheFlat = 0.0f;
    float apart = 0.0f;
    float climbed = 0.0f;
    for (size_t i = 0; i < plain.size(); ++i) {
        apart = std::max(apart, glm::distance(plain[i], gjk[i]));
        if (plain[i].z < 45.0f) {
            apartOnTheFlat = std::max(apartOnTheFlat, glm::distance(plain[i], gjk[i]));
        }
        climbed = std::max(climbed, plain[i].y);
    }
    EXPECT_GT(plain.back().z, 55.0f) << "over the kerb and up the ramp";
    EXPECT_GT(climbed, 1.0f) << "the ramp lifted the bus";
    EXPECT_GT(plain[400].y, 0.05f) << "on the sidewalk at 8 s";
    EXPECT_LT(apartOnTheFlat, 0.02f) << "up and down the kerb";
    EXPECT_LT(apart, 0.10f) << "up the ramp";
}

} // namespace

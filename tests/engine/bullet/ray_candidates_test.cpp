// Short rays tested against the broadphase leaves gathered around them once (a vehicle's wheel rays
// in one sub-step) meet exactly what the broadphase's own walk finds: the same collider, point,
// normal and distance, ties between overlapping boxes with one top face included.
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/ray_candidates.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <random>

namespace {

using eng::BulletPhysicsWorld;

eng::ColliderDesc box(glm::vec3 half, glm::vec3 position, glm::quat rotation, uint64_t userId, bool trigger) {
    eng::ColliderDesc desc;
    desc.shape = eng::ColliderShape::Box;
    desc.halfExtents = half;
    desc.localPose.position = position;
    desc.localPose.rotation = rotation;
    desc.userId = userId;
    desc.isTrigger = trigger;
    return desc;
}

// A patch of road: overlapping slabs whose tops lie in one plane (every ray down meets several at
// the same distance), kerbs, a few turned crates, triggers, and dynamic bodies over it, awake (the
// broadphase's dynamic tree) and asleep.
struct RoadPatch {
    eng::QuietConsole quiet;
    BulletPhysicsWorld world;
    eng::BodyId car;

    RoadPatch() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        uint64_t id = 1;
        for (int x = -3; x <= 3; ++x) {
            for (int z = -3; z <= 3; ++z) {
                // 4 m slabs every 3 m: neighbours overlap by a metre, tops all at y = 0.
                world.createCollider(
                    {}, box({2, 0.5f, 2}, {3.0f * x, -0.5f, 3.0f * z}, {1, 0, 0, 0}, id++, false));
            }
        }
        for (int i = 0; i < 12; ++i) {
            const glm::quat turn = glm::angleAxis(unit(rng) * 3.0f, glm::vec3(0, 1, 0));
            world.createCollider(
                {}, box({0.3f, 0.1f, 3}, {unit(rng) * 9, 0.1f, unit(rng) * 9}, turn, id++, false));
            world.createCollider(
                {}, box({0.6f, 0.6f, 0.6f}, {unit(rng) * 9, 0.4f, unit(rng) * 9},
                        glm::angleAxis(unit(rng), glm::normalize(glm::vec3(unit(rng), 1, 0))), id++, false));
            world.createCollider(
                {}, box({1, 1, 1}, {unit(rng) * 9, 0.5f, unit(rng) * 9}, {1, 0, 0, 0}, id++, true));
        }
        for (int i = 0; i < 6; ++i) {
            eng::BodyDesc desc;
            desc.type = eng::BodyType::Dynamic;
            desc.massKg = 500;
            desc.pose.position = {unit(rng) * 8, 1.5f + float(i), unit(rng) * 8};
            desc.allowSleep = i % 2 == 0;
            const eng::BodyId body = world.createBody(desc);
            world.createCollider(body, box({1, 0.4f, 2}, {0, 0, 0}, {1, 0, 0, 0}, id++, false));
            world.createCollider(body, box({0.8f, 0.3f, 0.8f}, {0, 0.6f, -1}, {1, 0, 0, 0}, id++, false));
            if (i == 0) {
                car = body;
            }
        }
        for (int i = 0; i < 30; ++i) {
            world.step(); // the bodies settle on the slabs, some fall asleep
        }
    }
};

void expectSameHit(const std::optional<eng::RaycastHit>& walked, const std::optional<eng::RaycastHit>& near) {
    ASSERT_EQ(walked.has_value(), near.has_value());
    if (walked) {
        EXPECT_EQ(walked->collider, near->collider);
        EXPECT_EQ(walked->body, near->body);
        EXPECT_EQ(walked->point, near->point);
        EXPECT_EQ(walked->normal, near->normal);
        EXPECT_EQ(walked->distance, near->distance);
    }
}

TEST(RayCandidates, RaysInsideTheGatheredBoxMeetWhatTheWholeBroadphaseWalkMeets) {
    RoadPatch patch;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0;
    int near = 0;
    for (int round = 0; round < 60; ++round) {
        // A vehicle-sized box somewhere over the patch, its rays short and mostly downwards.
        const glm::vec3 centre(unit(rng) * 8, 1.0f, unit(rng) * 8);
        eng::RayCandidates candidates;
        patch.world.gatherRayCandidates(centre - glm::vec3(3, 2, 3), centre + glm::vec3(3, 2, 3), candidates);
        for (int i = 0; i < 20; ++i) {
            const glm::vec3 from = centre + glm::vec3(unit(rng) * 2.5f, unit(rng) * 0.8f, unit(rng) * 2.5f);
            // Straight down (the slabs' ties), or slanted; some ignore a car, some see triggers.
            const glm::vec3 to = i % 3 == 0 ? from - glm::vec3(0, 1.1f, 0)
                                            : from + glm::vec3(unit(rng) * 0.4f, -1.1f, unit(rng) * 0.4f);
            eng::RaycastOptions options;
            options.hitTriggers = i % 4 == 1;
            if (i % 5 == 2) {
                options.ignoreBody = patch.car;
            }
            const auto walked = patch.world.raycast(from, to, options);
            expectSameHit(walked, patch.world.raycast(from, to, options, &candidates));
            hits += walked ? 1 : 0;
        }
        near += candidates.size() > 0 ? 1 : 0;
    }
    EXPECT_GT(hits, 600); // the test means something: most rays reach the road
    EXPECT_EQ(near, 60);
}

TEST(RayCandidates, ARayTheGatheredBoxDoesNotCoverWalksTheWholeBroadphase) {
    RoadPatch patch;
    eng::RayCandidates candidates;
    // Gathered far away (nothing there) and, apart, not at all: both rays still meet the road.
    patch.world.gatherRayCandidates({100, 100, 100}, {101, 101, 101}, candidates);
    EXPECT_EQ(candidates.size(), 0u);
    const eng::RayCandidates none;
    for (const eng::RayCandidates* c : {static_cast<const eng::RayCandidates*>(&candidates), &none}) {
        const auto hit = patch.world.raycast({4.1f, 1, 4.3f}, {4.1f, -1, 4.3f}, {}, c);
        ASSERT_TRUE(hit.has_value());
        expectSameHit(patch.world.raycast({4.1f, 1, 4.3f}, {4.1f, -1, 4.3f}), hit);
    }
    // A ray reaching out of the gathered box is not limited to the leaves inside it.
    patch.world.gatherRayCandidates({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, candidates);
    expectSameHit(patch.world.raycast({5, 3, 5}, {5, -1, 5}),
                  patch.world.raycast({5, 3, 5}, {5, -1, 5}, {}, &candidates));
}

} // namespace

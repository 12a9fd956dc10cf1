// What the physics system pushes into the world and pulls out of it each step: moves of the objects
// that moved (static colliders too, by their own move or an ancestor's), nothing for bodies at rest.
#include "physics_scene.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace eng;
using physics_test::PhysicsScene;

namespace {

/// Where a ray along +X at height 1 first meets a solid, or -1.
float wallAt(const PhysicsScene& s) {
    const auto hit = s.physics.raycast({-50, 1, 0}, {50, 1, 0});
    return hit ? hit->point.x : -1.0f;
}

TEST(PhysicsSync, StaticCollidersFollowTheirObjectsAncestorsAndCentre) {
    PhysicsScene s;
    GameObject* street = s.object("Street");
    GameObject* wall = s.object("Wall", street, {10, 0, 0});
    auto* box = s.box(wall, {1, 4, 4});
    s.frames(2);
    EXPECT_NEAR(wallAt(s), 9.5f, 1e-3f);

    street->transform().setPosition({5, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 14.5f, 1e-3f) << "moved with its parent";
    wall->transform().setLocalPosition({-10, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), -5.5f, 1e-3f) << "moved itself";
    box->setCenter({3, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), -2.5f, 1e-3f) << "its centre moved";
    street->transform().setLocalScale({2, 1, 1});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 5 + 2 * (-10 + 3) - 1.0f, 1e-3f) << "scaled with its parent: a new shape";
}

TEST(PhysicsSync, ABodyAtRestIsNotPulledUntilSomethingWakesIt) {
    PhysicsScene s;
    s.box(s.object("Ground", nullptr, {0, -1, 0}), {100, 2, 100});
    GameObject* crate = s.object("Crate", nullptr, {0, 0.5f, 0});
    s.box(crate, {1, 1, 1});
    auto* crateBody = crate->addComponent<Rigidbody>();
    s.seconds(4); // settled and asleep
    const BodyId id = crateBody->bodyId();
    const auto& moved = s.world.movedBodies();
    EXPECT_EQ(std::count(moved.begin(), moved.end(), id), 0) << "asleep, so not among the moved";
    const glm::vec3 resting = crate->transform().position();

    // A ball dropped on its corner wakes it: it moves, and its object follows.
    GameObject* ball = s.object("Ball", nullptr, {0.4f, 3, 0.4f});
    s.box(ball, {0.5f, 0.5f, 0.5f});
    ball->addComponent<Rigidbody>()->setMass(50);
    s.seconds(2);
    EXPECT_GT(glm::distance(crate->transform().position(), resting), 0.01f);
    EXPECT_LT(glm::distance(crate->transform().position(), s.world.bodyTransform(id).position), 1e-4f);
}

TEST(PhysicsSync, TheWorldListsOnlyTheBodiesItsStepMoved) {
    Log::setConsoleEnabled(false);
    BulletPhysicsWorld world;
    ColliderDesc ground;
    ground.halfExtents = {50, 1, 50};
    ground.localPose.position = {0, -1, 0};
    world.createCollider({}, ground);
    auto body = [&](glm::vec3 at) {
        BodyDesc d;
        d.pose.position = at;
        const BodyId id = world.createBody(d);
        ColliderDesc c;
        c.halfExtents = {0.5f, 0.5f, 0.5f};
        world.createCollider(id, c);
        return id;
    };
    const BodyId resting = body({0, 0.5f, 0});
    const BodyId falling = body({5, 20, 0});
    for (int i = 0; i < 150; ++i) {
        world.step();
    }
    auto listed = [&](BodyId id) {
        const auto& moved = world.movedBodies();
        return std::find(moved.begin(), moved.end(), id) != moved.end();
    };
    EXPECT_FALSE(listed(resting));
    EXPECT_TRUE(listed(falling));
    // A teleport counts as a move, once.
    world.setBodyTransform(resting, {{0, 0.5f, 3}, glm::quat(1, 0, 0, 0)});
    world.step();
    EXPECT_TRUE(listed(resting));
    EXPECT_EQ(world.interpolatedTransform(resting, 0.0f).position.z, 3.0f)
        << "no interpolation across a teleport";
}

} // namespace

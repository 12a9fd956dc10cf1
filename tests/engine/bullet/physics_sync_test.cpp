// What the physics system pushes into the world and pulls out of it each step: moves of the objects
// that moved (static colliders too, by their own move or an ancestor's), nothing for bodies at rest.
#include "physics_scene.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace eng;
using physics_test::PhysicsScene;

namespace {

/// Where a ray along +X at height 1 first meets a solid, or -1.
float wallAt(const PhysicsScene& s) {
    // A miss gives the same value as a hit at x = -1, so the tests keep their expected faces away
    // from there.
    const auto hit = s.physics.raycast({-50, 1, 0}, {50, 1, 0});
    return hit ? hit->point.x : -1.0f;
}

TEST(PhysicsSync, StaticCollidersFollowTheirObjectsAncestorsAndCentre) {
    PhysicsScene s;
    GameObject* street = s.object("Street");
    GameObject* wall = s.object("Wall", street, {10, 0, 0});
    auto* box = s.box(wall, {1, 4, 4});
    s.frames(2);
    // The wall is 1 m thick and centred at x = 10, so the ray meets its near face at 10 - 0.5.
    EXPECT_NEAR(wallAt(s), 9.5f, 1e-3f);

    // Only the parent is touched; the wall's centre goes to 5 + 10 = 15 and its face to 14.5.
    street->transform().setPosition({5, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 14.5f, 1e-3f) << "moved with its parent";
    wall->transform().setLocalPosition({-10, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), -5.5f, 1e-3f) << "moved itself";
    // The object stays at x = -5 while the box shifts by 3 inside it: -5 + 3 - 0.5 = -2.5.
    box->setCenter({3, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), -2.5f, 1e-3f) << "its centre moved";
    // The parent's scale stretches the offset and the thickness alike: the centre lands at 5 + 2 *
    // -7 = -9, and the half thickness grows from 0.5 to 1, giving a face at -10.
    street->transform().setLocalScale({2, 1, 1});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 5 + 2 * (-10 + 3) - 1.0f, 1e-3f) << "scaled with its parent: a new shape";
}

TEST(PhysicsSync, AColliderOnItsKinematicBodysObjectMovesWithItAndWithItsCentre) {
    PhysicsScene s;
    GameObject* cart = s.object("Cart", nullptr, {10, 0, 0});
    // Kinematic, so the cart stays where code puts it and the ray measures nothing but the pushes.
    cart->addComponent<Rigidbody>()->setKinematic(true);
    auto* box = s.box(cart, {1, 4, 4});
    s.frames(2);
    EXPECT_NEAR(wallAt(s), 9.5f, 1e-3f);
    cart->transform().setPosition({12, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 11.5f, 1e-3f) << "moved with its body";
    // The centre is an offset within the body, so it has to survive the next body move: 12 - 3 -
    // 0.5 = 8.5 here, then 14 - 3 - 0.5 = 10.5.
    box->setCenter({-3, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 8.5f, 1e-3f) << "its centre moved";
    cart->transform().setPosition({14, 0, 0});
    s.frames(4);
    EXPECT_NEAR(wallAt(s), 10.5f, 1e-3f) << "moved with its body, centre and all";
}

TEST(PhysicsSync, ABodyAtRestIsNotPulledUntilSomethingWakesIt) {
    PhysicsScene s;
    // A box 2 m high centred at y = -1 has its top at 0, so the crate below starts in contact,
    // with its centre at 0.5.
    s.box(s.object("Ground", nullptr, {0, -1, 0}), {100, 2, 100});
    GameObject* crate = s.object("Crate", nullptr, {0, 0.5f, 0});
    s.box(crate, {1, 1, 1});
    auto* crateBody = crate->addComponent<Rigidbody>();
    s.seconds(4); // settled and asleep
    const BodyId id = crateBody->bodyId();
    const auto& moved = s.world.movedBodies();
    // Being absent from this list is what spares a sleeping body the read back into its transform.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), id), 0) << "asleep, so not among the moved";
    const glm::vec3 resting = crate->transform().position();

    // A ball dropped on its corner wakes it: it moves, and its object follows.
    GameObject* ball = s.object("Ball", nullptr, {0.4f, 3, 0.4f});
    s.box(ball, {0.5f, 0.5f, 0.5f});
    ball->addComponent<Rigidbody>()->setMass(50);
    s.seconds(2);
    EXPECT_GT(glm::distance(crate->transform().position(), resting), 0.01f);
    // Having moved is not enough: the object must also stand where the world has the body, which
    // shows the pull resumed.
    EXPECT_LT(glm::distance(crate->transform().position(), s.world.bodyTransform(id).position), 1e-4f);
}

// Works on the bare world without engine or system, since the list the system relies on is the
// world's own promise.
TEST(PhysicsSync, TheWorldListsOnlyTheBodiesItsStepMoved) {
    QuietConsole quiet;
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
    // The count is bounded on both sides: long enough for the resting box to fall asleep, short
    // enough that the dropped one is still awake.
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
    // Alpha 0 asks for the pose before the last step. It has to be the new place already, or the
    // body would be drawn sliding from z = 0 to z = 3.
    EXPECT_EQ(world.interpolatedTransform(resting, 0.0f).position.z, 3.0f)
        << "no interpolation across a teleport";
}

} // namespace

// ---- what each step costs the world, counted on a world that counts the calls made to it ----

namespace {

using CountedScene = physics_test::PhysicsSceneOn<physics_test::CountingWorld>;

/// A town-like scene: ground, a row of static kerbs, a kinematic barrier and a few crates at rest.
struct Street {
    CountedScene s;
    GameObject* kerbs = nullptr;
    GameObject* barrier = nullptr;
    std::vector<GameObject*> crates;

    Street() {
        s.box(s.object("Ground", nullptr, {0, -1, 0}), {200, 2, 200});
        kerbs = s.object("Kerbs");
        for (int i = 0; i < 20; ++i) {
            s.box(s.object("Kerb", kerbs, {float(i) * 3.0f, 0.1f, 20}), {2, 0.2f, 0.5f});
        }
        barrier = s.object("Barrier", nullptr, {0, 1, -20});
        s.box(barrier, {4, 2, 0.5f});
        barrier->addComponent<Rigidbody>()->setKinematic(true);
        for (int i = 0; i < 8; ++i) {
            // Centres 2 m apart leave 1 m between crates, so waking one does not touch its
            // neighbours.
            GameObject* crate = s.object("Crate", nullptr, {float(i) * 2.0f, 0.5f, 0});
            s.box(crate, {1, 1, 1});
            crate->addComponent<Rigidbody>();
            crates.push_back(crate);
        }
        s.seconds(4); // every crate settled and asleep
        // Building the scene made colliders and read poses; from here on the counts show only what
        // a test causes.
        s.world.resetCounts();
    }
    /// Steps taken by the next `n` frames.
    int64_t frames(int n) {
        const uint64_t before = s.world.stepCount();
        s.frames(n);
        return int64_t(s.world.stepCount() - before);
    }
};

TEST(PhysicsSyncCost, AWorldAtRestCostsNoPushNoPullAndNoRebind) {
    Street street;
    // Zero counts prove nothing unless steps were taken: 60 frames should give about 50.
    ASSERT_GT(street.frames(60), 40);
    const auto& c = street.s.world.counts;
    EXPECT_EQ(c.teleports, 0);
    EXPECT_EQ(c.kinematicMoves, 0);
    EXPECT_EQ(c.colliderMoves, 0);
    EXPECT_EQ(c.collidersMade + c.collidersDestroyed, 0);
    EXPECT_EQ(c.poseReads, 0) << "sleeping bodies are not read back";
    EXPECT_TRUE(street.s.world.movedBodies().empty());
}

TEST(PhysicsSyncCost, OnlyWhatChangedIsPushed) {
    // A change to a settled street and the exact number of pushes it may cause. A static collider
    // is moved itself, a dynamic body is teleported, and a kinematic one is moved as kinematic.
    struct Case {
        const char* what;
        std::function<void(Street&)> change;
        int teleports, kinematicMoves, colliderMoves;
    };
    const std::vector<Case> cases = {
        {"one kerb moved",
         [](Street& st) {
             st.kerbs->transform().children()[3]->setLocalPosition({9, 0.1f, 21});
         },
         0, 0, 1},
        {"the kerbs' parent moved: each kerb once",
         [](Street& st) {
             st.kerbs->transform().setPosition({0, 0, 1});
         },
         0, 0, 20},
        {"a crate put elsewhere by code",
         [](Street& st) {
             st.crates[2]->transform().setPosition({4, 3, 5});
         },
         1, 0, 0},
        {"the kinematic barrier moved",
         [](Street& st) {
             // The barrier's box rides on its body, so the body's move is the one push and no
             // collider move is added.
             st.barrier->transform().setPosition({1, 1, -20});
         },
         0, 1, 0},
        {"a kerb given the place it has",
         [](Street& st) {
             Transform& t = *st.kerbs->transform().children()[5];
             // Writing an equal value must not reach the world, even though the setter was called.
             t.setLocalPosition(t.localPosition());
         },
         0, 0, 0},
        {"a crate moved and moved back before the step",
         [](Street& st) {
             // Two writes that cancel out leave nothing to push: what counts is the pose at the
             // step, not how often it was set.
             Transform& t = st.crates[0]->transform();
             const glm::vec3 at = t.position();
             t.setPosition(at + glm::vec3(0, 5, 0));
             t.setPosition(at);
         },
         0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh street for each case, so one change cannot wake or shift what the next one
        // measures.
        Street street;
        k.change(street);
        street.s.world.resetCounts();
        street.frames(3); // at least one step
        const auto& c = street.s.world.counts;
        EXPECT_EQ(c.teleports, k.teleports);
        EXPECT_EQ(c.kinematicMoves, k.kinematicMoves);
        EXPECT_EQ(c.colliderMoves, k.colliderMoves);
        EXPECT_EQ(c.collidersMade, 0) << "a move is not a rebind";
        street.s.world.resetCounts();
        // In the teleport case the crate is falling by now. The poses pulled from the world into
        // its transform must not be taken for moves by code and pushed back.
        street.frames(3);
        EXPECT_EQ(c.teleports + c.kinematicMoves + c.colliderMoves, 0) << "pushed once, not every step";
    }
}

TEST(PhysicsSyncCost, BodiesTheStepMovesArePulledAndFollowTheWorld) {
    Street street;
    GameObject* crate = street.crates[4];
    auto* body = crate->getComponent<Rigidbody>();
    body->setVelocity({0, 6, 0}); // a kick: awake again, up and down for a while
    for (int frame = 0; frame < 30; ++frame) {
        street.s.world.resetCounts();
        // Zero or one step, depending on where the frame falls; the expected number of reads
        // follows from it.
        const int64_t steps = street.frames(1);
        // Goes through the counting world, so this read is the extra one in the check below.
        const PhysicsPose simulated = street.s.world.bodyTransform(body->bodyId());
        EXPECT_LT(glm::distance(crate->transform().position(), simulated.position), 1e-5f)
            << "frame " << frame;
        // One read per step for the kicked crate; its neighbours stay asleep.
        EXPECT_EQ(street.s.world.counts.poseReads, steps + 1) << "frame " << frame; // +1: the read above
    }
    EXPECT_GT(crate->transform().position().y, 0.6f);
    // Time for the crate to land and fall asleep again, after which the reads must stop.
    street.s.seconds(5);
    street.s.world.resetCounts();
    street.frames(30);
    EXPECT_EQ(street.s.world.counts.poseReads, 0) << "asleep again";
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
}

TEST(PhysicsSyncCost, PartsRidingAMovingBodyCostNothingUntilCodeMovesOne) {
    Street street;
    CountedScene& s = street.s;
    GameObject* cart = s.object("Cart", nullptr, {0, 6, -8});
    s.box(cart, {2, 0.5f, 4});
    std::vector<GameObject*> parts;
    for (int i = 0; i < 4; ++i) {
        // The first two parts go to the left and the others to the right, with odd ones at the
        // back; parts[0] is left front.
        parts.push_back(s.object("Part", cart, {i < 2 ? -0.8f : 0.8f, 0.5f, i % 2 ? -1.5f : 1.5f}));
        s.box(parts.back(), {0.4f, 0.4f, 0.4f});
    }
    // The body comes after the parts, so their colliders have to join it from static ones before
    // the counts are reset.
    cart->addComponent<Rigidbody>()->setMass(200);
    s.frames(2);
    s.world.resetCounts();
    // A third of a second of falling takes well under a metre of the 6 m height, so nothing lands
    // during the measurement.
    ASSERT_GT(street.frames(20), 10); // falling all the while
    EXPECT_EQ(s.world.counts.colliderMoves, 0) << "the parts move with their body, not by themselves";
    EXPECT_EQ(s.world.counts.teleports, 0);

    // A part moved on the falling cart is pushed, once, and the world has it there.
    parts[0]->transform().setLocalPosition({-0.8f, 2.5f, 1.5f});
    street.frames(3);
    EXPECT_EQ(s.world.counts.colliderMoves, 1);
    const glm::vec3 top = parts[0]->transform().position();
    // Cast down onto the part's centre. Its box is 0.4 m high, so the first hit should be 0.2 m
    // above that centre.
    const auto hit = s.physics.raycast(top + glm::vec3(0, 3, 0), top);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), parts[0]);
    EXPECT_NEAR(hit->point.y, top.y + 0.2f, 0.05f) << "moved by a step since the pose was read";
}

TEST(PhysicsSyncCost, AColliderChangeRebindsThatColliderOnly) {
    // `made` is the number of colliders that may be created anew; the ones the change does not
    // concern must keep theirs.
    struct Case {
        const char* what;
        std::function<void(Street&)> change;
        int made;
        bool onABody; // the kerb (or crate) ends up on a body
    };
    auto kerb = [](Street& st) { return &st.kerbs->transform().children()[7]->gameObject(); };
    const std::vector<Case> cases = {
        {"a new size",
         [&](Street& st) {
             kerb(st)->getComponent<BoxCollider>()->setSize({2, 0.4f, 0.5f});
         },
         1, false},
        {"made a trigger", [&](Street& st) { kerb(st)->getComponent<BoxCollider>()->setTrigger(true); }, 1,
         false},
        {"a body added to the kerb",
         [&](Street& st) { kerb(st)->addComponent<Rigidbody>()->setKinematic(true); }, 1, true},
        {"a body added to the kerbs' parent: all twenty join it",
         [&](Street& st) { st.kerbs->addComponent<Rigidbody>()->setKinematic(true); }, 20, true},
        {"a kerb put under the barrier (on its body)",
         [&](Street& st) { kerb(st)->transform().setParent(&st.barrier->transform(), true); }, 1, true},
        {"scaled: a new shape",
         [&](Street& st) {
             kerb(st)->transform().setLocalScale({1, 2, 1});
         },
         1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Street street;
        GameObject* changed = kerb(street);
        k.change(street);
        street.frames(3);
        // The street reset its counts when it was built, so these figures hold the change and the
        // three frames after it.
        const auto& c = street.s.world.counts;
        EXPECT_EQ(c.collidersMade, k.made);
        // Asked for after the frames, because a rebind may have given the component another
        // collider.
        const ColliderId id = changed->getComponent<BoxCollider>()->colliderId();
        ASSERT_FALSE(id.isNull());
        EXPECT_EQ(street.s.world.colliderBody(id).isNull(), !k.onABody);
        street.s.world.resetCounts();
        street.frames(3);
        EXPECT_EQ(c.collidersMade + c.collidersDestroyed, 0) << "rebound once";
    }
}

TEST(PhysicsSyncCost, ARemovedBodyLeavesItsCollidersStaticWhereTheyStand) {
    Street street;
    auto* body = street.crates[1]->getComponent<Rigidbody>();
    const glm::vec3 at = street.crates[1]->transform().position();
    // Takes the Rigidbody alone; the crate object and its box live on.
    street.s.engine.destroy(body);
    street.frames(3);
    EXPECT_EQ(street.s.world.counts.collidersMade, 1);
    const ColliderId id = street.crates[1]->getComponent<BoxCollider>()->colliderId();
    EXPECT_TRUE(street.s.world.colliderBody(id).isNull());
    // The ground lies on this ray too, so hitting the crate first, at its top face, shows that its
    // collider did not vanish or sink.
    const auto hit = street.s.physics.raycast(at + glm::vec3(0, 5, 0), at - glm::vec3(0, 5, 0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), street.crates[1]);
    EXPECT_NEAR(hit->point.y, at.y + 0.5f, 1e-3f);
}

} // namespace

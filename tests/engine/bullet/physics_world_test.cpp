/*
 * Checks the Bullet physics world from outside through its public calls, then a null world that
 * keeps poses but simulates nothing. Most tests deal with trigger zones: a fixture builds a
 * gravity-free world with one zone, steps it, and tallies Enter, Stay and Exit events per collider
 * while checking their order. The remaining tests cover kinematic and falling bodies, pose
 * interpolation, raycasts, refused input and a mesh ground. The expected numbers rest on a step of
 * 0.02 s, so 50 steps make one second, and on box sizes given as half extents.
 */
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/null_physics_world.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace eng;

namespace {

// The position is relative to the body the collider is attached to. With a null body id, as in
// createCollider({}, ...), the collider is fixed and the position is effectively a world position.
ColliderDesc box(glm::vec3 halfExtents, glm::vec3 position = glm::vec3(0.0f), uint64_t userId = 0,
                 bool trigger = false) {
    ColliderDesc desc;
    desc.shape = ColliderShape::Box;
    desc.halfExtents = halfExtents;
    desc.localPose.position = position;
    desc.userId = userId;
    desc.isTrigger = trigger;
    return desc;
}

// Running totals for one collider. It is inside the zone while enter is one more than exit, and
// outside while the two are equal; stepAndCount checks each event against that before counting it.
struct Counts {
    int enter = 0;
    int stay = 0;
    int exit = 0;
};

// A world without gravity holding a static trigger box of 6 x 4 x 8 m at the origin and a body with
// four 1 m box colliders at its corners, like a bus's four tagged colliders.
struct TriggerFixture {
    // Members are built in declaration order, so this exists before world is constructed and is
    // destroyed after it.
    QuietConsole quietConsole;
    TriggerFixture() {
        world.setGravity(glm::vec3(0.0f));
        trigger = world.createCollider({}, box({3, 2, 4}, {0, 0, 0}, 100, true));
    }

    // Fills body and parts, so call it once per fixture: a second call would overwrite the ids of
    // the first body. The part order matters, because user ids 10 to 13 follow the index.
    void makeBody(BodyType type, glm::vec3 position) {
        BodyDesc desc;
        desc.type = type;
        desc.massKg = 1000;
        desc.pose.position = position;
        desc.userId = 7;
        // Without this a resting body could fall asleep. The tests about sleeping bodies therefore
        // build their own body instead of calling this.
        desc.allowSleep = false;
        body = world.createBody(desc);
        const glm::vec3 corners[] = {{1, 0, 2}, {-1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
        for (int i = 0; i < 4; ++i) {
            parts[i] = world.createCollider(body, box({0.5f, 0.5f, 0.5f}, corners[i], 10 + i));
        }
    }

    // Advances the world by one step and adds its events to counts. Every event must come from the
    // fixture's own zone, so a test that adds a second reporting zone has to call world.step()
    // directly, as the carried-trigger test does.
    void stepAndCount() {
        world.step();
        const auto& events = world.triggerEvents();
        for (size_t i = 0; i < events.size(); ++i) {
            if (i > 0) {
                // Pairs compare by trigger first, then by other. The strict less-than rejects a
                // repeated pair as well as a wrong order, so a collider cannot have both an Exit
                // and an Enter for the same zone in one step.
                auto key = [](const TriggerEvent& e) { return std::pair(e.trigger.value, e.other.value); };
                EXPECT_LT(key(events[i - 1]), key(events[i])) << "events must be sorted and unique";
            }
            // Creates a zeroed entry on a collider's first event, so an empty map means that no
            // event has been seen at all.
            Counts& c = counts[events[i].other.value];
            switch (events[i].phase) {
            case TriggerPhase::Enter:
                EXPECT_EQ(c.enter, c.exit) << "enter while already inside";
                ++c.enter;
                break;
            case TriggerPhase::Stay:
                EXPECT_GT(c.enter, c.exit) << "stay while outside";
                ++c.stay;
                break;
            case TriggerPhase::Exit:
                EXPECT_GT(c.enter, c.exit) << "exit while outside";
                ++c.exit;
                break;
            }
            EXPECT_EQ(events[i].trigger, trigger);
            // Also holds for the Exit events that follow the destruction of the trigger: its id
            // and user id must still be reported then.
            EXPECT_EQ(events[i].triggerUserId, 100u);
        }
    }

    BulletPhysicsWorld world;
    ColliderId trigger;
    BodyId body;
    ColliderId parts[4];
    // Keyed by the id value of the other collider. Reading a missing key with [] inserts it, so
    // size checks depend on which keys were looked up before.
    std::map<uint32_t, Counts> counts;
};

} // namespace

TEST(BulletTriggers, FourCollidersPassThroughOnceEachWithOneStayPerStep) {
    struct Case {
        const char* name;
        BodyType type;
    };
    for (const Case& c :
         {Case{"kinematic, moved", BodyType::Kinematic}, Case{"dynamic, coasting", BodyType::Dynamic}}) {
        SCOPED_TRACE(c.name);
        TriggerFixture f;
        // The extra 0.1 m keeps faces from just touching on a step. A front box is centred at
        // -18.1 + 0.5 * i, so at step 27 it is at -4.6, 0.1 m short of the zone, and at step 28 it
        // is at -4.1 and overlaps.
        f.makeBody(c.type, {0, 0, -20.1f});
        if (c.type == BodyType::Dynamic) {
            f.world.setLinearVelocity(f.body, {0, 0, 25}); // 0.5 m per step
        }
        for (int i = 1; i <= 80; ++i) {
            if (c.type == BodyType::Kinematic) {
                // The target is computed from i rather than added up, so rounding does not
                // accumulate. The last one is -20.1 + 40 = 19.9, well beyond the zone.
                f.world.moveKinematic(f.body, {{0, 0, -20.1f + 0.5f * i}, glm::quat(1, 0, 0, 0)});
            }
            f.stepAndCount();
        }
        EXPECT_GT(f.world.bodyTransform(f.body).position.z, 15.0f);
        // A 1 m box overlaps the 8 m deep zone over 9 m of travel: 18 steps, the first reporting Enter.
        for (ColliderId part : f.parts) {
            const Counts& n = f.counts[part.value];
            EXPECT_EQ(n.enter, 1);
            EXPECT_EQ(n.exit, 1);
            // Front boxes overlap from step 28 to step 45, which gives one Enter and 17 Stays. The
            // range leaves one step either way for contact tolerance at the faces.
            EXPECT_GE(n.stay, 16);
            EXPECT_LE(n.stay, 18);
            EXPECT_EQ(n.stay, f.counts[f.parts[0].value].stay) << "all four colliders stay equally long";
        }
        // The loop above has already inserted the four parts, so this catches events from any
        // other collider; the enter and exit checks are what catch a missing part.
        EXPECT_EQ(f.counts.size(), 4u);
    }
}

// Here the zone moves and the body does not, so an overlap must be found although the body is
// asleep and nothing wakes it by moving.
TEST(BulletTriggers, AFixedZoneMovedOverAndOffASleepingBodyReportsItEnterAndLeave) {
    TriggerFixture f;
    BodyDesc desc;
    desc.type = BodyType::Dynamic;
    desc.massKg = 1000;
    desc.pose.position = {0, 0, -20};
    desc.allowSleep = true;
    f.body = f.world.createBody(desc);
    for (int i = 0; i < 4; ++i) {
        // Boxes sit at z offsets -3, -1, 1 and 3, so the row spans 7 m and fits inside the 8 m
        // zone once that is centred on the body.
        f.parts[i] = f.world.createCollider(f.body, box({0.5f, 0.5f, 0.5f}, {0, 0, 2.0f * i - 3.0f}, 10 + i));
    }
    for (int i = 0; i < 150; ++i) { // 3 s at rest: the body falls asleep
        f.stepAndCount();
    }
    EXPECT_TRUE(f.counts.empty());
    f.world.setColliderLocalPose(f.trigger, {{0, 0, -20}, glm::quat(1, 0, 0, 0)});
    for (int i = 0; i < 10; ++i) {
        f.stepAndCount();
    }
    f.world.setColliderLocalPose(f.trigger, {{0, 0, 0}, glm::quat(1, 0, 0, 0)});
    f.stepAndCount();
    // The first step after the move reports Exit. This second one must stay silent: a repeated
    // Exit would fail the check in stepAndCount and raise the exit count to 2.
    f.stepAndCount();
    ASSERT_EQ(f.counts.size(), 4u);
    for (ColliderId part : f.parts) {
        const Counts& n = f.counts[part.value];
        EXPECT_EQ(n.enter, 1);
        EXPECT_EQ(n.stay, 9) << "reported at every step while the zone stood over it";
        EXPECT_EQ(n.exit, 1);
    }
}

TEST(BulletTriggers, WhatRestsInsideAZoneIsReportedEveryStepUntilItLeaves) {
    // A crate that settles on the ground and falls asleep inside a fixed zone, and a kinematic
    // body standing in it: both stay reported in every step (zones of static bodies sleep too, so
    // neither side of the pair is awake), and leave it when moved out.
    struct Case {
        const char* name;
        BodyType type;
    };
    for (const Case& c :
         {Case{"asleep", BodyType::Dynamic}, Case{"kinematic, standing", BodyType::Kinematic}}) {
        SCOPED_TRACE(c.name);
        TriggerFixture f;
        f.world.setGravity({0, -9.81f, 0});
        // The top of the ground is at -2.5 + 0.5 = -2, level with the bottom of the zone. The
        // crate starts with its underside at -1.95, so it drops 5 cm and is inside from the first
        // step.
        f.world.createCollider({}, box({20, 0.5f, 20}, {0, -2.5f, 0}));
        BodyDesc desc;
        desc.type = c.type;
        desc.pose.position = {0, -1.45f, 0};
        f.body = f.world.createBody(desc);
        const ColliderId crate = f.world.createCollider(f.body, box({0.5f, 0.5f, 0.5f}, {}, 11));
        for (int i = 0; i < 250; ++i) { // 5 s
            f.stepAndCount();
        }
        if (c.type == BodyType::Dynamic) {
            // A sleeping body is expected to be missing from the moved list, which is how the test
            // confirms that the crate really slept while its Stay events went on.
            const auto& moved = f.world.movedBodies();
            EXPECT_EQ(std::count(moved.begin(), moved.end(), f.body), 0) << "asleep";
        }
        EXPECT_EQ(f.counts[crate.value].enter, 1);
        // 250 steps less the one that reported Enter; a single step without an event would break
        // the sum.
        EXPECT_EQ(f.counts[crate.value].stay, 249);
        // At x = 10 the crate is clear of the zone, which ends at x = 3, but still above the 40 m
        // wide ground.
        f.world.setBodyTransform(f.body, {{10, -1.45f, 0}, glm::quat(1, 0, 0, 0)});
        f.stepAndCount();
        EXPECT_EQ(f.counts[crate.value].exit, 1);
    }
}

// Each case starts with four boxes inside the zone, removes one side of the pairs, and expects
// Exit in the next step and not again. Destroyed objects must still yield an Exit carrying their
// ids.
TEST(BulletTriggers, DisabledOrDestroyedSideReportsExitOnce) {
    enum class Action { DisableCollider, DestroyCollider, DestroyBody, DisableTrigger, DestroyTrigger };
    struct Case {
        const char* name;
        Action action;
        int exits; // colliders that leave
    };
    const Case cases[] = {
        {"disable one collider", Action::DisableCollider, 1},
        {"destroy one collider", Action::DestroyCollider, 1},
        {"destroy the body", Action::DestroyBody, 4},
        {"disable the trigger", Action::DisableTrigger, 4},
        {"destroy the trigger", Action::DestroyTrigger, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerFixture f;
        f.makeBody(BodyType::Dynamic, {0, 0, 0});
        f.stepAndCount();
        // The first step gives four Enters and the second four Stays, so each pair is established
        // before the action.
        f.stepAndCount();
        ASSERT_EQ(f.world.triggerEvents().size(), 4u);
        switch (c.action) {
        case Action::DisableCollider:
            f.world.setColliderEnabled(f.parts[1], false);
            break;
        case Action::DestroyCollider:
            f.world.destroyCollider(f.parts[1]);
            break;
        case Action::DestroyBody:
            f.world.destroyBody(f.body);
            break;
        case Action::DisableTrigger:
            f.world.setColliderEnabled(f.trigger, false);
            break;
        case Action::DestroyTrigger:
            f.world.destroyCollider(f.trigger);
            break;
        }
        f.stepAndCount();
        int exits = 0;
        for (const TriggerEvent& e : f.world.triggerEvents()) {
            if (e.phase == TriggerPhase::Exit) {
                ++exits;
                // Relies on the four colliders having consecutive ids, as they were created in a
                // row: parts[1] is one above parts[0], so its user id must be 11.
                EXPECT_EQ(e.otherUserId, 10 + (e.other.value - f.parts[0].value)) << "user id survives";
            } else {
                EXPECT_EQ(e.phase, TriggerPhase::Stay);
            }
        }
        EXPECT_EQ(exits, c.exits);
        f.stepAndCount();
        for (const TriggerEvent& e : f.world.triggerEvents()) {
            EXPECT_EQ(e.phase, TriggerPhase::Stay) << "exit is reported once";
        }
        if (c.action == Action::DisableCollider) {
            f.world.setColliderEnabled(f.parts[1], true);
            f.stepAndCount();
            // The earlier Exit evened the counts at one each, so a new Enter passes the fixture's
            // check and brings the total to 2.
            EXPECT_EQ(f.counts[f.parts[1].value].enter, 2) << "re-enabled collider enters again";
        }
    }
}

TEST(BulletTriggers, TriggersIgnoreTriggersAndFixedTriggersIgnoreStatics) {
    TriggerFixture f;
    f.world.createCollider({}, box({1, 1, 1}, {0, 0, 0}, 200, true)); // trigger inside trigger
    f.world.createCollider({}, box({1, 1, 1}, {1, 0, 0}, 201));       // static solid inside trigger
    f.world.step();
    f.world.step();
    EXPECT_TRUE(f.world.triggerEvents().empty());

    // A trigger carried by a kinematic body does see static colliders.
    BodyDesc desc;
    desc.type = BodyType::Kinematic;
    BodyId carrier = f.world.createBody(desc);
    ColliderId zone = f.world.createCollider(carrier, box({1, 1, 1}, {0, 0, 0}, 300, true));
    f.world.step();
    // The carried zone overlaps two fixed triggers and the static solid, yet one event is
    // expected: triggers do not see each other, and the fixed ones still ignore the static box.
    ASSERT_EQ(f.world.triggerEvents().size(), 1u);
    EXPECT_EQ(f.world.triggerEvents()[0].trigger, zone);
    EXPECT_EQ(f.world.triggerEvents()[0].otherUserId, 201u);
}

TEST(BulletTriggers, AZoneDoesNotSeeItsOwnBodyButSeesAnother) {
    // A traffic vehicle: a kinematic body with a solid box and a trigger zone that overlaps it.
    QuietConsole quietConsole;
    BulletPhysicsWorld world;
    BodyDesc desc;
    desc.type = BodyType::Kinematic;
    const BodyId car = world.createBody(desc);
    world.createCollider(car, box({1, 0.7f, 2.2f}, {0, 0.7f, 0}, 1));
    // The zone covers z from 1 to 7 and the car's own box ends at 2.2, so they overlap by 1.2 m
    // and silence here comes from the shared body, not from distance.
    const ColliderId zone = world.createCollider(car, box({1, 0.7f, 3}, {0, 0.9f, 4}, 2, true));
    world.step();
    world.step();
    EXPECT_TRUE(world.triggerEvents().empty()) << "the zone reported its own vehicle";

    // Another kinematic vehicle standing in front is seen, with its collider's id.
    desc.pose.position = {0, 0, 5};
    // The description still says kinematic. The new box spans z from 2.8 to 7.2, inside the zone's
    // reach but clear of the first car's box.
    const BodyId other = world.createBody(desc);
    const ColliderId otherBox = world.createCollider(other, box({1, 0.7f, 2.2f}, {0, 0.7f, 0}, 3));
    world.step();
    ASSERT_EQ(world.triggerEvents().size(), 1u);
    EXPECT_EQ(world.triggerEvents()[0].phase, TriggerPhase::Enter);
    EXPECT_EQ(world.triggerEvents()[0].trigger, zone);
    EXPECT_EQ(world.triggerEvents()[0].other, otherBox);
}

TEST(BulletBodies, KinematicBodyStaysPutUnderForceGravityAndContacts) {
    QuietConsole quiet;
    BulletPhysicsWorld world;
    BodyDesc desc;
    desc.massKg = 50;
    desc.pose.position = {0, 5, 0};
    BodyId frozen = world.createBody(desc);
    world.createCollider(frozen, box({1, 0.5f, 1}));
    world.setKinematic(frozen, true);
    desc.massKg = 5000;
    desc.pose.position = {0, 7, 0};
    BodyId heavy = world.createBody(desc);
    world.createCollider(heavy, box({0.5f, 0.5f, 0.5f}));
    world.setLinearVelocity(heavy, {0, -10, 0});

    for (int i = 0; i < 100; ++i) {
        world.addForce(frozen, {1e6f, 0, 0});
        // Force and velocity are applied anew before every step, so the body has to ignore them
        // each time, not just once after the switch to kinematic.
        world.setLinearVelocity(frozen, {3, 0, 0});
        world.step();
    }
    EXPECT_NEAR(glm::length(world.bodyTransform(frozen).position - glm::vec3(0, 5, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(world.linearVelocity(frozen)), 0.0f, 1e-4f);
    // The top of the frozen box is at 5.5 and the heavy box is 0.5 m from centre to face, so it
    // settles at 6.0.
    EXPECT_NEAR(world.bodyTransform(heavy).position.y, 6.0f, 0.05f) << "the heavy box rests on it";

    world.setKinematic(frozen, false);
    EXPECT_FALSE(world.isKinematic(frozen));
    for (int i = 0; i < 25; ++i) {
        world.step();
    }
    // Half a second of fall is about 1.2 m, which takes the box from 5 to roughly 3.8.
    EXPECT_LT(world.bodyTransform(frozen).position.y, 4.0f) << "dynamic again: it falls";
}

TEST(BulletBodies, DynamicBodyFallsAndInterpolatesBetweenSteps) {
    BulletPhysicsWorld world;
    BodyDesc desc;
    desc.pose.position = {0, 10, 0};
    BodyId body = world.createBody(desc);
    world.createCollider(body, box({0.5f, 0.5f, 0.5f}));
    for (int i = 0; i < 50; ++i) {
        world.step();
    }
    // One second of free fall: about 4.9 m.
    float y = world.bodyTransform(body).position.y;
    // The tolerance leaves room for stepwise integration: updating velocity before position in
    // 0.02 s steps gives a drop of about 5.0 m instead of the exact 4.9 m.
    EXPECT_NEAR(y, 10.0f - 4.9f, 0.15f);
    float previous = world.interpolatedTransform(body, 0.0f).position.y;
    EXPECT_GT(previous, y);
    // Factor 0 is the pose before the last step and 1 the pose after it, so 0.5 must give their
    // midpoint.
    EXPECT_NEAR(world.interpolatedTransform(body, 0.5f).position.y, 0.5f * (previous + y), 1e-4f);
    EXPECT_FLOAT_EQ(world.interpolatedTransform(body, 1.0f).position.y, y);
}

TEST(BulletRaycast, ReportsTheCompoundChildAndSkipsTriggersAndIgnoredBody) {
    BulletPhysicsWorld world;
    BodyDesc desc;
    desc.type = BodyType::Kinematic;
    desc.pose.position = {0, 0, 10};
    BodyId body = world.createBody(desc);
    world.createCollider(body, box({0.5f, 0.5f, 0.5f}, {-3, 0, 0}, 1));
    ColliderId right = world.createCollider(body, box({0.5f, 0.5f, 0.5f}, {3, 0, 0}, 2));
    ColliderId zone = world.createCollider({}, box({1, 1, 1}, {3, 0, 5}, 3, true));
    ColliderId wall = world.createCollider({}, box({5, 5, 0.5f}, {0, 0, 20}, 4));

    // No step has run yet, so rays must find colliders straight after creation. This ray crosses
    // the zone at z = 4 to 6, the right box from 9.5 and the wall from 19.5, and the options
    // decide which one is reported.
    auto hit = world.raycast({3, 0, 0}, {3, 0, 30});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, right);
    EXPECT_EQ(hit->body, body);
    EXPECT_EQ(hit->colliderUserId, 2u);
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);

    hit = world.raycast({3, 0, 0}, {3, 0, 30}, {.hitTriggers = true, .ignoreBody = {}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, zone);

    hit = world.raycast({3, 0, 0}, {3, 0, 30}, {.hitTriggers = false, .ignoreBody = body});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, wall);
    // The wall was created without a body, so a hit on it carries a null body id.
    EXPECT_TRUE(hit->body.isNull());

    // Ends at z = 8, past the zone but short of the box at 9.5; triggers are skipped by default,
    // so nothing is hit.
    EXPECT_FALSE(world.raycast({3, 0, 0}, {3, 0, 8}));
}

TEST(BulletColliders, BadInputIsRefusedWithoutCrashing) {
    QuietConsole quiet;
    BulletPhysicsWorld world;
    BodyDesc desc;
    BodyId dynamicBody = world.createBody(desc);
    ColliderDesc mesh;
    mesh.shape = ColliderShape::Mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    EXPECT_TRUE(world.createCollider(dynamicBody, mesh).isNull()) << "mesh on a moving body";
    // The same mesh is accepted when fixed, which shows that the refusal above was due to the
    // moving body and not to the mesh data.
    EXPECT_FALSE(world.createCollider({}, mesh).isNull());
    mesh.indices = {0, 1, 7};
    EXPECT_TRUE(world.createCollider({}, mesh).isNull()) << "index out of range";
    mesh.indices = {0, 1};
    EXPECT_TRUE(world.createCollider({}, mesh).isNull()) << "incomplete triangle";
    EXPECT_TRUE(world.createCollider({}, box({0, 1, 1})).isNull());
    EXPECT_TRUE(world.createCollider(BodyId{999}, box({1, 1, 1})).isNull());
    ColliderDesc capsule;
    capsule.shape = ColliderShape::Capsule;
    capsule.radius = -1;
    EXPECT_TRUE(world.createCollider({}, capsule).isNull());

    // Calls on unknown ids do nothing.
    world.destroyBody(BodyId{999});
    world.destroyCollider(ColliderId{999});
    world.setKinematic(BodyId{999}, true);
    // An unknown id yields a pose at the origin, so a caller cannot tell it from a real body
    // standing there.
    EXPECT_EQ(world.bodyTransform(BodyId{999}).position, glm::vec3(0.0f));
    // Stepping once more checks that the refused calls left nothing behind that upsets the
    // simulation.
    world.step();
}

TEST(BulletBodies, MeshGroundCarriesABody) {
    BulletPhysicsWorld world;
    ColliderDesc mesh;
    mesh.shape = ColliderShape::Mesh;
    mesh.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    // Two triangles form a 20 m square, both wound so that their normals point up, towards the
    // falling capsule.
    mesh.indices = {0, 2, 1, 0, 3, 2};
    ASSERT_FALSE(world.createCollider({}, mesh).isNull());
    BodyDesc desc;
    desc.pose.position = {0, 2, 0};
    BodyId body = world.createBody(desc);
    ColliderDesc capsule;
    capsule.shape = ColliderShape::Capsule;
    capsule.radius = 0.3f;
    capsule.height = 1.8f;
    world.createCollider(body, capsule);
    world.setAngularVelocity(body, {0, 0, 0});
    for (int i = 0; i < 150; ++i) {
        world.step();
    }
    // The capsule may topple; either way it rests on the ground, not below it.
    EXPECT_GT(world.bodyTransform(body).position.y, 0.25f);
    EXPECT_LT(world.bodyTransform(body).position.y, 1.0f);
}

// The null world still has to keep what it is given: poses, trigger flags, user ids and which
// colliders belong to a body. Force and stepping must change nothing.
TEST(NullPhysics, KeepsPosesAndReportsNothing) {
    NullPhysicsWorld world;
    BodyDesc desc;
    desc.pose.position = {1, 2, 3};
    BodyId body = world.createBody(desc);
    ColliderId collider = world.createCollider(body, box({1, 1, 1}, {}, 5, true));
    world.createCollider({}, box({5, 5, 5}, {}, 6, true));
    world.addForce(body, {0, 1000, 0});
    world.step();
    EXPECT_EQ(world.bodyTransform(body).position, glm::vec3(1, 2, 3));
    EXPECT_TRUE(world.triggerEvents().empty());
    EXPECT_TRUE(world.isTrigger(collider));
    EXPECT_EQ(world.colliderUserId(collider), 5u);
    world.destroyBody(body);
    // Destroying a body takes its colliders with it, in this world too.
    EXPECT_FALSE(world.hasCollider(collider));
}

/*
 * Runs the physics system inside a complete engine and checks what game code sees of it: trigger
 * reports, rigidbodies, drawn poses, colliders and scene files. The tests build objects, run
 * frames so that steps happen, and compare the objects' transforms and components with the Bullet
 * world and with raycasts. The trigger tests share ZoneScene, whose logs sit on the zone, on the
 * body's root and on each of its four parts. The later tests load JSON and check that unusable
 * shapes are refused at load time.
 */
#include "physics_scene.h"

#include "engine/scene/scene_loader.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <map>

using namespace eng;
using physics_test::PhysicsScene;
using physics_test::TriggerLog;

namespace {

// The order is shared with the corners and the part arrays in ZoneScene, so index 0 is "FrontLeft"
// throughout.
const char* const kParts[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};

// A zone (trigger box 6 x 4 x 8 m at the origin, with a log) and a body whose four 1 m box colliders
// sit two levels below its root (root -> Body -> part), each tagged "Vehicle" and logging too.
// Gravity is off so the body glides along +Z at the speed it is given.
struct ZoneScene : PhysicsScene {
    ZoneScene() {
        world.setGravity(glm::vec3(0.0f));
        zone = object("Zone");
        zoneCollider = box(zone, {6, 4, 8}, true);
        // On the same object as the trigger, so it records what the zone hears; the logs on the
        // body's side record the same overlaps from the other end.
        zoneLog = zone->addComponent<TriggerLog>();

        root = object("Bus", nullptr, {0, 0, -20});
        // The root has no collider of its own. What this log hears comes from the colliders of the
        // body it carries.
        rootLog = root->addComponent<TriggerLog>();
        rb = root->addComponent<Rigidbody>();
        rb->setMass(1000);
        // A parked body without gravity would otherwise lie still long enough to fall asleep, and
        // the tests count reports while it stands there.
        rb->allowSleep = false;
        GameObject* body = object("Body", root);
        // At the origin these 1 m boxes reach to x = 1.5 and z = 2.5, well inside the zone's 3 and
        // 4, so all four overlap it when parked.
        const glm::vec3 corners[] = {{1, 0, 2}, {-1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
        for (int i = 0; i < 4; ++i) {
            parts[i] = object(kParts[i], body, corners[i]);
            parts[i]->setTag("Vehicle");
            partColliders[i] = box(parts[i], {1, 1, 1});
            partLogs[i] = parts[i]->addComponent<TriggerLog>();
        }
    }

    /// Places the body with its colliders inside the zone, at rest, and lets the enters happen.
    void parkInside() {
        root->transform().setPosition({0, 0, 0});
        // Six frames are 0.1 s, or about five steps: one for the enters and some for stays.
        frames(6);
    }

    GameObject* zone = nullptr;
    BoxCollider* zoneCollider = nullptr;
    TriggerLog* zoneLog = nullptr;
    GameObject* root = nullptr;
    TriggerLog* rootLog = nullptr;
    Rigidbody* rb = nullptr;
    GameObject* parts[4] = {};
    BoxCollider* partColliders[4] = {};
    TriggerLog* partLogs[4] = {};
};

/// Checks that the entries form Enter, one Stay per physics tick, Exit (when `closed`).
void expectOneRun(const std::vector<TriggerLog::Entry>& entries, bool closed, const std::string& what) {
    // A failed ASSERT leaves only this helper, not the test that called it; it guards front()
    // against an empty list.
    ASSERT_GE(entries.size(), closed ? 2u : 1u) << what;
    EXPECT_EQ(entries.front().phase, TriggerPhase::Enter) << what;
    for (size_t i = 1; i < entries.size(); ++i) {
        const bool last = closed && i + 1 == entries.size();
        EXPECT_EQ(entries[i].phase, last ? TriggerPhase::Exit : TriggerPhase::Stay) << what << " entry " << i;
        // Consecutive ticks rule out both a skipped step and two reports in one step.
        EXPECT_EQ(entries[i].tick, entries[i - 1].tick + 1) << what << ": one report per step, entry " << i;
    }
}

TEST(PhysicsSystemTriggers, FourChildCollidersDrivingThroughAZoneReportSeparately) {
    // Frames of 1/60 s (at most one step each) and of 0.1 s (five steps each): one report per step.
    for (const double frameSeconds : {1.0 / 60.0, 0.1}) {
        SCOPED_TRACE(frameSeconds);
        ZoneScene s;
        s.rb->setVelocity({0, 0, 10});
        for (double t = 0; t < 4.5; t += frameSeconds) { // 45 m: from z = -20 through the zone to z = 25
            s.engine.runFrame(frameSeconds);
        }
        ASSERT_GT(s.root->transform().position().z, 15.0f) << "the body glides through";

        for (const char* part : kParts) {
            const auto entries = s.zoneLog->about(part);
            expectOneRun(entries, true, std::string("zone about ") + part);
            for (const auto& e : entries) {
                EXPECT_EQ(e.tag, "Vehicle");
            }
            // 1 m box and 8 m zone at 10 m/s: about 0.9 s of overlap, 45 steps.
            EXPECT_NEAR(s.zoneLog->count(TriggerPhase::Stay, part), 44, 3) << part;
        }
        size_t aboutParts = 0;
        for (const char* part : kParts) {
            aboutParts += s.zoneLog->about(part).size();
        }
        // If the zone also reported the root or the object between, the total would exceed the sum
        // over the four names.
        EXPECT_EQ(s.zoneLog->entries.size(), aboutParts) << "only the four parts are reported";
        for (int i = 0; i < 4; ++i) {
            expectOneRun(s.partLogs[i]->entries, true, std::string("part ") + kParts[i]);
            EXPECT_EQ(s.partLogs[i]->entries.front().other, "Zone");
        }
        // The body's own object hears about each of its child colliders.
        EXPECT_EQ(s.rootLog->count(TriggerPhase::Enter, "Zone"), 4);
        EXPECT_EQ(s.rootLog->count(TriggerPhase::Exit, "Zone"), 4);
        // With everything outside again, no pair may be left in the system's books.
        EXPECT_EQ(s.physics.overlapCount(), 0u);
    }
}

// One way for a collider to go away while it overlaps. The zone must hear the exit in each case;
// whether the part's own log hears it depends on whether that log is still there and active.
struct RemovalCase {
    const char* name;
    std::function<void(ZoneScene&, GameObject*)> remove;
    bool ownSideTold; // the removed collider's own object still hears its exit
};

TEST(PhysicsSystemTriggers, RemovingAColliderEndsItsOverlapsAtOnce) {
    const RemovalCase cases[] = {
        {"disable the collider",
         [](ZoneScene&, GameObject* part) { part->getComponent<BoxCollider>()->setEnabled(false); }, true},
        {"deactivate its object", [](ZoneScene&, GameObject* part) { part->setActive(false); }, false},
        {"destroy the collider",
         [](ZoneScene& s, GameObject* part) { s.engine.destroy(part->getComponent<BoxCollider>()); }, false},
        {"destroy its object", [](ZoneScene& s, GameObject* part) { s.engine.destroy(part); }, false},
        {"deactivate the intermediate object",
         [](ZoneScene&, GameObject* part) { part->parent()->setActive(false); }, false},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneScene s;
        s.parkInside();
        ASSERT_EQ(s.zoneLog->count(TriggerPhase::Enter), 4);
        // Taken before the removal, as the base for showing that a part that was left alone keeps
        // reporting.
        const int partStaysBefore = s.zoneLog->count(TriggerPhase::Stay, "FrontRight");

        // A Ref tests false once its target is destroyed, so the check below can ask it without
        // touching a dead component.
        const Ref<TriggerLog> ownLog(s.partLogs[0]); // gone with its object in some cases
        c.remove(s, s.parts[0]);
        s.frames(1); // deferred destroys happen at the end of this frame
        EXPECT_EQ(s.zoneLog->count(TriggerPhase::Exit, "FrontLeft"), 1);
        EXPECT_EQ(ownLog ? ownLog->count(TriggerPhase::Exit, "Zone") : 0, c.ownSideTold ? 1 : 0);
        // Set for the one case that takes all four parts out at once, where "FrontRight" cannot go
        // on staying. It goes by the case's name, so renaming that case changes the check.
        const bool partGone = std::string(c.name).find("intermediate") != std::string::npos;
        const int stays = s.zoneLog->count(TriggerPhase::Stay, "FrontLeft");
        s.frames(6);
        EXPECT_EQ(s.zoneLog->count(TriggerPhase::Stay, "FrontLeft"), stays) << "no reports after the exit";
        EXPECT_EQ(s.zoneLog->count(TriggerPhase::Exit, "FrontLeft"), 1) << "exit is reported once";
        if (!partGone) {
            // Seven frames have passed since the base was taken, about 0.117 s, which holds at
            // least five steps.
            EXPECT_GT(s.zoneLog->count(TriggerPhase::Stay, "FrontRight"), partStaysBefore + 4)
                << "the other parts stay";
            EXPECT_EQ(s.zoneLog->count(TriggerPhase::Exit, "FrontRight"), 0);
        }
    }
}

TEST(PhysicsSystemTriggers, DestroyingTheZoneColliderTellsOnlyTheLivingSide) {
    ZoneScene s;
    s.parkInside();
    s.engine.destroy(s.zoneCollider);
    s.frames(1);
    for (int i = 0; i < 4; ++i) {
        // Each part had its own overlap with the zone, so each gets exactly one exit.
        EXPECT_EQ(s.partLogs[i]->count(TriggerPhase::Exit, "Zone"), 1) << kParts[i];
    }
    // The zone's object and its log are still alive here; it is the collider being destroyed that
    // silences this side.
    EXPECT_EQ(s.zoneLog->count(TriggerPhase::Exit), 0) << "the destroyed side is skipped";
    const size_t before = s.zoneLog->entries.size() + s.partLogs[0]->entries.size();
    s.frames(5);
    // Taking both logs together shows that neither side hears anything more about the dead pairs.
    EXPECT_EQ(s.zoneLog->entries.size() + s.partLogs[0]->entries.size(), before);
}

// A zone that switches itself off on the first entry (a checkpoint) sees one entry, not four.
class OneShotZone : public Component {
public:
    int entered = 0;
    void onTriggerEnter(Collider&) override {
        ++entered;
        // Switches the object off from inside the hook, while the system still has other pairs of
        // the same step to report.
        gameObject().setActive(false);
    }
    static void describe(TypeBuilder<OneShotZone>& t) { t.name("OneShotZone"); }
};

TEST(PhysicsSystemTriggers, AZoneDeactivatedByItsFirstEntryHearsNoMore) {
    ZoneScene s;
    auto* once = s.zone->addComponent<OneShotZone>();
    s.parkInside();
    // All four parts arrive in one step, so without a fresh check before each report this would be
    // 4.
    EXPECT_EQ(once->entered, 1);
    EXPECT_EQ(s.zoneLog->count(TriggerPhase::Enter), 1) << "later pairs of the same step are dropped";
    // The parts never left, so switching the zone on must find them again as new overlaps; the
    // hook then switches it off once more.
    s.zone->setActive(true);
    s.frames(2);
    EXPECT_EQ(once->entered, 2) << "back on, it is entered again";
}

TEST(PhysicsSystemTriggers, AZoneWhoseHookThrowsIsDisabledAndTheOthersStillHear) {
    // Is never added to the registry: attaching a component from code works without that.
    struct ThrowingZone : Component {
        void onTriggerEnter(Collider&) override { throw std::runtime_error("zone broke"); }
    };
    ZoneScene s;
    auto* broken = s.zone->addComponent<ThrowingZone>();
    std::vector<std::string> errors;
    // Collects errors alone, so warnings or information from the same frames do not disturb the
    // count.
    int id = Log::addListener([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) {
            errors.emplace_back(text);
        }
    });
    // The exception must end inside the system; otherwise one faulty hook would stop the frame for
    // everyone.
    EXPECT_NO_THROW(s.parkInside());
    // Has to happen before `errors` goes out of scope, because the listener holds a reference to
    // it.
    Log::removeListener(id);
    // The component is switched off, not its object, which is why the log beside it keeps hearing.
    EXPECT_FALSE(broken->enabled());
    ASSERT_EQ(errors.size(), 1u) << "once: it is disabled after the first throw";
    EXPECT_NE(errors[0].find("onTriggerEnter on 'Zone' threw: zone broke"), std::string::npos) << errors[0];
    EXPECT_EQ(s.zoneLog->count(TriggerPhase::Enter), 4) << "the zone's other component heard every part";
}

TEST(PhysicsSystemTriggers, ReEnablingAColliderEntersAgain) {
    ZoneScene s;
    s.parkInside();
    s.partColliders[1]->setEnabled(false);
    // Two frames hold at least one step, so the absence is seen by the world before the collider
    // comes back.
    s.frames(2);
    s.partColliders[1]->setEnabled(true);
    s.frames(2);
    // Parked inside all along, so the second Enter comes from enabling alone and not from any
    // movement.
    EXPECT_EQ(s.zoneLog->count(TriggerPhase::Enter, "FrontRight"), 2);
    EXPECT_EQ(s.zoneLog->count(TriggerPhase::Exit, "FrontRight"), 1);
}

// --- bodies --------------------------------------------------------------------------------------

TEST(PhysicsSystemBodies, KinematicBodyStaysPutUnderForceAndGravity) {
    PhysicsScene s;
    GameObject* o = s.object("Frozen", nullptr, {0, 5, 0});
    s.box(o, {1, 1, 1});
    auto* rb = o->addComponent<Rigidbody>();
    rb->setKinematic(true);
    for (int i = 0; i < 60; ++i) {
        // Pushed upwards as well as sideways, so a body that took the force would leave its place
        // at once.
        rb->addForce({5000, 5000, 0});
        s.frames(1);
    }
    // Compared exactly: a body that is not simulated must not gather even rounding errors.
    EXPECT_EQ(o->transform().position(), glm::vec3(0, 5, 0));
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));

    rb->setKinematic(false);
    // Half a second of free fall is about 1.2 m, so y ends near 3.8. Had the earlier pushes been
    // stored up, they would throw it upwards instead.
    s.seconds(0.5);
    EXPECT_LT(o->transform().position().y, 4.0f) << "dynamic again, it falls";
}

TEST(PhysicsSystemBodies, KinematicBodyMovedByCodePushesDynamicBodies) {
    PhysicsScene s;
    s.world.setGravity(glm::vec3(0.0f));
    GameObject* pusher = s.object("Pusher", nullptr, {-3, 0, 0});
    s.box(pusher, {1, 1, 1});
    pusher->addComponent<Rigidbody>()->setKinematic(true);
    GameObject* crate = s.object("Crate", nullptr, {0, 0, 0});
    s.box(crate, {1, 1, 1});
    crate->addComponent<Rigidbody>()->allowSleep = false;
    for (int i = 0; i < 120; ++i) {
        // 120 frames of 0.05 m carry the pusher from x = -3 to x = 3, through the place where the
        // crate stands.
        pusher->transform().translate({0.05f, 0, 0}, Space::World); // 3 m/s
        s.frames(1);
    }
    // The tolerance is just over one frame's 0.05 m, since the last frame may not have had a step
    // to push the move.
    EXPECT_NEAR(s.world.bodyTransform(pusher->getComponent<Rigidbody>()->bodyId()).position.x,
                pusher->transform().position().x, 0.06f);
    EXPECT_GT(crate->transform().position().x, 1.5f) << "the crate was pushed along";
}

TEST(PhysicsSystemBodies, AKinematicBodyJumpingFarIsTeleportedNotSweptThroughWhatIsBetween) {
    // A traffic vehicle put down from far below the town right beside a crate: the crate stays put.
    PhysicsScene s;
    s.world.setGravity(glm::vec3(0.0f));
    GameObject* car = s.object("Car", nullptr, {0, -100, 0});
    s.box(car, {2, 1, 4});
    car->addComponent<Rigidbody>()->setKinematic(true);
    // The car's end face is at z = 2 and the crate's near face at 2.05. A gap of 5 cm means the
    // car fits beside it, yet any sweep or shove would show.
    GameObject* crate = s.object("Crate", nullptr, {0, 0, 2.55f});
    s.box(crate, {1, 1, 1});
    crate->addComponent<Rigidbody>()->allowSleep = false;
    s.frames(3);
    // Taken as motion, 100 m in one 0.02 s step would be 5000 m/s. The 1 m barrier move in the
    // sync tests is still a kinematic move, so the distance decides.
    car->transform().setPosition({0, 0, 0});
    s.frames(30);
    EXPECT_NEAR(s.world.bodyTransform(car->getComponent<Rigidbody>()->bodyId()).position.y, 0.0f, 1e-3f);
    EXPECT_LT(glm::distance(crate->transform().position(), glm::vec3(0, 0, 2.55f)), 0.1f)
        << "the crate was hit by a body sweeping up 100 m";
}

TEST(PhysicsSystemBodies, DynamicBodyFallsAndTeleportsWhenMovedByCode) {
    PhysicsScene s;
    GameObject* ground = s.object("Ground", nullptr, {0, -1, 0});
    s.box(ground, {100, 2, 100});
    GameObject* o = s.object("Crate", nullptr, {0, 3, 0});
    s.box(o, {1, 1, 1});
    auto* rb = o->addComponent<Rigidbody>();
    s.seconds(2);
    // The ground's top is at y = 0, so a 1 m crate comes to rest with its centre at 0.5.
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.05f) << "rests on the ground";

    o->transform().setPosition({10, 0.5f, 10});
    s.frames(3); // at least one step
    EXPECT_NEAR(o->transform().position().x, 10.0f, 1e-3f);
    EXPECT_NEAR(s.world.bodyTransform(rb->bodyId()).position.z, 10.0f, 1e-3f);
    // Read as motion, a jump of 14 m within one step would come out at some 700 m/s.
    EXPECT_LT(glm::length(rb->velocity()), 0.5f) << "a teleport gives no velocity";
}

TEST(PhysicsSystemBodies, GravityCanBeSwitchedOffPerBody) {
    PhysicsScene s;
    GameObject* o = s.object("Balloon", nullptr, {0, 5, 0});
    s.box(o, {1, 1, 1});
    auto* rb = o->addComponent<Rigidbody>();
    // A plain field and not a setter, so the system has to notice its value by itself.
    rb->useGravity = false;
    // Long enough for a motionless body to fall asleep if nothing prevented it. A sleeping one
    // would go on hanging there after the field changes back.
    s.seconds(3);
    EXPECT_NEAR(o->transform().position().y, 5.0f, 0.01f) << "held up, and kept awake for it";
    rb->useGravity = true;
    s.seconds(0.5);
    EXPECT_LT(o->transform().position().y, 4.0f) << "falls once its gravity is back";
}

TEST(PhysicsSystemBodies, CollidersFollowTheBodyThatAppearsAboveThem) {
    PhysicsScene s;
    GameObject* root = s.object("Root", nullptr, {0, 10, 0});
    GameObject* mid = s.object("Mid", root);
    GameObject* part = s.object("Part", mid, {0, 0, 2});
    BoxCollider* c = s.box(part, {1, 1, 1});
    // Nothing above the part carries a body yet, so its collider is bound as a static one.
    s.frames(1);
    EXPECT_TRUE(s.world.colliderBody(c->colliderId()).isNull()) << "static without a body";

    auto* rb = root->addComponent<Rigidbody>();
    // No frame runs in between: adding the body rebinds the colliders below it at once, even two
    // levels down.
    EXPECT_EQ(c->attachedRigidbody(), rb);
    EXPECT_EQ(s.world.colliderBody(c->colliderId()), rb->bodyId());
    s.seconds(0.5);
    EXPECT_LT(part->transform().position().y, 9.0f) << "the child collider falls with its body";

    // Disabling the body likewise gives its colliders back to the static world without waiting for
    // a step. The id is asked for again because a rebind may change it.
    rb->setEnabled(false);
    EXPECT_TRUE(s.world.colliderBody(c->colliderId()).isNull()) << "static again";
}

TEST(PhysicsSystemBodies, ReParentedCollidersChangeBodies) {
    ZoneScene s;
    GameObject* passenger = s.object("Passenger", nullptr, {0, 0, -20});
    auto* capsule = passenger->addComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    s.frames(2);
    // A precondition for the rest: the capsule starts without a body, so any body found later came
    // from the change of parent.
    ASSERT_TRUE(s.world.colliderBody(capsule->colliderId()).isNull());

    // Gets on: rides along with the body from now on.
    passenger->transform().setParent(&s.parts[0]->transform());
    s.rb->setVelocity({0, 0, 5});
    s.frames(6);
    // The part it hangs on has no body of its own; the capsule finds the one on the root two
    // levels further up.
    EXPECT_EQ(s.world.colliderBody(capsule->colliderId()), s.rb->bodyId());

    // Gets off: a static collider again, left behind.
    passenger->transform().setParent(nullptr);
    s.frames(6);
    EXPECT_TRUE(s.world.colliderBody(capsule->colliderId()).isNull());
    const glm::vec3 at = passenger->transform().position();
    // The ray follows the object's present position, so it misses if the collider stayed on the
    // bus or at the old place.
    auto hit = s.physics.raycast(at + glm::vec3(0, 5, 0), at - glm::vec3(0, 5, 0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, capsule) << "the world's collider stands where the object is";
}

TEST(PhysicsSystemBodies, ComponentsMadeBeforeTheSystemJoinAtTheFirstStep) {
    physics_test::PhysicsScene s;
    // Takes the system away first, so the components below are created with nobody to bind them.
    s.engine.removeSystem(&s.physics);
    GameObject* o = s.object("Early", nullptr, {0, 5, 0});
    s.box(o, {1, 1, 1});
    auto* rb = o->addComponent<Rigidbody>();
    // Without a system there is no body; code that runs this early must expect a null id.
    EXPECT_TRUE(rb->bodyId().isNull());
    s.engine.addSystem(&s.physics);
    s.seconds(0.5);
    EXPECT_FALSE(rb->bodyId().isNull());
    // Merely having an id would not show that the body takes part in the simulation; falling does.
    EXPECT_LT(o->transform().position().y, 4.5f);
}

TEST(PhysicsSystemBodies, RenderMatrixInterpolatesBetweenSteps) {
    PhysicsScene s;
    GameObject* o = s.object("Faller", nullptr, {0, 10, 0});
    s.box(o, {1, 1, 1});
    o->addComponent<Rigidbody>();
    GameObject* child = s.object("Lamp", o, {0, 1, 0});
    // Ten whole steps with no remainder, so the next frame alone sets the alpha.
    s.engine.runFrame(0.2); // ten steps: falling fast
    // Alpha 0 gives the pose before the last step, the older of the two that drawing blends.
    const PhysicsPose before = s.world.interpolatedTransform(o->getComponent<Rigidbody>()->bodyId(), 0.0f);
    s.engine.runFrame(0.01); // half a step: no new step, alpha 0.5
    ASSERT_NEAR(s.engine.time().physicsAlpha(), 0.5, 1e-6);
    // The transform holds the newest step's pose and is not interpolated.
    const float simulated = o->transform().position().y;
    const glm::mat4 drawn = s.physics.renderMatrix(*child);
    // The lamp sits 1 m above a body that falls without turning, so taking 1 off gives the body's
    // drawn height: halfway between the two poses at alpha 0.5.
    EXPECT_NEAR(drawn[3].y - 1.0f, (before.position.y + simulated) * 0.5f, 1e-3f);
    EXPECT_GT(drawn[3].y - 1.0f, simulated) << "drawn half a step behind the simulation";
    // With no body above it, an object is drawn exactly where its transform is.
    EXPECT_EQ(s.physics.renderMatrix(*s.object("Still", nullptr, {3, 0, 0}))[3], glm::vec4(3, 0, 0, 1));

    // Moved by code between steps, it is drawn where it was put, not where the world last had it.
    o->transform().setPosition({20, 10, 0});
    // The parent's new place plus the lamp's 1 m, compared exactly: no trace of the old poses may
    // be blended in.
    EXPECT_EQ(s.physics.renderMatrix(*child)[3], glm::vec4(20, 11, 0, 1));
    // Empty means there is no pose to blend, and the caller has to use the transform as it stands.
    EXPECT_FALSE(s.physics.interpolatedPose(*o).has_value());
}

/// Where `object` is drawn by the poses the system hands to a renderer: its nearest visited
/// ancestor (or itself) moves it by that ancestor's drawn pose against its transform.
glm::mat4 drawnByPoseSource(const PhysicsSystem& physics, const GameObject& object, float alpha) {
    std::map<const GameObject*, glm::mat4> corrections;
    physics.forEachRenderPose(alpha, [&](const GameObject& o, const glm::vec3& p, const glm::quat& q) {
        const glm::mat4 drawn = glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q);
        // Built from position and rotation without scale, because the poses handed out have none;
        // the object's scale still arrives through localToWorld().
        const glm::mat4 now = glm::translate(glm::mat4(1.0f), o.transform().position()) *
                              glm::mat4_cast(o.transform().rotation());
        // Takes a point from where the body's transform has it to where the body is drawn. It
        // works in world space, so it fits anything below the body.
        corrections[&o] = drawn * glm::inverse(now);
    });
    // Starts at the object itself and stops at the first match. Corrections are not chained: the
    // nearest body's drawn pose already says where its subtree goes.
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (auto it = corrections.find(o); it != corrections.end()) {
            return it->second * object.transform().localToWorld();
        }
    }
    return object.transform().localToWorld();
}

TEST(PhysicsSystemBodies, ThePosesHandedToTheRendererMatchRenderMatrix) {
    PhysicsScene s;
    GameObject* o = s.object("Faller", nullptr, {0, 10, 0});
    s.box(o, {1, 1, 1});
    o->addComponent<Rigidbody>();
    GameObject* lamp = s.object("Lamp", o, {0, 1, 0});
    // Gives "Hook" two bodies above it, so using the farther one would show as a mismatch.
    GameObject* crane = s.object("Crane", o, {2, 0, 0}); // a body of its own under the faller
    crane->addComponent<Rigidbody>()->setKinematic(true);
    GameObject* hook = s.object("Hook", crane, {0, -1, 0});
    GameObject* still = s.object("Still", nullptr, {3, 0, 0});
    s.engine.runFrame(0.2);
    s.engine.runFrame(0.01); // half a step after the last one
    const auto alpha = static_cast<float>(s.engine.time().physicsAlpha());
    ASSERT_NEAR(alpha, 0.5f, 1e-6f);
    // Checks all 16 matrix entries for a body, its child, a nested body, that body's child and an
    // object without a body.
    auto expectSame = [&](const char* when) {
        for (const GameObject* g : {o, lamp, crane, hook, still}) {
            const glm::mat4 a = drawnByPoseSource(s.physics, *g, alpha), b = s.physics.renderMatrix(*g);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << g->name() << " " << when;
                }
            }
        }
    };
    expectSame("between steps");
    // Guards against both sides agreeing just because neither interpolates: while falling, the
    // drawn lamp has to be above the simulated one.
    EXPECT_GT(drawnByPoseSource(s.physics, *lamp, alpha)[3].y, lamp->transform().position().y)
        << "drawn half a step behind the simulation";
    o->transform().setPosition({20, 10, 0});
    expectSame("after a move by code");
    // Looked up by the interface, so a renderer needs no knowledge of the physics system's own
    // type.
    EXPECT_EQ(s.engine.findSystem<RenderPoseSource>(), &s.physics) << "a renderer finds it among the systems";
}

TEST(PhysicsSystemColliders, BadShapesAreRefusedWithAnError) {
    PhysicsScene s;
    std::vector<std::string> errors;
    int id = Log::addListener([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) {
            errors.emplace_back(text);
        }
    });
    // No height: the size is 0 along y.
    BoxCollider* flat = s.box(s.object("Flat"), {1, 0, 1});
    auto* mesh = s.object("Mesh")->addComponent<MeshCollider>();
    mesh->mesh = "teapot";
    auto* ok = s.object("Ground")->addComponent<MeshCollider>();
    ok->mesh = "plane";
    ok->meshSize = {50, 1, 50};
    // Adds a box 2 m high on top of the plane, its centre at y = 1 and its top at y = 2, so one
    // component combines a mesh with boxes.
    ok->boxCenters = {{0, 1, 0}};
    ok->boxSizes = {{2, 2, 2}};
    s.frames(2);
    Log::removeListener(id);
    // A refused shape leaves its component without a collider; a null id is how game code can
    // tell.
    EXPECT_TRUE(flat->colliderId().isNull());
    EXPECT_TRUE(mesh->colliderId().isNull());
    EXPECT_FALSE(ok->colliderId().isNull());
    EXPECT_EQ(errors.size(), 2u) << "one error each, not one per step";
    // The refused shapes sit at the origin as well, so this ray would meet them if anything of
    // them had reached the world.
    auto hit = s.physics.raycast({0, 10, 0}, {0, -10, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, ok);
    EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f) << "the box on the plane is hit first";
}

} // namespace

namespace {

TEST(PhysicsSystemColliders, MeshColliderTakesTheRenderersNamedMeshes) {
    PhysicsScene s;
    auto* shell = s.object("Showroom bus")->addComponent<MeshCollider>();
    shell->mesh = "bus_body";
    s.frames(2);
    ASSERT_FALSE(shell->colliderId().isNull());
    auto hit = s.physics.raycast({0, 10, 0}, {0, -10, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, shell);
    // Coming from above, the first thing met is the top of the shell; a hit lower down would mean
    // that the roof is missing from the mesh.
    EXPECT_GT(hit->point.y, 2.5f) << "the roof of a 3.2 m bus";
}

} // namespace

namespace {

TEST(PhysicsSystemScenes, SceneFilesSetBodiesAndColliders) {
    PhysicsScene s;
    const Json doc = Json::parse(R"({"format": 1, "objects": [
      {"name": "Zone", "position": [0, 0, 10],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4], "center": [0, 2, 0]},
                      {"type": "TriggerLog"}]},
      {"name": "Lift", "position": [0, 3, 0],
       "components": [{"type": "Rigidbody", "mass": 250, "isKinematic": true, "useGravity": false}],
       "children": [{"name": "Arm", "children": [{"name": "Cab", "position": [0, 0, 2],
                     "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 2}]}]}]},
      {"name": "Kerb", "components": [{"type": "MeshCollider", "boxCenters": [[5, 0.1, 0]],
                                       "boxSizes": [[1, 0.2, 30]]}]}
    ]})");
    SceneLoader loader(s.engine);
    LoadError error;
    auto roots = loader.loadScene(doc, "physics.json", &error);
    ASSERT_TRUE(roots) << error.text();
    // Loading creates the components; the checks on the world below come after steps have run.
    s.frames(2);

    auto* lift = s.engine.find("Lift")->getComponent<Rigidbody>();
    ASSERT_FALSE(lift->bodyId().isNull());
    EXPECT_TRUE(s.world.isKinematic(lift->bodyId()));
    // Read from the world rather than from the component, so the file's value has made the whole
    // way.
    EXPECT_FLOAT_EQ(s.world.mass(lift->bodyId()), 250.0f);
    auto* cab = s.engine.find("Lift/Arm/Cab")->getComponent<CapsuleCollider>();
    EXPECT_EQ(s.world.colliderBody(cab->colliderId()), lift->bodyId()) << "two levels below its body";
    auto* zone = s.engine.find("Zone")->getComponent<BoxCollider>();
    EXPECT_TRUE(s.world.isTrigger(zone->colliderId()));

    // The kinematic lift carried into the zone by code: its cab enters the zone (raised by center).
    s.engine.find("Lift")->transform().setPosition({0, 1, 8});
    s.frames(3);
    auto* log = s.engine.find("Zone")->getComponent<TriggerLog>();
    EXPECT_EQ(log->count(TriggerPhase::Enter, "Cab"), 1);

    auto hit = s.physics.raycast({5, 5, 0}, {5, -5, 0});
    ASSERT_TRUE(hit);
    // The box is centred at y = 0.1 and is 0.2 high, so its top is at 0.2. The component names no
    // mesh: boxes alone are enough.
    EXPECT_NEAR(hit->point.y, 0.2f, 1e-3f) << "the kerb box of the mesh collider";
}

} // namespace

namespace {

struct RefusedShape {
    const char* name;
    const char* component; // one component of an object "Part" in a scene file
    // Written as component and field together, the form in which the loader reports it.
    const char* field;
    // Needs to be only a part of the reported text.
    const char* message;
};

class ShapesTheWorldRefuses : public ::testing::TestWithParam<RefusedShape> {};

// What the world would refuse once the scene runs is refused when the file is loaded (and so by
// validation), with the object and the field named.
TEST_P(ShapesTheWorldRefuses, AreRefusedWhenTheFileIsLoaded) {
    PhysicsScene s;
    // Wraps the component's JSON in the smallest scene that can hold it, so the error can come
    // from nothing else.
    const Json doc =
        Json::parse(std::string(R"({"format": 1, "objects": [{"name": "Part", "components": [)") +
                    GetParam().component + "]}]}");
    SceneLoader loader(s.engine);
    LoadError error;
    EXPECT_FALSE(loader.loadScene(doc, "shapes.json", &error));
    // Validation must come to the same verdict as loading. The same `error` is reused, so the
    // checks below look at what is there after both calls.
    EXPECT_FALSE(loader.validateScene(doc, "shapes.json", &error));
    EXPECT_EQ(error.objectPath, "Part") << error.text();
    EXPECT_EQ(error.field, GetParam().field) << error.text();
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.text();
    // A refused scene leaves nothing behind, not even the object whose component was at fault.
    EXPECT_EQ(s.engine.objectCount(), 0u);
}

// Each row's name becomes the end of the test's name, so it has to be unique and free of spaces
// and punctuation. In the last row 1e-50 is above zero as a double but becomes 0 as a float, so
// the check has to look at the value that is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapesTheWorldRefuses,
    ::testing::Values(
        RefusedShape{"FlatBox", R"({"type": "BoxCollider", "size": [4, 0, 4]})", "BoxCollider.size",
                     "above 0 on every axis"},
        RefusedShape{"NegativeBox", R"({"type": "BoxCollider", "size": [-1, 1, 1]})", "BoxCollider.size",
                     "above 0 on every axis"},
        RefusedShape{"CapsuleWithoutRadius", R"({"type": "CapsuleCollider", "radius": 0})",
                     "CapsuleCollider.radius", "above 0"},
        RefusedShape{"MassOfZero", R"({"type": "Rigidbody", "mass": 0})", "Rigidbody.mass", "above 0"},
        RefusedShape{"UnknownMesh", R"({"type": "MeshCollider", "mesh": "teapot"})", "MeshCollider.mesh",
                     "unknown mesh 'teapot'"},
        RefusedShape{"FlatMesh", R"({"type": "MeshCollider", "mesh": "plane", "meshSize": [10, 1, 0]})",
                     "MeshCollider.meshSize", "above 0 on every axis"},
        RefusedShape{"FlatMeshBox",
                     R"({"type": "MeshCollider", "boxCenters": [[0, 0, 0]], "boxSizes": [[1, 0, 1]]})",
                     "MeshCollider.boxSizes", "[0] must be above 0"},
        RefusedShape{
            "MeshBoxesOfTwoLengths",
            R"({"type": "MeshCollider", "boxCenters": [[0, 0, 0], [1, 0, 0]], "boxSizes": [[1, 1, 1]]})",
            "MeshCollider.boxSizes", "differ in length"},
        RefusedShape{"EmptyMesh", R"({"type": "MeshCollider"})", "MeshCollider.mesh",
                     "neither a mesh nor boxes"},
        RefusedShape{"MeshSizeThatRoundsToZero",
                     R"({"type": "MeshCollider", "mesh": "box", "meshSize": [1e-50, 1, 1]})",
                     "MeshCollider.meshSize", "above 0 on every axis"}),
    [](const ::testing::TestParamInfo<RefusedShape>& info) { return info.param.name; });

TEST(PhysicsSystemScenes, AShapeBrokenByATemplateCopysOverrideIsRefused) {
    PhysicsScene s;
    namespace fs = std::filesystem;
    testing_support::TempDir temp("busgame-shapes");
    const fs::path dir = temp.path();
    fs::create_directories(dir / "templates");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the loader opens it.
    std::ofstream(dir / "templates" / "kerb.json")
        << R"({"format": 1, "root": {"name": "Kerb", "components": [{"type": "MeshCollider", "mesh": "box"}]}})";
    // Makes the temporary directory the asset root, where the name "kerb" leads to
    // templates/kerb.json.
    Assets::setDirectories(dir.string(), BUSGAME_GENERATED_DIR);
    SceneLoader loader(s.engine);
    LoadError error;
    const Json doc = Json::parse(R"({"format": 1, "objects": [{"name": "K", "template": "kerb",
        "overrides": {".": {"components": {"MeshCollider": {"mesh": "teapot"}}}}}]})");
    // Kept as a plain bool so that the shared directories are put back before the outcome is
    // judged.
    const bool loaded = loader.loadScene(doc, "kerbs.json", &error).has_value();
    Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
    EXPECT_FALSE(loaded) << "the template alone is fine; its copy's override is checked too";
    // The error names the copy in the scene, not the template's own "Kerb", so the author is led
    // to the override.
    EXPECT_EQ(error.objectPath, "K") << error.text();
    EXPECT_EQ(error.field, "MeshCollider.mesh") << error.text();
    EXPECT_EQ(s.engine.objectCount(), 0u);
}

} // namespace

/*
 * Drives a kinematic bus through checkpoint, coin and fail-zone triggers and checks what each does
 * to the level end, the coin balance, the saves and the ad calls. SetUp builds the same short
 * course for every test, and driveTo moves the bus along it frame by frame so that the engine
 * raises the trigger hooks itself. Results are read back from the HUD, the shared coin balance,
 * the preferences and the ad counts. The triggers share one course, so the distance driven decides
 * which of them a test touches.
 */
#include "game/level/check_point_controller.h"
#include "game/level/coins_collector.h"
#include "game/level/game_over.h"
#include "level_fixture.h"

#include <climits>

using game::GameContants;
using level_test::LevelFixture;

namespace {

/// A HUD, a kinematic stand-in for the bus (a "Player" collider on the root and four "Vehicle"
/// colliders two levels below it) and route triggers along +Z.
class RouteTriggers : public LevelFixture {
protected:
    void SetUp() override {
        // Must run first: the objects below are created in the fixture's engine.
        LevelFixture::SetUp();
        eng::GameObject* hudObject = engine->createObject("HUD");
        hudObject->setTag("HUD");
        hudObject->addComponent<game::HUD>();

        bus = engine->createObject("Bus");
        bus->setTag("Player");
        bus->transform().setPosition({0, 1, 0});
        auto* body = bus->addComponent<eng::Rigidbody>();
        body->setKinematic(true);
        bus->addComponent<eng::BoxCollider>()->size = {2.5f, 2.5f, 11.0f};
        eng::GameObject* frame = engine->createObject("Body", bus);
        for (int i = 0; i < 4; ++i) {
            eng::GameObject* part = engine->createObject("Part" + std::to_string(i), frame);
            part->setTag("Vehicle");
            // Even parts sit at x 0.6 and odd ones at -0.6; the first two are in front, the last
            // two behind. Each is 5.5 long, so together they reach 5.75 m either way from the bus
            // origin.
            part->transform().setLocalPosition({i % 2 ? -0.6f : 0.6f, 0.0f, i < 2 ? 3.0f : -3.0f});
            part->addComponent<eng::BoxCollider>()->size = {1.2f, 2.5f, 5.5f};
        }
        cp1 = trigger("CP1", 20.0f);
        cp2 = trigger("CP2", 40.0f);
        cp1->addComponent<game::CheckPointController>()->nextCheckPoint = eng::ObjectRef(cp2);
        cp2->addComponent<game::CheckPointController>();
        // Only CP1 is active at the start; CP2 must wait for CP1 to hand over. CP2 has no next
        // checkpoint, which makes it the end of the chain.
        cp2->setActive(false);
        coin = trigger("Coin", 30.0f);
        coin->addComponent<game::CoinsCollector>();
        failZone = trigger("FailZone", 60.0f);
        failZone->addComponent<game::GameOver>();
        frames(1);
    }
    eng::GameObject* trigger(const std::string& name, float z) {
        eng::GameObject* o = engine->createObject(name);
        o->transform().setPosition({0, 1, z});
        auto* box = o->addComponent<eng::BoxCollider>();
        box->size = {10.0f, 4.0f, 1.0f};
        box->setTrigger(true);
        return o;
    }
    /// Moves the bus to `z` in steps of half a metre per frame.
    void driveTo(float z) {
        float at = bus->transform().position().z;
        while (std::abs(at - z) > 0.01f) {
            // The clamp takes a remainder under half a metre whole, so the bus stops exactly at z
            // in either direction. Steps are shorter than the 1 m thick triggers, so none is
            // jumped over.
            at += std::clamp(z - at, -0.5f, 0.5f);
            bus->transform().setPosition({0, 1, at});
            frames(1);
        }
        frames(3);
    }
    game::HUD* hudComponent() { return engine->findByPath("HUD")->getComponent<game::HUD>(); }

    eng::GameObject* bus = nullptr;
    eng::GameObject* cp1 = nullptr;
    eng::GameObject* cp2 = nullptr;
    eng::GameObject* coin = nullptr;
    eng::GameObject* failZone = nullptr;
};

TEST_F(RouteTriggers, CheckpointsHandOnAlongTheChainAndTheLastCompletes) {
    // The root collider reaches 5.5 m ahead: at z 25 its front is at 30.5, past CP1 but short of
    // CP2, whose near face is at 39.5.
    driveTo(25.0f);
    EXPECT_FALSE(cp1->activeSelf()) << "passed once, whatever number of colliders entered";
    EXPECT_TRUE(cp2->activeSelf());
    EXPECT_FALSE(hudComponent()->levelEnded());
    driveTo(45.0f);
    EXPECT_TRUE(cp2->activeSelf()) << "the last checkpoint stays";
    EXPECT_TRUE(hudComponent()->levelEnded());
    EXPECT_EQ(adCount("ShowGameCompleteScreenAdd"), 1);
    // At z 35 the rear parts end at 34.75, clear of CP2, so the drive back to 45 brings them into
    // it again.
    driveTo(35.0f);
    driveTo(45.0f);
    EXPECT_EQ(adCount("ShowGameCompleteScreenAdd"), 1)
        << "entering the last checkpoint again ends nothing more";
    driveTo(65.0f);
    EXPECT_EQ(adCount("ShowGameFaillScreenAdd"), 0) << "a fail zone after the end does nothing";
}

TEST_F(RouteTriggers, ACoinPaysTwentyOnceAndIsSavedAtOnce) {
    // Taken as a baseline so that only saves made during the drive are counted.
    const int saves = prefs.saveCount();
    driveTo(35.0f);
    EXPECT_EQ(GameContants::coinsInHand, 2500 + 20);
    EXPECT_EQ(prefs.getInt("COINS_IN_HAND"), 2520);
    EXPECT_EQ(prefs.saveCount(), saves + 1);
    // Looked up by path because the fixture's coin pointer is not reset when the object goes.
    EXPECT_EQ(engine->findByPath("Coin"), nullptr) << "the coin is gone";
    driveTo(25.0f);
    driveTo(35.0f);
    EXPECT_EQ(GameContants::coinsInHand, 2520);
}

TEST_F(RouteTriggers, ACoinOnTopOfTheLargestBalanceKeepsItThere) {
    // Only 5 of the coin's 20 fit below INT_MAX, so a plain addition would overflow.
    GameContants::coinsInHand = INT_MAX - 5;
    driveTo(35.0f);
    EXPECT_EQ(GameContants::coinsInHand, INT_MAX);
    EXPECT_EQ(prefs.getInt("COINS_IN_HAND"), INT_MAX);
}

TEST_F(RouteTriggers, CoinsOfOneFrameAreSavedOnceAtItsEndNotInsideTheirTriggerHook) {
    // Records where each save happens.
    struct SaveProbe : eng::MemoryPreferences {
        eng::Engine* engine = nullptr;
        std::vector<bool> insidePhysicsStep;
        bool save() override {
            insidePhysicsStep.push_back(engine->time().inPhysicsStep());
            return MemoryPreferences::save();
        }
    };
    SaveProbe probe;
    probe.engine = engine.get();
    engine->setPrefs(&probe);
    eng::GameObject* second = trigger("SecondCoin", 30.0f);
    // The 10 m wide trigger then spans x -2 to 8 and still overlaps the bus, which is 2.5 m wide
    // around x 0.
    second->transform().setPosition({3, 1, 30.0f});
    second->addComponent<game::CoinsCollector>();
    frames(1);
    // A jump instead of driveTo makes both coins enter together. The bus then spans about z 24 to
    // 36, touching neither checkpoint.
    bus->transform().setPosition({0, 1, 30.0f}); // into both coins at once
    frames(3);
    EXPECT_EQ(GameContants::coinsInHand, 2500 + 2 * 20);
    EXPECT_EQ(probe.getInt("COINS_IN_HAND"), 2540);
    // Comparing the whole list checks both the number of saves and that the single one fell
    // outside the physics step.
    EXPECT_EQ(probe.insidePhysicsStep, std::vector<bool>{false}) << "one save, after the trigger hooks";
    // The probe is local to this test, so the engine must stop pointing to it before it is
    // destroyed.
    engine->setPrefs(&prefs);
}

TEST_F(RouteTriggers, OnlyTheRightTagsCount) {
    // A body whose colliders carry neither tag passes every trigger without effect.
    bus->setTag("Untagged");
    for (eng::Transform* part : bus->findChild("Body")->transform().children()) {
        part->gameObject().setTag("Untagged");
    }
    driveTo(65.0f);
    EXPECT_TRUE(cp1->activeSelf());
    EXPECT_NE(engine->findByPath("Coin"), nullptr);
    EXPECT_FALSE(hudComponent()->levelEnded());
}

TEST_F(RouteTriggers, AFailZoneFailsTheLevel) {
    // Placed ahead of CP1: at z 12 the bus front is near 17.5, past the zone but short of CP1 at
    // 19.5.
    failZone->transform().setPosition({0, 1, 10});
    driveTo(12.0f);
    EXPECT_TRUE(hudComponent()->levelEnded());
    frames(1);
    EXPECT_EQ(adCount("ShowGameFaillScreenAdd"), 1);
}

} // namespace

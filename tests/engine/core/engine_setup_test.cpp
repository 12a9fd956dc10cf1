// What the engine needs from start-up: platform parts and systems are set up before the frames run,
// and nothing the frame walks changes under it.
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace eng;
using namespace testing_support;

namespace {

/// A system that runs a given action in one of its hooks.
class ActingSystem : public EngineSystem {
public:
    // Left empty, this matches none of the six names, so the system does nothing.
    std::string hook; // "beginFrame", "physicsStep", "render", "endFrame", "sceneUnloading", "sceneLoaded"
    std::function<void(Engine&)> action;

    void beginFrame(Engine& e) override { act("beginFrame", e); }
    void physicsStep(Engine& e) override { act("physicsStep", e); }
    void render(Engine& e) override { act("render", e); }
    void endFrame(Engine& e) override { act("endFrame", e); }
    void sceneUnloading(Engine& e) override { act("sceneUnloading", e); }
    void sceneLoaded(Engine& e) override { act("sceneLoaded", e); }

private:
    // Each override passes its own name, so one object can act in whichever hook a test picks.
    // Clearing `action` makes the system inert while it stays registered.
    void act(const char* name, Engine& e) {
        if (hook == name && action) {
            action(e);
        }
    }
};

class OtherSystem : public EngineSystem {};

/// A service some system offers besides being a system, found by a cross-cast.
class Offered {
public:
    virtual ~Offered() = default;
};
// The two bases sit at different addresses inside the object, so a pointer found as Offered has to
// be compared with a static_cast of the object, which makes the same adjustment.
class OfferingSystem : public EngineSystem, public Offered {};
// Looked up while absent, to show that a miss gives null. One test does add an instance later, to
// show that an earlier miss is not remembered.
class NeverAddedSystem : public EngineSystem {};

/// A component that runs a given action every frame.
class Acting : public Component {
public:
    std::function<void()> action;
    void onUpdate() override {
        if (action) {
            action();
        }
    }
    void onDestroyed() override { journal().push_back(gameObject().name() + ".destroyed"); }
    static void describe(TypeBuilder<Acting>& t) { t.name("Acting"); }
};

// Built on the first call and then shared by every engine in these tests. Acting is the one type
// it registers.
Registry& setupRegistry() {
    static Registry r = [] {
        Registry reg;
        reg.add<Acting>();
        return reg;
    }();
    return r;
}

/// Runs what a system's hook triggers: a frame (long enough for a physics step), or a scene unload
/// or load notice.
void trigger(Engine& engine, const std::string& hook) {
    if (hook == "sceneUnloading") {
        engine.unloadSceneObjects();
    } else if (hook == "sceneLoaded") {
        engine.notifySceneLoaded();
    } else {
        // Physics steps are 0.02 s long, so 0.05 s of frame time is enough to reach the
        // physicsStep hook in a single frame, along with the three per-frame hooks.
        engine.runFrame(0.05);
    }
}

TEST(EngineSystems, TheTableCannotChangeWhileTheEngineWalksIt) {
    for (const char* hook :
         {"beginFrame", "physicsStep", "render", "endFrame", "sceneUnloading", "sceneLoaded"}) {
        for (bool adding : {true, false}) {
            // A fresh engine for each of the twelve combinations, so that a change wrongly
            // accepted in one cannot affect the next.
            Engine engine(setupRegistry());
            ActingSystem acting;
            OtherSystem other, third;
            engine.addSystem(&acting);
            engine.addSystem(&third);
            acting.hook = hook;
            bool refused = false;
            // The exception is caught inside the hook, so the refusal is recorded here and does
            // not depend on what the engine does with exceptions that leave a hook.
            acting.action = [&](Engine& e) {
                try {
                    if (adding) {
                        e.addSystem(&other);
                    } else {
                        e.removeSystem(&third);
                    }
                } catch (const std::logic_error&) {
                    refused = true;
                }
            };
            const std::string what = std::string(adding ? "adding in " : "removing in ") + hook;
            trigger(engine, hook);
            EXPECT_TRUE(refused) << what;
            // In the removing case a null here would mean that `third` had been taken out in spite
            // of the exception.
            EXPECT_EQ(engine.findSystem<OtherSystem>(), &third) << what << ": the table stays as it was";
            // Without this the next frame would try the change again in the four hooks that a
            // frame runs.
            acting.action = {};
            engine.runFrame(kFrame); // the engine goes on
            // The systems are declared after the engine and so are destroyed before it. Taking
            // them out first leaves the engine no pointers to dead objects, and shows that changes
            // are accepted again once the walk is over.
            engine.removeSystem(&acting);
            engine.removeSystem(&third);
        }
    }
}

TEST(EngineSystems, AComponentCannotChangeTheTableDuringItsFrame) {
    Engine engine(setupRegistry());
    OtherSystem other;
    auto* acting = engine.createObject("Clicker")->addComponent<Acting>();
    bool refused = false;
    // Here the change comes from a component's onUpdate and not from a system's hook; the table is
    // closed to both.
    acting->action = [&] {
        try {
            engine.addSystem(&other);
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    engine.runFrame(kFrame);
    EXPECT_TRUE(refused);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), nullptr);
}

TEST(EngineSystems, AFrozenTableRefusesChangesUntilReleasedForTeardown) {
    Engine engine(setupRegistry());
    OtherSystem a, b;
    engine.addSystem(&a);
    // No frame is running at this point, so the refusals below come from the freeze alone.
    engine.freezeSystems();
    EXPECT_TRUE(engine.systemsFrozen());
    EXPECT_THROW(engine.addSystem(&b), std::logic_error);
    EXPECT_THROW(engine.removeSystem(&a), std::logic_error);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), &a);
    // Freezing closes the table to changes only; frames still run with it.
    engine.runFrame(kFrame);
    engine.releaseSystems();
    engine.removeSystem(&a);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), nullptr);
}

TEST(EngineSystems, AFrozenTableAnswersLookupsAsTheWalkDoesUntilReleased) {
    Engine engine(setupRegistry());
    OtherSystem other;
    OfferingSystem offering;
    engine.addSystem(&other);
    engine.addSystem(&offering);
    engine.freezeSystems();
    for (int round = 0; round < 2; ++round) { // the first lookup fills the cache, the second reads it
        EXPECT_EQ(engine.findSystem<OtherSystem>(), &other);
        // Offered is not an EngineSystem, so this lookup has to cross from one base of
        // OfferingSystem to the other, and the cache must keep the adjusted pointer.
        EXPECT_EQ(engine.findSystem<Offered>(), static_cast<Offered*>(&offering));
        // Asked in both rounds, so a miss has to read as null from the cache too.
        EXPECT_EQ(engine.findSystem<NeverAddedSystem>(), nullptr);
        EXPECT_EQ(engine.findSystem<EngineSystem>(), &other); // the first added of a kind
    }
    // Another engine's table is its own.
    Engine second(setupRegistry());
    OtherSystem secondOther;
    second.addSystem(&secondOther);
    second.freezeSystems();
    // Both engines hold an OtherSystem, so a cache keyed by type alone and shared between engines
    // would return `&other` here.
    EXPECT_EQ(second.findSystem<OtherSystem>(), &secondOther);
    EXPECT_EQ(second.findSystem<Offered>(), nullptr);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), &other);
    // Released for teardown, the table changes and lookups follow it, frozen again or not.
    engine.releaseSystems();
    engine.removeSystem(&other);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), nullptr);
    NeverAddedSystem late;
    engine.addSystem(&late);
    engine.freezeSystems();
    // This type was looked up as null during the first freeze. Finding it now shows that the old
    // answers, misses included, were dropped.
    EXPECT_EQ(engine.findSystem<NeverAddedSystem>(), &late);
    EXPECT_EQ(engine.findSystem<OtherSystem>(), nullptr);
    // With `other` gone, `offering` is the earliest system left; `late` was added after it.
    EXPECT_EQ(engine.findSystem<EngineSystem>(), static_cast<EngineSystem*>(&offering));
}

TEST(EngineSystems, AFrozenTableIsLookedUpFromSeveralThreadsAlike) {
    Engine engine(setupRegistry());
    OfferingSystem offering;
    engine.addSystem(&offering);
    engine.freezeSystems();
    // One counter per thread. Each thread writes only its own element, and the vector is read
    // after the joins, so no lock is needed.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        // Nothing was looked up before the threads start, so they may also compete to fill the
        // cache for the first time, with one type that is present and one that is absent.
        threads.emplace_back([&engine, &offering, &wrong, t] {
            for (int i = 0; i < 1000; ++i) {
                wrong[t] += engine.findSystem<Offered>() != static_cast<Offered*>(&offering);
                wrong[t] += engine.findSystem<OtherSystem>() != nullptr;
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(EngineSystems, DestroyImmediateDuringAFrameWaitsForTheFramesDestroys) {
    journal().clear();
    Engine engine(setupRegistry());
    GameObject* target = engine.createObject("Target");
    // This component gets no action. It is there so that its onDestroyed writes to the journal
    // when the object is really freed.
    target->addComponent<Acting>();
    const ObjectRef ref(target);
    bool seenDuringFrame = false;
    auto* acting = engine.createObject("Destroyer")->addComponent<Acting>();
    acting->action = [&] {
        if (GameObject* t = ref.get()) {
            engine.destroyImmediate(t);
            // True only if the handle still resolves after the call and the destroy hook has not
            // yet run.
            seenDuringFrame = ref.get() == t && journal().empty();
        }
    };
    engine.runFrame(kFrame);
    EXPECT_TRUE(seenDuringFrame) << "not freed while the frame walks its lists";
    EXPECT_EQ(journal(), std::vector<std::string>{"Target.destroyed"}) << "gone by the end of the frame";
    EXPECT_EQ(engine.findByPath("Target"), nullptr);
    journal().clear();
}

TEST(EnginePlatformParts, MissingPartsAreALogicErrorNotACrash) {
    // No prefs or app part is given to this engine, so asking for either must throw instead of
    // handing out a reference to nothing.
    Engine engine(setupRegistry());
    EXPECT_THROW(engine.prefs(), std::logic_error);
    EXPECT_THROW(engine.app(), std::logic_error);
}

} // namespace

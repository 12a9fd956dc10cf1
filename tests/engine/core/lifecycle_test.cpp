/*
 * Checks when component hooks run, how activation, enabling and destruction change that, and how
 * frame time becomes physics steps. Where the order of hooks matters, a Recorder appends entries
 * such as "r.update" to a shared journal, which the test compares with the expected list. The
 * order expected within a frame is start, physics, update and late update, then the queued
 * destroys, then the end-of-frame tasks. The journal outlives any single engine, so it has to be
 * cleared before a test relies on its contents.
 */
#include "test_support.h"

#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace eng;
using namespace testing_support;

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    Engine engine{testRegistry()};
};

// Creation goes object by object, parent first, with created and enabled together for each. The
// frame instead goes phase by phase: every start comes before any physics step, and so on.
TEST_F(Lifecycle, CreatedAndEnabledBeforeAnyStartThenFrameOrder) {
    GameObject* a = engine.createDormantObject("A", nullptr);
    auto* ra = static_cast<Recorder*>(a->addComponent(*testRegistry().find("Recorder")));
    ra->label = "a";
    GameObject* b = engine.createDormantObject("B", a);
    auto* rb = static_cast<Recorder*>(b->addComponent(*testRegistry().find("Recorder")));
    rb->label = "b";
    EXPECT_TRUE(journal().empty()) << "nothing runs before the tree is live";
    engine.makeLive(a);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a.created", "a.enabled", "b.created", "b.enabled"}));
    journal().clear();
    // Exactly one fixed step long, so each component gets a single physics entry.
    engine.runFrame(0.02);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a.start", "b.start", "a.physics", "b.physics", "a.update",
                                                   "b.update", "a.late", "b.late"}));
}

TEST_F(Lifecycle, InactiveObjectIsCreatedOnlyWhenFirstActivated) {
    GameObject* a = engine.createObject("A");
    a->setActive(false);
    auto* r = a->addComponent<Recorder>();
    EXPECT_TRUE(journal().empty());
    runFrames(engine, 2);
    EXPECT_TRUE(journal().empty());
    a->setActive(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"r.created", "r.enabled"}));
    // Switched off and on again before any frame has run: created must not repeat, and start,
    // still due, must come only once.
    a->setActive(false);
    a->setActive(true);
    engine.runFrame(kFrame);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.created"), 1);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.start"), 1);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.disabled"), 1);
    (void)r;
}

TEST_F(Lifecycle, DisabledComponentGetsNoHooksButIsCreated) {
    GameObject* a = engine.createObject("A");
    auto* r = a->addComponent<Recorder>();
    journal().clear();
    // Disabled before its first frame, so onStart has not run yet. It stays due and comes in the
    // first frame after enabling, while onEnabled runs at once.
    r->setEnabled(false);
    runFrames(engine, 3);
    EXPECT_EQ(journal(), (std::vector<std::string>{"r.disabled"}));
    journal().clear();
    r->setEnabled(true);
    engine.runFrame(0.001); // too short for another physics step
    EXPECT_EQ(journal(), (std::vector<std::string>{"r.enabled", "r.start", "r.update", "r.late"}));
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndHandlesReadEmpty) {
    GameObject* a = engine.createObject("A");
    GameObject* child = engine.createObject("Child", a);
    auto* r = child->addComponent<Recorder>();
    ObjectRef ra(a);
    ObjectRef rc(child);
    Ref<Recorder> rr(r);
    engine.runFrame(kFrame);
    journal().clear();
    // Destroying the parent takes the child and its Recorder along, which is why all three handles
    // are checked.
    engine.destroy(a);
    EXPECT_TRUE(ra) << "still there until the end of the frame";
    EXPECT_TRUE(journal().empty());
    engine.runFrame(kFrame);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"r.disabled", "r.destroyed"}));
    // A new object reusing the slot does not revive the old handle.
    GameObject* fresh = engine.createObject("Fresh");
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_EQ(ObjectRef(fresh).get(), fresh);
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsBeforeItsFirstLateUpdate) {
    GameObject* a = engine.createObject("A");
    struct Spawner : Component {
        // Keeps the spawner from adding another Recorder on later updates.
        bool done = false;
        void onUpdate() override {
            if (!done) {
                done = true;
                gameObject().addComponent<Recorder>()->label = "late";
            }
        }
    };
    a->addComponent<Spawner>();
    engine.runFrame(kFrame);
    // The label is set after creation, so the creation hooks still carry the default label.
    EXPECT_EQ(journal(), (std::vector<std::string>{"r.created", "r.enabled", "late.start", "late.late"}));
}

TEST_F(Lifecycle, FindByTagAndNameSeeOnlyActiveObjects) {
    GameObject* a = engine.createObject("Hud");
    a->setTag("HUD");
    GameObject* b = engine.createObject("Hud2");
    b->setTag("HUD");
    EXPECT_EQ(engine.findWithTag("HUD"), a);
    a->setActive(false);
    EXPECT_EQ(engine.findWithTag("HUD"), b);
    EXPECT_EQ(engine.findWithTag("hud"), nullptr) << "tags compare exactly";
    // The inactive "Hud" is skipped, and "Hud2" is not taken in its place because names must match
    // as a whole.
    EXPECT_EQ(engine.find("Hud"), nullptr);
    EXPECT_EQ(engine.find("Hud2"), b);
    GameObject* c = engine.createObject("Label", b);
    EXPECT_EQ(engine.find("Hud2/Label"), c);
    b->setTag("Other");
    // `b` has another tag now, and `a` still has this one but is inactive, so nothing is found.
    EXPECT_EQ(engine.findWithTag("HUD"), nullptr);
}

TEST_F(Lifecycle, TheTagIndexForgetsFreedAndRetaggedObjectsInAnyOrder) {
    std::vector<GameObject*> stops;
    for (int i = 0; i < 6; ++i) {
        stops.push_back(engine.createObject("Stop" + std::to_string(i)));
        stops.back()->setTag("Stop");
    }
    auto names = [&] {
        std::vector<std::string> out;
        for (GameObject* o : engine.findAllWithTag("Stop")) {
            out.push_back(o->name());
        }
        return out;
    };
    // The first, last and a middle entry leave the index in turn, by freeing and by retagging,
    // since each place may need its own handling in the index.
    engine.destroyImmediate(stops[0]); // the oldest
    engine.destroyImmediate(stops[5]); // the newest
    stops[2]->setTag("Depot");         // one in the middle
    EXPECT_EQ(names(), (std::vector<std::string>{"Stop1", "Stop3", "Stop4"})) << "in creation order";
    stops[2]->setTag("Stop");
    // This destroy is deferred, so the object leaves the index in the frame that follows. The two
    // destroyImmediate calls above need no frame.
    engine.destroy(stops[3]);
    engine.runFrame(kFrame);
    EXPECT_EQ(names(), (std::vector<std::string>{"Stop1", "Stop4", "Stop2"})) << "retagged: now the newest";
    EXPECT_EQ(engine.findAllWithTag("Depot").size(), 0u);
    GameObject* fresh = engine.createObject("Stop6");
    fresh->setTag("Stop");
    EXPECT_EQ(names().back(), "Stop6");
}

TEST_F(Lifecycle, PhysicsStepsFollowGameTimeAndAreCappedPerFrame) {
    GameObject* a = engine.createObject("A");
    a->addComponent<Recorder>();
    journal().clear();
    for (int i = 0; i < 60; ++i) {
        engine.runFrame(kFrame);
    }
    // Sixty frames make one second of game time, and 1 / 0.02 = 50 steps.
    EXPECT_EQ(engine.time().physicsTicks(), 50) << "one second of 0.02 s steps";
    engine.time().setTimeScale(0);
    engine.runFrame(kFrame);
    EXPECT_EQ(engine.time().physicsTicks(), 50);
    engine.time().setTimeScale(1);
    engine.runFrame(1.0); // a very slow frame catches up a few steps only
    // Uncapped, one more second would add 50 steps and reach 100. At most 5 are allowed here, so
    // 50 + 5 = 55.
    EXPECT_LE(engine.time().physicsTicks(), 55);
}

// If a frame asks for more steps than the cap allows, the surplus game time is dropped, not saved
// up. Otherwise time() would run further ahead of the physics with every slow frame.
TEST_F(Lifecycle, GameTimeAdvancesOnlyByWhatThePhysicsStepsSimulate) {
    struct Case {
        const char* name;
        double frameSeconds;
        double timeScale;
    };
    const Case cases[] = {{"60 fps", 1.0 / 60.0, 1.0},
                          {"5 fps", 0.2, 1.0},
                          {"4 fps", 0.25, 1.0},
                          {"a stall (clamped)", 3.0, 1.0},
                          {"fast forward", 0.05, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e{testRegistry()};
        e.time().setTimeScale(c.timeScale);
        for (int i = 0; i < 50; ++i) {
            e.runFrame(c.frameSeconds);
            // The game time that the steps so far account for, for example 10 ticks * 0.02 s = 0.2
            // s.
            const double simulated = static_cast<double>(e.time().physicsTicks()) * Time::kFixedStepSeconds;
            // What is not simulated yet is less than one step, waiting for the next frame.
            ASSERT_GE(e.time().time() + 1e-9, simulated);
            ASSERT_LT(e.time().time(), simulated + Time::kFixedStepSeconds);
        }
        // Real time ignores the time scale but counts at most 0.25 s per frame. Fifty stalled
        // frames of 3 s give 50 * 0.25 = 12.5 s, and fifty fast-forward frames give 50 * 0.05 =
        // 2.5 s.
        EXPECT_NEAR(e.time().unscaledTime(), 50 * std::min(c.frameSeconds, 0.25), 1e-9)
            << "real time goes on";
    }
}

// Throws from the hook named in `throwIn`.
class Thrower : public Component {
public:
    std::string throwIn;
    int updates = 0;
    void onCreated() override { maybeThrow("onCreated"); }
    void onEnabled() override { maybeThrow("onEnabled"); }
    // The throw comes first, so in the "onStart" case the routine is never started.
    void onStart() override {
        maybeThrow("onStart");
        startRoutine(failLater(this));
    }
    void onUpdate() override {
        ++updates;
        maybeThrow("onUpdate");
    }
    void onLateUpdate() override { maybeThrow("onLateUpdate"); }
    void onPhysicsStep() override { maybeThrow("onPhysicsStep"); }
    void maybeThrow(const std::string& hook) {
        if (hook == throwIn) {
            throw std::runtime_error("broke in " + hook);
        }
    }
    // Waits a frame before it may throw, so the exception comes from a resumed routine and not
    // from inside onStart.
    static Routine failLater(Thrower* self) {
        co_await nextFrame();
        self->maybeThrow("routine");
    }
    static void describe(TypeBuilder<Thrower>& t) { t.name("Thrower").field("throwIn", &Thrower::throwIn); }
};

TEST(LifecycleErrors, AnExceptionFromAHookDisablesThatComponentAndTheFrameGoesOn) {
    Registry registry;
    registry.add<Thrower>();
    registry.add<Ticker>();
    for (const char* hook :
         {"onCreated", "onEnabled", "onStart", "onUpdate", "onLateUpdate", "onPhysicsStep", "routine"}) {
        SCOPED_TRACE(hook);
        Engine engine(registry);
        std::vector<std::string> errors;
        // Collects error messages only, to count the reports and check their text.
        int id = Log::addListener([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
        QuietConsole quiet;
        auto* other = engine.createObject("Other")->addComponent<Ticker>();
        // Created dormant so that `throwIn` can be set before onCreated runs; on a live object
        // that hook would have run inside addComponent.
        GameObject* bad = engine.createDormantObject("Bad", nullptr);
        auto* thrower = static_cast<Thrower*>(bad->addComponent(*registry.find("Thrower")));
        thrower->throwIn = hook;
        EXPECT_NO_THROW(engine.makeLive(bad));
        // Frames of 0.02 s each hold one physics step, so onPhysicsStep is reached, and four
        // frames leave time for the routine to resume.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NO_THROW(engine.runFrame(0.02));
        }
        // Removed before the checks, because a failing ASSERT returns from the test at once and
        // would leave a listener that refers to the dead `errors`.
        Log::removeListener(id);
        EXPECT_FALSE(thrower->enabled());
        ASSERT_EQ(errors.size(), 1u) << "reported once, then the component is off";
        EXPECT_NE(errors[0].find(std::string("Thrower.") + hook + " on 'Bad' threw: broke in " + hook),
                  std::string::npos)
            << errors[0];
        EXPECT_EQ(other->ticks, 4) << "the other components ran every frame";
        // The routine throws a frame after onStart, so two updates can run before the component is
        // disabled. An onUpdate that throws is counted once, as the counter goes up before the
        // throw.
        EXPECT_LE(thrower->updates, 2) << "no more hooks once disabled";
    }
}

TEST_F(Lifecycle, EndOfFrameTasksRunOncePerKeyAfterTheDestroys) {
    // The keys are the addresses of these two variables. Their values are equal and play no part.
    static const char kSave = 0, kOther = 0;
    GameObject* a = engine.createObject("A");
    a->addComponent<Recorder>();
    engine.runFrame(kFrame);
    journal().clear();
    int saves = 0;
    for (int i = 0; i < 3; ++i) {
        engine.atEndOfFrame(&kSave, [&] {
            ++saves;
            journal().push_back("save");
        });
    }
    engine.atEndOfFrame(&kOther, [&] { journal().push_back("other"); });
    engine.destroy(a);
    engine.runFrame(kFrame);
    EXPECT_EQ(saves, 1) << "one run for the three requests of a frame";
    ASSERT_GE(journal().size(), 3u);
    // Only the last three entries matter, as the frame also writes the Recorder's usual ones. The
    // saves were requested before the destroy but must still run after it.
    EXPECT_EQ(std::vector<std::string>(journal().end() - 3, journal().end()),
              (std::vector<std::string>{"r.destroyed", "save", "other"}));
    engine.runFrame(kFrame);
    EXPECT_EQ(saves, 1) << "done once, not every frame";
}

TEST_F(Lifecycle, SendMessageCallsTheNamedOperation) {
    GameObject* a = engine.createObject("A");
    a->addComponent<Recorder>()->label = "x";
    a->addComponent<Ticker>();
    journal().clear();
    a->sendMessage("Ping");
    EXPECT_EQ(journal(), (std::vector<std::string>{"x.Ping"}));
}

// A component waiting for the end-of-frame destroy pass may be freed before that pass runs: its object
// is destroyed at once, or it is queued from a destroy hook while its scene unloads. The pass must
// then skip it instead of reading freed memory (AddressSanitizer reports that as a use after free).
class DestroysASibling : public Component {
public:
    Ref<Recorder> sibling;
    void onDestroyed() override { engine().destroy(sibling.get()); }
};

TEST_F(Lifecycle, AQueuedComponentDestroyIsSkippedOnceTheComponentIsGone) {
    struct Case {
        const char* name;
        void (*run)(Engine&);
    };
    const Case cases[] = {
        {"destroy, then destroyImmediate of its object",
         [](Engine& e) {
             GameObject* a = e.createObject("A");
             // The component is queued here and then freed with its object on the next line, so
             // the queue is left with an entry for something that no longer exists.
             e.destroy(a->addComponent<Recorder>());
             e.destroyImmediate(a);
         }},
        {"destroy from a destroy hook during a scene unload",
         [](Engine& e) {
             GameObject* a = e.createObject("A");
             auto* first = a->addComponent<DestroysASibling>();
             // The sibling is added second and its handle is stored before the unload, so the hook
             // has a component to queue.
             first->sibling = a->addComponent<Recorder>();
             e.unloadSceneObjects();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e{testRegistry()};
        journal().clear();
        c.run(e);
        // Everything is already freed before the frame runs, so the destroy pass in runFrame meets
        // only the outdated entry.
        EXPECT_EQ(e.objectCount(), 0u);
        e.runFrame(kFrame);
        EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.destroyed"), 1)
            << "the destroy hook ran once, with the object";
    }
}

} // namespace

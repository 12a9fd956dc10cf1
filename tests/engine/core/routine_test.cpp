/*
 * Drives coroutine routines through an engine frame by frame and compares a shared text log with
 * the frame numbers at which they should have resumed. A routine is started on a Host component,
 * runs up to its first wait, and goes on from inside runFrame. The log entries carry the frame
 * count, so the tests check order and timing together. The fixture empties the log and builds a
 * fresh engine for each test, while the registry of types is shared between them.
 */
#include "test_support.h"

#include <gtest/gtest.h>

using namespace eng;
using namespace testing_support;

namespace {

std::vector<std::string> g_log;

class Host : public Component {
public:
    static void describe(TypeBuilder<Host>& t) { t.name("Host").op("Mark", &Host::Mark); }
    void Mark() { g_log.push_back("mark@" + std::to_string(engine().time().frameCount())); }
};

// The tag is taken by value because a coroutine copies its parameters into its own frame: a
// reference to the caller's temporary string would dangle after the first wait. The engine may be
// a reference since it outlives the routine.
Routine waitSeconds(Engine& e, double s, std::string tag, Clock clock = Clock::Game) {
    g_log.push_back(tag + ".begin@" + std::to_string(e.time().frameCount()));
    co_await wait(s, clock);
    g_log.push_back(tag + ".end@" + std::to_string(e.time().frameCount()));
}

Routine frames(Engine& e, int n, std::string tag) {
    for (int i = 0; i < n; ++i) {
        co_await nextFrame();
        g_log.push_back(tag + "@" + std::to_string(e.time().frameCount()));
    }
}

Routine child(Engine& e) {
    co_await nextFrame();
    g_log.push_back("child@" + std::to_string(e.time().frameCount()));
}

Routine parent(Engine& e) {
    g_log.push_back("parent.begin");
    co_await child(e);
    g_log.push_back("parent.after@" + std::to_string(e.time().frameCount()));
    co_await child(e);
    g_log.push_back("parent.end");
}

// Writes to the caller's list, not to g_log, so that its entry can be ordered against those of a
// component hook. The list must live until the routine has ended.
Routine endOfFrameRoutine(Engine& e, std::vector<std::string>& journalRef) {
    co_await endOfFrame();
    journalRef.push_back("eof@" + std::to_string(e.time().frameCount()));
}

class Routines : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        journal().clear();
        // SetUp runs before each test, but testRegistry() lasts for the whole process, and adding
        // Host a second time would throw a RegistryError.
        static bool registered = false;
        if (!registered) {
            testRegistry().add<Host>();
            registered = true;
        }
        obj = engine.createObject("Host");
        host = obj->addComponent<Host>();
    }
    Engine engine{testRegistry()};
    GameObject* obj = nullptr;
    Host* host = nullptr;
};

TEST_F(Routines, StartRunsToTheFirstWaitAtOnce) {
    host->startRoutine(waitSeconds(engine, 0.1, "w"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"w.begin@0"}));
}

TEST_F(Routines, WaitSecondsCountsGameTimeAndZeroMeansNextFrame) {
    engine.runFrame(kFrame);
    host->startRoutine(waitSeconds(engine, 0, "zero"));
    host->startRoutine(waitSeconds(engine, 0.1, "tenth"));
    runFrames(engine, 10);
    // 0.1 s at 60 fps: 6 frames (0.1000...) later.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"zero.begin@1", "tenth.begin@1", "zero.end@2", "tenth.end@7"}));
}

// At 60 frames a second 0.05 s is 3 frames. The unscaled wait therefore ends at frame 3 although
// time stands still; the game wait gets nothing from the first 10 frames and ends 3 frames after
// the scale is back, at 13.
TEST_F(Routines, GameClockStopsWithTimeScaleUnscaledDoesNot) {
    host->startRoutine(waitSeconds(engine, 0.05, "game"));
    host->startRoutine(waitSeconds(engine, 0.05, "real", Clock::Unscaled));
    engine.time().setTimeScale(0);
    runFrames(engine, 10);
    EXPECT_EQ(g_log, (std::vector<std::string>{"game.begin@0", "real.begin@0", "real.end@3"}));
    engine.time().setTimeScale(1);
    runFrames(engine, 5);
    EXPECT_EQ(g_log.back(), "game.end@13");
}

TEST_F(Routines, NextFrameUntilAndEndOfFrame) {
    host->startRoutine(frames(engine, 3, "f"));
    bool flag = false;
    // The flag comes in as a parameter instead of a capture: captures live in the lambda object,
    // not in the coroutine frame, so a routine that outlived the lambda would lose them.
    auto untilRoutine = [](bool& f) -> Routine {
        co_await until([&f] { return f; });
        g_log.push_back("until");
    };
    host->startRoutine(untilRoutine(flag));
    std::vector<std::string> order;
    struct Late : Component {
        std::vector<std::string>* order = nullptr;
        void onLateUpdate() override { order->push_back("late"); }
    };
    obj->addComponent<Late>()->order = &order;
    host->startRoutine(endOfFrameRoutine(engine, order));
    engine.runFrame(kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"late", "eof@1"}))
        << "end of frame comes after the after-frame hooks";
    runFrames(engine, 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"f@1", "f@2", "f@3"}));
    flag = true;
    engine.runFrame(kFrame);
    EXPECT_EQ(g_log.back(), "until");
}

// A child that ends resumes its parent within the same frame, so "parent.after" still carries
// frame 1. The second child starts there as well, but its own nextFrame holds it until frame 2.
TEST_F(Routines, AwaitingAnotherRoutineRunsItToItsEnd) {
    host->startRoutine(parent(engine));
    runFrames(engine, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent.begin", "child@1", "parent.after@1", "child@2",
                                               "parent.end"}));
    EXPECT_EQ(engine.routineCount(), 0u);
}

// Each case lets the routine log once, ends it in its own way and runs 3 more frames. A count
// still at 1 shows that it did not go on.
TEST_F(Routines, EndWithDeactivationDestroyAndSceneUnload) {
    struct Case {
        const char* name;
        std::function<void(Engine&, GameObject*)> end;
    };
    std::vector<Case> cases = {
        {"deactivate", [](Engine&, GameObject* o) { o->setActive(false); }},
        {"deactivate parent",
         [](Engine& e, GameObject* o) {
             (void)e;
             o->parent()->setActive(false);
         }},
        {"destroy", [](Engine& e, GameObject* o) { e.destroy(o); }},
        {"unload", [](Engine& e, GameObject*) { e.unloadSceneObjects(); }},
    };
    for (const Case& c : cases) {
        g_log.clear();
        GameObject* root = engine.createObject("Root");
        // The unload case destroys the root itself, which would leave the raw pointer dangling.
        // The reference tells afterwards whether there is still a root to destroy.
        ObjectRef rootRef(root);
        GameObject* o = engine.createObject("O", root);
        Host* h = o->addComponent<Host>();
        h->startRoutine(frames(engine, 100, "r"));
        engine.runFrame(kFrame);
        c.end(engine, o);
        runFrames(engine, 3);
        EXPECT_EQ(g_log.size(), 1u) << c.name;
        // The name is a plain char pointer, so one side has to be a std::string for the text to be
        // compared and not the addresses.
        if (c.name == std::string("deactivate") || c.name == std::string("deactivate parent")) {
            root->setActive(true);
            o->setActive(true);
            runFrames(engine, 3);
            EXPECT_EQ(g_log.size(), 1u) << c.name << ": reactivation does not resume a stopped routine";
        }
        if (rootRef) {
            engine.destroy(root);
        }
        engine.runFrame(kFrame);
    }
}

// Routines depend on whether the object is active, not on whether the component is enabled: all 3
// entries arrive, whereas a deactivated object would have stopped them.
TEST_F(Routines, DisablingTheComponentKeepsItsRoutinesRunning) {
    host->startRoutine(frames(engine, 3, "f"));
    host->setEnabled(false);
    runFrames(engine, 3);
    EXPECT_EQ(g_log.size(), 3u);
}

TEST_F(Routines, SeveralRoutinesInterleaveInStartOrder) {
    host->startRoutine(frames(engine, 2, "a"));
    host->startRoutine(frames(engine, 2, "b"));
    runFrames(engine, 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a@1", "b@1", "a@2", "b@2"}));
}

// The deactivation comes from inside the running routine, which cannot be cut off in the middle of
// its code. It still logs the next line and is dropped once it waits again.
TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectStopsAtItsNextWait) {
    auto selfStop = [](GameObject* o) -> Routine {
        co_await nextFrame();
        o->setActive(false);
        g_log.push_back("after deactivate");
        co_await nextFrame();
        g_log.push_back("never");
    };
    host->startRoutine(selfStop(obj));
    runFrames(engine, 3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"after deactivate"}));
}

// 0.5 s at 60 frames a second falls due at frame 30. The 10 frames after that would show a second
// entry if the call repeated.
TEST_F(Routines, TimedCallByNameRunsOnceAfterItsDelay) {
    host->invoke("Mark", 0.5);
    runFrames(engine, 40);
    EXPECT_EQ(g_log, (std::vector<std::string>{"mark@30"}));
}

TEST_F(Routines, TimedCallOfAnUnknownOperationLogsAndDoesNotCrash) {
    host->invoke("NoSuchThing", 0);
    runFrames(engine, 2);
    EXPECT_TRUE(g_log.empty());
}

// An id of 0 is how startRoutine reports a refusal; the count shows that nothing was queued for
// later either.
TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
    obj->setActive(false);
    EXPECT_EQ(host->startRoutine(frames(engine, 1, "x")), 0u);
    EXPECT_EQ(engine.routineCount(), 0u);
}

} // namespace

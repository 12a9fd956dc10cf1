/*
 * Walks an object along waypoint paths and checks where it is, which way it faces and which
 * waypoints it reports. SetUp prepares a four-point path and a walker whose callback appends the
 * reported indices to a list. A test sets options such as reverse, startIndex or loopMode, then
 * hands over the path, which places the walker and starts the walk, and runs frames. Options that
 * shape the start are therefore set before setPath. Distances follow from speed times time, so
 * changing the speed or the points changes the expected values.
 */
#include "engine/motion/simple_animation.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "motion_test_support.h"

using namespace eng;
using namespace motion_test;

namespace {

/// Journal of waypoint reports as "<source>:<index>".
class ReportListener : public Component, public WaypointListener {
public:
    // Borrowed from the test and written through on each report, so it must be set before the walk
    // starts and outlive it.
    std::vector<std::string>* journal = nullptr;
    int finished = 0;
    void onWaypointReached(SplineMover&, int index) override {
        journal->push_back("listener:" + std::to_string(index));
    }
    void onWalkFinished(SplineMover&) override { ++finished; }
};

class SplineMoverTest : public MotionFixture {
protected:
    // A gently winding path of four waypoints.
    const std::vector<glm::vec3> kPoints{{0, 0, 0}, {4, 0, 0}, {8, 0, 3}, {12, 0, 3}};

    // Leaves the mover without a path, so nothing moves until a test supplies one. At 6 m/s the
    // path of a little over 13 m takes somewhat more than two seconds.
    void SetUp() override {
        pathObject = makePathObject(kPoints);
        path = pathObject->addComponent<WaypointPath>();
        walker = engine.createObject("Walker");
        mover = walker->addComponent<SplineMover>();
        mover->speed = 6.0f;
        // This callback stays attached for the whole test, so tests that walk more than once clear
        // the list in between.
        mover->onWaypointReached.add([this](int i) { indices.push_back(i); });
    }

    GameObject* pathObject = nullptr;
    WaypointPath* path = nullptr;
    GameObject* walker = nullptr;
    SplineMover* mover = nullptr;
    std::vector<int> indices;
};

TEST_F(SplineMoverTest, ReportsEveryWaypointInPathOrderForwardAndReversed) {
    // The expected indices are positions in the path, not in the walk: reversed, the first report
    // is 3 and the last is 0.
    struct Case {
        bool reverse;
        std::vector<int> expected;
        glm::vec3 end;
    };
    for (const Case& c : {Case{false, {0, 1, 2, 3}, {12, 0, 3}}, Case{true, {3, 2, 1, 0}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.reverse ? "reversed" : "forward");
        indices.clear();
        mover->reverse = c.reverse;
        // Both passes use the same mover, so the second also shows that setPath restarts a
        // finished walk, here from the other end.
        mover->setPath(path);
        EXPECT_TRUE(near3(walker->transform().position(), path->waypointPosition(c.expected.front())))
            << "a walk starts on its first waypoint";
        runSeconds(4.0);
        EXPECT_EQ(indices, c.expected);
        EXPECT_FALSE(mover->isMoving());
        EXPECT_EQ(mover->currentIndex(), c.expected.back());
        EXPECT_TRUE(near3(walker->transform().position(), c.end));
    }
}

// Three observers write to one journal, which fixes the order between them: for each waypoint the
// path's event, then the mover's callback, then the listener component, before the next waypoint
// is reported.
TEST_F(SplineMoverTest, PathEventRunsBeforeCallbacksAndListenerComponents) {
    std::vector<std::string> journal;
    auto* listener = walker->addComponent<ReportListener>();
    listener->journal = &journal;
    path->onWaypointEvent.add([&](int i, GameObject& who) {
        EXPECT_EQ(&who, walker);
        journal.push_back("path:" + std::to_string(i));
    });
    mover->onWaypointReached.add([&](int i) { journal.push_back("mover:" + std::to_string(i)); });
    mover->reverse = true;
    // With four waypoints the reversed walk starts at 3, and two steps further on is index 3 - 2 =
    // 1. That leaves waypoints 1 and 0 to report.
    mover->startIndex = 2; // counted from the end the walk starts at: path index 1
    mover->setPath(path);
    runSeconds(3.0);
    EXPECT_EQ(journal, (std::vector<std::string>{"path:1", "mover:1", "listener:1", "path:0", "mover:0",
                                                 "listener:0"}));
    EXPECT_EQ(listener->finished, 1);
}

TEST_F(SplineMoverTest, StartIndexPlacesTheObjectAndSkipsEarlierWaypoints) {
    // The walk begins at the third point. Waypoints 0 and 1 are not reported as passed, and the
    // last 4 m fit well within the two seconds.
    mover->startIndex = 2;
    mover->setPath(path);
    EXPECT_TRUE(near3(walker->transform().position(), kPoints[2]));
    runSeconds(2.0);
    EXPECT_EQ(indices, (std::vector<int>{2, 3}));
}

TEST_F(SplineMoverTest, CoversSpeedMetresPerSecondAlongStraightAndCurvedPaths) {
    for (float speed : {1.0f, 3.0f, 12.5f}) {
        SCOPED_TRACE(speed);
        // The line is 100 m long and the fastest case covers 12.5 * 2 = 25 m, so no case reaches
        // the end and x is simply speed times time.
        GameObject* line = makePathObject({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}});
        line->addComponent<WaypointPath>();
        mover->speed = speed;
        mover->setPathObject(line);
        runSeconds(2.0);
        EXPECT_NEAR(walker->transform().position().x, 2.0f * speed, 1e-3f);
        EXPECT_NEAR(walker->transform().position().z, 0.0f, 1e-4f);
    }
    // On a curve every frame's step is the same length: the mover keeps its speed through turns.
    GameObject* curve = makePathObject({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {0, 0, 20}});
    curve->addComponent<WaypointPath>();
    mover->speed = 5.0f;
    mover->setPathObject(curve);
    // Takes the first sample after one frame, so that the loop compares positions one full step
    // apart.
    engine.runFrame(kFrame);
    glm::vec3 last = walker->transform().position();
    // 900 frames at 5 m/s allow 75 m. The straight legs add up to 40 m, so the count is a guard
    // against a walk that does not end.
    for (int i = 0; i < 900 && mover->isMoving(); ++i) {
        engine.runFrame(kFrame);
        glm::vec3 now = walker->transform().position();
        // The frame that ends the walk may cover less than a full step, so it is left out of the
        // speed check.
        if (mover->isMoving()) {
            EXPECT_NEAR(glm::distance(now, last) * 60.0f, 5.0f, 0.1f) << "frame " << i;
        }
        last = now;
    }
    EXPECT_FALSE(mover->isMoving());
}

TEST_F(SplineMoverTest, FacesTheDirectionOfTravelAndTurnsSmoothly) {
    // The heading is set together with the position, before a frame has run.
    mover->setPath(path);
    EXPECT_TRUE(near3(walker->transform().forward(), {1, 0, 0}, 3e-2f)) << "turned at the start already";
    engine.runFrame(kFrame);
    EXPECT_TRUE(near3(walker->transform().forward(), {1, 0, 0}, 3e-2f));
    glm::vec3 previous = walker->transform().forward();
    float largestTurn = 0;
    for (int i = 0; i < 90 && mover->isMoving(); ++i) {
        engine.runFrame(kFrame);
        glm::vec3 f = walker->transform().forward();
        EXPECT_NEAR(f.y, 0.0f, 1e-4f) << "stays upright";
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives
        // NaN, so it is clamped first.
        largestTurn =
            std::max(largestTurn, glm::degrees(std::acos(std::clamp(glm::dot(f, previous), -1.0f, 1.0f))));
        previous = f;
    }
    // The two bounds work together: the lower one proves that a bend was walked, the upper one
    // limits the turn in a single frame.
    EXPECT_GT(largestTurn, 0.1f) << "the path bends, so the walker turns";
    EXPECT_LT(largestTurn, 5.0f) << "no sudden heading jumps at the waypoints";
}

TEST_F(SplineMoverTest, PausedMoverStandsStillUntilResumed) {
    mover->setPath(path);
    // Half a second covers 3 m, short of waypoint 1 at 4 m, so index 0 is the one report before
    // the pause.
    runSeconds(0.5);
    mover->pause();
    EXPECT_TRUE(mover->isPaused());
    glm::vec3 held = walker->transform().position();
    runSeconds(2.0);
    // Zero tolerance: a paused mover may not drift at all.
    EXPECT_TRUE(near3(walker->transform().position(), held, 0.0f));
    EXPECT_EQ(indices, (std::vector<int>{0}));
    mover->resume();
    engine.runFrame(kFrame);
    // The first frame after resuming covers one normal step of 0.1 m, so the paused time is not
    // caught up.
    EXPECT_NEAR(glm::distance(walker->transform().position(), held), 6.0f / 60.0f, 1e-3f);
    mover->resume(); // resuming a moving mover changes nothing
    runSeconds(3.0);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SplineMoverTest, ZeroTimeScaleAndDisablingFreezeIt) {
    mover->setPath(path);
    runSeconds(0.5);
    glm::vec3 held = walker->transform().position();
    // Two ways of freezing follow each other with no movement allowed in between, so both are
    // compared with the same held position.
    engine.time().setTimeScale(0.0);
    runSeconds(1.0);
    EXPECT_TRUE(near3(walker->transform().position(), held, 0.0f));
    engine.time().setTimeScale(1.0);
    mover->setEnabled(false);
    runSeconds(1.0);
    EXPECT_TRUE(near3(walker->transform().position(), held, 0.0f));
    mover->setEnabled(true);
    runSeconds(0.5);
    // The walker covers 3 m along the path by now. The limit is lower because the straight
    // distance across a bend is shorter.
    EXPECT_GT(glm::distance(walker->transform().position(), held), 2.0f);
}

TEST_F(SplineMoverTest, LoopModesKeepWalking) {
    struct Case {
        LoopMode mode;
        std::vector<int> prefix;
    };
    // Looping reports waypoint 0 again after 3. Going back and forth reports an end once per turn:
    // 3 is followed by 2, not by a second 3.
    for (const Case& c : {Case{LoopMode::Loop, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
                          Case{LoopMode::PingPong, {0, 1, 2, 3, 2, 1, 0, 1, 2}}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        indices.clear();
        mover->loopMode = c.mode;
        mover->speed = 20.0f;
        mover->setPath(path);
        // 240 m on a path of little more than 13 m gives many rounds, so just the beginning of the
        // list is compared.
        runSeconds(12.0);
        EXPECT_TRUE(mover->isMoving());
        // Must be an assertion that stops the test, because the range built below would otherwise
        // run past the end of a short list.
        ASSERT_GE(indices.size(), c.prefix.size());
        EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + static_cast<long>(c.prefix.size())),
                  c.prefix);
    }
}

TEST_F(SplineMoverTest, FinishingQueuesHidingGrabOnTheSimpleAnimation) {
    AnimationClip walk;
    walk.durationSeconds = 1.0f;
    walk.loop = true;
    AnimationClip grab;
    // Long enough to be still current when it is checked: the walk ends after about two seconds
    // and the check comes at four.
    grab.durationSeconds = 10.0f;
    auto* anim = walker->addComponent<SimpleAnimation>();
    anim->addClip("walk", &walk);
    anim->addClip("hidingGrab", &grab);
    anim->play("walk");
    mover->setPath(path);
    runSeconds(1.0);
    EXPECT_EQ(anim->currentClip(), "walk");
    // Passes the end of the path. The looping walk clip would not end by itself, so the change of
    // clip comes from the finished walk.
    runSeconds(3.0);
    EXPECT_FALSE(mover->isMoving());
    EXPECT_EQ(anim->currentClip(), "hidingGrab");

    // Without such a clip the animation is only stopped; a looping walk never finishes.
    GameObject* other = engine.createObject("Other");
    auto* otherAnim = other->addComponent<SimpleAnimation>();
    otherAnim->addClip("walk", &walk);
    otherAnim->play("walk");
    auto* otherMover = other->addComponent<SplineMover>();
    otherMover->speed = 20.0f;
    otherMover->loopMode = LoopMode::Loop;
    otherMover->setPath(path);
    runSeconds(3.0);
    EXPECT_TRUE(otherAnim->isPlaying());
    otherMover->loopMode = LoopMode::None;
    // Starts again on the path the mover already has. Without looping, 20 m/s reaches the end in
    // under a second.
    otherMover->startMove();
    runSeconds(3.0);
    EXPECT_FALSE(otherAnim->isPlaying());
}

TEST_F(SplineMoverTest, SetPathFromAListenerStartsTheNewWalk) {
    GameObject* second = makePathObject({{20, 0, 0}, {24, 0, 0}});
    auto* secondPath = second->addComponent<WaypointPath>();
    mover->onWaypointReached.add([&](int i) {
        // The switch happens inside the report of the last waypoint, while the first walk is about
        // to finish. That finish must not stop the new walk, which reports its own 0 and 1. The
        // path check limits the switch to the first walk.
        if (mover->pathComponent() == path && i == 3) {
            mover->setPath(secondPath);
        }
    });
    mover->setPath(path);
    runSeconds(5.0);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_TRUE(near3(walker->transform().position(), {24, 0, 0}));
}

/// Pauses its mover on waypoint 1 and adds components to its object while being told.
class PausingListener : public Component, public WaypointListener {
public:
    void onWaypointReached(SplineMover& mover, int index) override {
        if (index == 1) {
            mover.pause();
            // Grows the object's component list while the mover is telling its listeners, so the
            // mover must not depend on that list staying unchanged.
            for (int i = 0; i < 16; ++i) {
                gameObject().addComponent<SimpleAnimation>();
            }
        }
    }
};

TEST_F(SplineMoverTest, ListenersMayPauseOnAWaypointAndAddComponents) {
    walker->addComponent<PausingListener>();
    // Added after the pausing listener and expected to get waypoint 1 exactly once, although the
    // pause and the new components come in the middle of that round.
    auto* second = walker->addComponent<ReportListener>();
    std::vector<std::string> journal;
    second->journal = &journal;
    mover->setPath(path);
    runSeconds(2.0);
    EXPECT_TRUE(mover->isPaused());
    // Compared exactly: the rest of the frame's step is not walked once a listener has paused the
    // mover.
    EXPECT_EQ(walker->transform().position(), kPoints[1]) << "held on the waypoint it paused at";
    EXPECT_EQ(journal, (std::vector<std::string>{"listener:0", "listener:1"}));
    mover->resume();
    runSeconds(2.0);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(near3(mover->startPosition(), kPoints[0]));
    // startPosition follows the current settings without a new walk: reversed with startIndex 1 it
    // is point 3 - 1 = 2.
    mover->reverse = true;
    mover->startIndex = 1;
    EXPECT_TRUE(near3(mover->startPosition(), kPoints[2]));
}

TEST_F(SplineMoverTest, FollowsAPathThatMovesWithItsParent) {
    GameObject* bus = engine.createObject("Bus");
    GameObject* seatPath = makePathObject({{0, 0, 0}, {0, 0, 4}}, bus);
    auto* seat = seatPath->addComponent<WaypointPath>();
    mover->speed = 2.0f;
    mover->setPath(seat);
    runSeconds(1.0);
    // The walker is halfway along the 4 m when the parent moves. It must end at the last
    // waypoint's new world position, (0, 0, 4) shifted by 10 in x.
    bus->transform().setPosition({10, 0, 0});
    runSeconds(2.0);
    EXPECT_TRUE(near3(walker->transform().position(), {10, 0, 4}));
}

TEST_F(SplineMoverTest, MoveToPathWalksToTheStartInsteadOfJumping) {
    walker->transform().setPosition({-3, 0, 0});
    mover->moveToPath = true;
    mover->setPath(path);
    EXPECT_TRUE(near3(walker->transform().position(), {-3, 0, 0}));
    // One frame at 6 m/s is 0.1 m towards the path, and the first waypoint is not reported before
    // the walker arrives.
    engine.runFrame(kFrame);
    EXPECT_TRUE(indices.empty());
    EXPECT_NEAR(walker->transform().position().x, -3.0f + 0.1f, 1e-2f);
    // With the frame above this makes 6.1 m: 3 m to reach the path and 3.1 m on it, still short of
    // waypoint 1 at 4 m.
    runSeconds(1.0);
    EXPECT_EQ(indices, (std::vector<int>{0}));
}

TEST_F(SplineMoverTest, MissingOrEmptyPathsAreLoggedErrors) {
    LogCapture log;
    // Covers three ways to have nothing to follow: no path set, an object without the component,
    // and a path without children.
    mover->startMove();
    EXPECT_FALSE(mover->isMoving());
    mover->setPathObject(engine.createObject("NoPathHere"));
    EXPECT_TRUE(log.contains("has no WaypointPath"));
    mover->setPath(engine.createObject("Empty")->addComponent<WaypointPath>());
    EXPECT_TRUE(log.contains("no waypoints"));
    runSeconds(0.5);
    EXPECT_TRUE(indices.empty());
    // A path destroyed mid-walk ends the walk.
    mover->setPath(path);
    // The mover must notice that its path is gone in the frames that follow and stop there.
    engine.destroy(pathObject);
    runSeconds(0.5);
    EXPECT_FALSE(mover->isMoving());
}

TEST_F(SplineMoverTest, SceneOperationsWork) {
    ArgValue arg;
    // The operation is handed the object that carries the path, as a scene would do, not the
    // component itself.
    arg.object = ObjectRef(pathObject);
    arg.isObject = true;
    ASSERT_TRUE(types.registry.call(*mover, "setPath", std::span<const ArgValue>(&arg, 1)));
    runSeconds(0.5);
    ASSERT_TRUE(types.registry.call(*mover, "pause", {}));
    Json result;
    ASSERT_TRUE(types.registry.call(*mover, "isPaused", {}, &result));
    EXPECT_EQ(result, true);
    // The mover is paused 3 m along, before waypoint 1, so the index it still answers with is 0.
    ASSERT_TRUE(types.registry.call(*mover, "currentIndex", {}, &result));
    EXPECT_EQ(result, 0);
}

} // namespace

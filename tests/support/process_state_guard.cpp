// Linked into every test binary: a test fails when it leaves process-wide state behind that would
// change the tests after it in the same process (gtest_shuffle runs them in any order): the log's
// console switch, level and listeners, or an engine still alive.
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace {

struct ProcessState {
    bool consoleEnabled = true;
    eng::LogLevel minimumLevel = eng::LogLevel::Info;
    size_t logListeners = 0;
    size_t liveEngines = 0;

    static ProcessState now() {
        return {eng::Log::consoleEnabled(), eng::Log::minimumLevel(), eng::Log::listenerCount(),
                eng::Engine::liveCount()};
    }
};

class ProcessStateGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_before = ProcessState::now(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        ProcessState after = ProcessState::now();
        EXPECT_EQ(after.consoleEnabled, m_before.consoleEnabled) << "the test left the log console switched";
        EXPECT_EQ(after.minimumLevel, m_before.minimumLevel) << "the test left the log level changed";
        EXPECT_EQ(after.logListeners, m_before.logListeners) << "the test left a log listener behind";
        EXPECT_EQ(after.liveEngines, m_before.liveEngines) << "the test left an engine alive";
    }
    ProcessState m_before;
};

const bool kGuardInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard);
    return true;
}();

} // namespace

#pragma once
#include "engine/platform/simulated_android_bridge.h"

#include <string>
#include <vector>

namespace eng {

/// The bridge's twin for tests: the Android model of SimulatedAndroidBridge, recording every call,
/// every intent an activity was asked to start and every plug-in call. Runnables posted to the UI
/// thread wait until runUiThread() runs them, as on a device they run later on another thread.
class RecordingAndroidBridge : public SimulatedAndroidBridge {
public:
    /// Runnables never run are dropped (with the references they hold) while the model still stands.
    ~RecordingAndroidBridge() override;
    /// Intents the activity was asked to start, in order.
    std::vector<Intent> startedActivities() const;
    /// Plug-in methods called, in order ("EnableImmersiveMode", "ImmersiveModeFromCache", ...).
    std::vector<std::string> pluginCalls() const;
    /// Calls the model did not know.
    std::vector<Call> unsupportedCalls() const;
    size_t pendingUiRunnables() const;
    /// Runs the runnables posted so far (and those they post), in order; returns how many ran.
    int runUiThread();

protected:
    void startActivity(const Intent& intent) override;
    void runOnUiThread(JavaRunnable runnable) override;
    void pluginCall(const std::string& method) override;
    void unsupported(const Call& call) override;

private:
    mutable std::mutex m_recordMutex;
    std::vector<Intent> m_started;
    std::vector<std::string> m_pluginCalls;
    std::vector<Call> m_unsupported;
    std::vector<JavaRunnable> m_uiQueue;
};

} // namespace eng

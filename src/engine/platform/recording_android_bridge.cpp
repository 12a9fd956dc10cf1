/*
 * Records what the simulated Android model asks of its activity and plug-in, and queues UI
 * runnables until a test runs them. The hooks at the end append to the lists, the getters return
 * copies, and one mutex guards them all.
 */
#include "engine/platform/recording_android_bridge.h"

namespace eng {

RecordingAndroidBridge::~RecordingAndroidBridge() {
    // Declared outside the locked block so that the runnables are destroyed after the mutex is
    // released but before the base class goes.
    std::vector<JavaRunnable> dropped;
    {
        std::lock_guard lock(m_recordMutex);
        dropped.swap(m_uiQueue);
    }
}

std::vector<SimulatedAndroidBridge::Intent> RecordingAndroidBridge::startedActivities() const {
    std::lock_guard lock(m_recordMutex);
    return m_started;
}

std::vector<std::string> RecordingAndroidBridge::pluginCalls() const {
    std::lock_guard lock(m_recordMutex);
    return m_pluginCalls;
}

std::vector<SimulatedAndroidBridge::Call> RecordingAndroidBridge::unsupportedCalls() const {
    std::lock_guard lock(m_recordMutex);
    return m_unsupported;
}

size_t RecordingAndroidBridge::pendingUiRunnables() const {
    std::lock_guard lock(m_recordMutex);
    return m_uiQueue.size();
}

int RecordingAndroidBridge::runUiThread() {
    int ran = 0;
    while (true) {
        JavaRunnable next;
        {
            // The lock covers only taking the runnable. It runs unlocked because it may post
            // another one or call back into the bridge, which would lock the same mutex again.
            std::lock_guard lock(m_recordMutex);
            if (m_uiQueue.empty()) {
                return ran;
            }
            next = std::move(m_uiQueue.front());
            m_uiQueue.erase(m_uiQueue.begin());
        }
        // An empty runnable is skipped but still counts as run.
        if (next) {
            next();
        }
        ++ran;
    }
}

void RecordingAndroidBridge::startActivity(const Intent& intent) {
    std::lock_guard lock(m_recordMutex);
    m_started.push_back(intent);
}

void RecordingAndroidBridge::runOnUiThread(JavaRunnable runnable) {
    std::lock_guard lock(m_recordMutex);
    m_uiQueue.push_back(std::move(runnable));
}

void RecordingAndroidBridge::pluginCall(const std::string& method) {
    std::lock_guard lock(m_recordMutex);
    m_pluginCalls.push_back(method);
}

void RecordingAndroidBridge::unsupported(const Call& call) {
    std::lock_guard lock(m_recordMutex);
    m_unsupported.push_back(call);
}

} // namespace eng

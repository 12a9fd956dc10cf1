#pragma once
#include "engine/core/engine_system.h"
#include "engine/scene/scene_loader.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

/// One scene of the build table: its build index (-1 for scenes reached only by name), its name
/// and its file under assets/scenes.
struct SceneEntry {
    int index = -1;
    std::string name;
    std::string file;
};

/// A scene load running in the background: the file is read and parsed on a worker; isDone()
/// turns true once the minimum time has passed and the parse has finished, and the scene then
/// replaces the current one after that frame. A real-time frame never waits for the worker (see
/// Time::realTime).
class AsyncSceneLoad {
public:
    bool isDone() const { return m_done; }
    /// True once the load turned out to be unusable (a broken or missing file): the current scene
    /// stays, and the error was logged.
    bool failed() const { return m_failed; }
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    SceneEntry entry;
    std::future<std::shared_ptr<Json>> parsed;
    LoadError error; // written by the worker before `parsed` is ready
    double readyAtUnscaled = 0;
    bool m_done = false;
    bool m_failed = false;
    bool activated = false;
};

/// The scene table and scene changes. Loads requested during a frame take effect at its end.
class SceneManager : public EngineSystem {
public:
    using LoadedListener = std::function<void(const SceneEntry&)>;
    /// Reads and parses a scene file: null, with the error, when it cannot be used. Runs on a worker
    /// for background loads.
    using SceneReader = std::function<std::shared_ptr<Json>(const SceneEntry&, LoadError*)>;

    /// Minimum time a background load takes, so a loading screen is seen (unscaled seconds).
    static constexpr double kMinBackgroundLoadSeconds = 0.5;

    explicit SceneManager(Engine& engine);
    ~SceneManager() override;

    static constexpr const char* kBuildTableFile = "scenes/build.json";

    /// Reads assets/scenes/build.json. False (with the error) on a bad table.
    bool loadBuildTable(LoadError* error);
    /// Takes the scene table from a parsed build.json; false (with the error, and the table as it was)
    /// when it is bad.
    bool readBuildTable(const Json& doc, LoadError* error);
    void setBuildTable(std::vector<SceneEntry> entries) { m_entries = std::move(entries); }
    const std::vector<SceneEntry>& entries() const { return m_entries; }
    const SceneEntry* byIndex(int index) const;
    const SceneEntry* byName(const std::string& name) const;
    bool hasScene(const std::string& name) const { return byName(name) != nullptr; }

    /// Requests a scene change at the end of the frame. Unknown scenes log an error and change nothing,
    /// and so does a scene file that turns out to be broken: the new scene is built and checked in
    /// full before the current one is unloaded.
    bool loadScene(int buildIndex);
    bool loadScene(const std::string& name);
    std::shared_ptr<AsyncSceneLoad> loadSceneAsync(int buildIndex);

    /// Loads a scene at once (program start, tests). False with the error logged on failure.
    bool loadSceneNow(const std::string& name);
    bool loadSceneNow(int buildIndex);

    /// Copies a template at a position and rotation, live at once.
    GameObject* instantiate(const std::string& templateName, const glm::vec3& position = glm::vec3(0),
                            const glm::quat& rotation = glm::quat(1, 0, 0, 0), GameObject* parent = nullptr);

    /// Checks every scene of the table and every template file; false with the first error. The
    /// files are built in a scratch engine, so the check leaves nothing behind in this one.
    bool validateAll(LoadError* error);

    const SceneEntry& current() const { return m_current; }
    void addLoadedListener(LoadedListener l) { m_listeners.push_back(std::move(l)); }
    SceneLoader& loader() { return m_loader; }
    /// Replaces how scene files are read (tests slow a background read down with it); null restores
    /// reading them from the assets.
    void setSceneReader(SceneReader reader) { m_reader = std::move(reader); }

    void endFrame(Engine& engine) override;

private:
    bool activate(const SceneEntry& entry, const Json& doc);
    std::shared_ptr<Json> parseFile(const SceneEntry& entry, LoadError* error) const;
    void reportError(const LoadError& e);

    Engine& m_engine;
    SceneLoader m_loader;
    std::vector<SceneEntry> m_entries;
    SceneEntry m_current;
    std::optional<SceneEntry> m_pending;
    std::vector<std::shared_ptr<AsyncSceneLoad>> m_async;
    std::vector<LoadedListener> m_listeners;
    SceneReader m_reader;
};

} // namespace eng

/*
 * Keeps the table of scenes and swaps the current scene for another. Requests made during a frame
 * wait in m_pending or m_async, and endFrame carries out at most one of them: parseFile yields the
 * JSON, then activate builds the new objects and unloads the old ones. For a background load a
 * worker runs parseFile, while the building stays on the thread that calls endFrame. loadSceneNow
 * takes the same two steps at once.
 */
#include "engine/scene/scene_manager.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/json_number.h"
#include "engine/core/log.h"
#include "engine/scene/scene_base.h"

#include <chrono>
#include <filesystem>
#include <set>

namespace eng {

SceneManager::SceneManager(Engine& engine) : m_engine(engine), m_loader(engine) {
    engine.setScenes(this);
    engine.addSystem(this);
}

// A worker started by loadSceneAsync uses this manager and a raw pointer to its load, so each one
// must finish before the members go.
SceneManager::~SceneManager() {
    for (auto& a : m_async) {
        if (a->parsed.valid()) {
            a->parsed.wait();
        }
    }
    m_engine.removeSystem(this);
    // Another manager may have registered itself since; its registration is left alone.
    if (&m_engine.scenes() == this) {
        m_engine.setScenes(nullptr);
    }
}

bool SceneManager::loadBuildTable(LoadError* error) {
    LoadError readError;
    std::shared_ptr<Json> parsed = readJsonAsset(kBuildTableFile, "missing build table", &readError);
    if (!parsed) {
        if (error) {
            *error = readError;
        }
        return false;
    }
    return readBuildTable(*parsed, error);
}

// Entries collect in a local list that replaces m_entries only after the last check, so a bad
// table leaves the old one in use.
bool SceneManager::readBuildTable(const Json& doc, LoadError* error) {
    const std::string file = kBuildTableFile;
    auto fail = [&](const std::string& field, const std::string& message) {
        if (error) {
            *error = {file, "", field, message};
        }
        return false;
    };
    if (!doc.is_object()) {
        return fail("", "not a JSON object");
    }
    // The contains() test has to come first, since operator[] on a const Json must not be given a
    // missing key.
    if (!doc.contains("format") || doc["format"] != SceneLoader::kFormat) {
        return fail("format", "expected \"format\": " + std::to_string(SceneLoader::kFormat));
    }
    if (!doc.contains("scenes") || !doc["scenes"].is_array()) {
        return fail("scenes", "expected an array of scenes");
    }
    std::vector<SceneEntry> entries;
    std::set<int> indices;
    std::set<std::string> names;
    for (size_t i = 0; i < doc["scenes"].size(); ++i) {
        const Json& s = doc["scenes"][i];
        std::string field = "scenes[" + std::to_string(i) + "]";
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") ||
            !s["file"].is_string()) {
            return fail(field, "a scene needs a \"name\" and a \"file\"");
        }
        // Index -1 stays when the file gives none; such a scene can be found by name but not by
        // index, and several scenes may share it.
        SceneEntry e{-1, s["name"].get<std::string>(), s["file"].get<std::string>()};
        if (s.contains("index")) {
            std::optional<int> index =
                s["index"].is_number_integer() ? json_number::as<int>(s["index"]) : std::nullopt;
            if (!index || *index < 0) {
                return fail(field + ".index", "expected a build index from 0");
            }
            e.index = *index;
            if (!indices.insert(e.index).second) {
                return fail(field + ".index", "duplicate build index " + std::to_string(e.index));
            }
        }
        if (!names.insert(e.name).second) {
            return fail(field + ".name", "duplicate scene name '" + e.name + "'");
        }
        if (!Assets::find("scenes/" + e.file)) {
            return fail(field + ".file", "missing scene file '" + e.file + "'");
        }
        entries.push_back(std::move(e));
    }
    m_entries = std::move(entries);
    return true;
}

// The result points into m_entries and goes stale when the table is replaced, so requests that
// outlive the call store a copy of the entry.
const SceneEntry* SceneManager::byIndex(int index) const {
    for (const SceneEntry& e : m_entries) {
        // Without the index >= 0 test, a lookup of -1 would return the first scene that has no
        // build index.
        if (e.index == index && index >= 0) {
            return &e;
        }
    }
    return nullptr;
}

const SceneEntry* SceneManager::byName(const std::string& name) const {
    for (const SceneEntry& e : m_entries) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

bool SceneManager::loadScene(int buildIndex) {
    const SceneEntry* e = byIndex(buildIndex);
    if (!e) {
        logError("No scene has build index {}", buildIndex);
        return false;
    }
    // There is one slot, so a later request in the same frame replaces this one.
    m_pending = *e;
    return true;
}

bool SceneManager::loadScene(const std::string& name) {
    const SceneEntry* e = byName(name);
    if (!e) {
        logError("No scene is named '{}'", name);
        return false;
    }
    m_pending = *e;
    return true;
}

// Runs on the calling thread for loadSceneNow and validateAll, and on a worker for loadSceneAsync,
// so whatever it reads must not change while a background load is under way.
std::shared_ptr<Json> SceneManager::parseFile(const SceneEntry& entry, LoadError* error) const {
    const std::string file = "scenes/" + entry.file;
    std::shared_ptr<Json> doc =
        m_reader ? m_reader(entry, error) : readJsonAsset(file, "missing scene file", error);
    return expandSceneBase(std::move(doc), file, error);
}

std::shared_ptr<AsyncSceneLoad> SceneManager::loadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncSceneLoad>();
    const SceneEntry* e = byIndex(buildIndex);
    if (!e) {
        logError("No scene has build index {}", buildIndex);
        return op;
    }
    op->entry = *e;
    // The earliest time endFrame may mark the load done: requested at 10.0 s, it is not done
    // before 10.5 s, however fast the parse.
    op->readyAtUnscaled = m_engine.time().unscaledTime() + kMinBackgroundLoadSeconds;
    SceneEntry entry = *e;
    // The worker holds a raw pointer to op, which m_async keeps alive until endFrame takes the
    // result, even if the caller drops its own pointer. The entry is copied because e points into
    // a table that may be replaced meanwhile.
    op->parsed = std::async(std::launch::async, [this, entry, op = op.get()] {
        auto doc = parseFile(entry, &op->error);
        return doc;
    });
    m_async.push_back(op);
    return op;
}

void SceneManager::reportError(const LoadError& e) {
    logError("Broken scene data: {}", e.text());
}

bool SceneManager::activate(const SceneEntry& entry, const Json& doc) {
    // Everything of the new scene is built and checked before the old one goes, so a broken file
    // leaves the player where they were.
    LoadError err;
    auto roots = m_loader.buildDormantScene(doc, "scenes/" + entry.file, &err);
    if (!roots) {
        reportError(err);
        return false;
    }
    // Old and new objects exist side by side here, so the new roots are passed along to tell them
    // apart.
    m_engine.unloadSceneObjects(*roots);
    for (GameObject* r : *roots) {
        m_engine.makeLive(r);
    }
    // Set after makeLive, so code that runs inside it still gets the former scene from current();
    // the listeners below already see the new one.
    m_current = entry;
    m_engine.notifySceneLoaded();
    for (auto& l : m_listeners) {
        l(entry);
    }
    return true;
}

bool SceneManager::loadSceneNow(const std::string& name) {
    const SceneEntry* e = byName(name);
    if (!e) {
        logError("No scene is named '{}'", name);
        return false;
    }
    LoadError err;
    auto doc = parseFile(*e, &err);
    if (!doc) {
        reportError(err);
        return false;
    }
    return activate(*e, *doc);
}

bool SceneManager::loadSceneNow(int buildIndex) {
    const SceneEntry* e = byIndex(buildIndex);
    if (!e) {
        logError("No scene has build index {}", buildIndex);
        return false;
    }
    // Goes on by name, which readBuildTable keeps unique, so the entry found there is the same
    // one.
    return loadSceneNow(e->name);
}

GameObject* SceneManager::instantiate(const std::string& templateName, const glm::vec3& position,
                                      const glm::quat& rotation, GameObject* parent) {
    LoadError err;
    GameObject* o = m_loader.instantiate(templateName, position, rotation, parent, &err);
    if (!o) {
        reportError(err);
    }
    return o;
}

bool SceneManager::validateAll(LoadError* error) {
    // Everything is built in an engine of its own that ends with the check. Built here, the check's
    // objects would use up handle slots and generations (and fill per-engine state and the parsed
    // templates), so the objects of the run after it would be numbered otherwise than in a run
    // without the check, and anything ordered or phased by handle would go differently.
    Engine checking(m_engine.registry());
    // The loader keeps a reference to the scratch engine, so it is declared after it and destroyed
    // before it.
    SceneLoader loader(checking);
    for (const SceneEntry& e : m_entries) {
        auto doc = parseFile(e, error);
        if (!doc || !loader.validateScene(*doc, "scenes/" + e.file, error)) {
            return false;
        }
    }
    namespace fs = std::filesystem;
    fs::path dir = fs::path(Assets::assetsDir()) / "templates";
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir, ec)) {
            if (f.path().extension() == ".json") {
                names.push_back(f.path().stem().string());
            }
        }
        // Directory order is unspecified; sorting makes the first error reported the same on each
        // run.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            if (!loader.validateTemplate(n, error)) {
                return false;
            }
        }
    }
    return true;
}

void SceneManager::endFrame(Engine& engine) {
    (void)engine;
    // Background loads become done once their minimum time has passed and their parse has finished.
    // A real-time frame only asks whether it has; a fixed-step run waits for it then (see Time).
    for (auto& a : m_async) {
        // The 1e-9 absorbs rounding in a clock summed from small steps, which might otherwise miss
        // the ready time by a hair and cost one more frame.
        if (a->m_done || !a->parsed.valid() || m_engine.time().unscaledTime() + 1e-9 < a->readyAtUnscaled) {
            continue;
        }
        if (!m_engine.time().realTime()) {
            a->parsed.wait();
        }
        // A zero timeout only polls. After the wait above it is ready at once, so in a fixed-step
        // run the frame depends on the clock and not on the worker's speed.
        a->m_done = a->parsed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    if (m_pending) {
        SceneEntry e = *m_pending;
        // Cleared before loading, so a loadScene call made by code that runs during the load is
        // kept for the next frame.
        m_pending.reset();
        loadSceneNow(e.name);
        // A direct request goes ahead of background loads; one that is done stays in m_async for a
        // later frame.
        return;
    }
    for (size_t i = 0; i < m_async.size(); ++i) {
        // A copy of the shared pointer, since the erase below drops the list's own and the load is
        // still used after it.
        auto a = m_async[i];
        // A load whose allowSceneActivation is false stays in the list, done, until the flag is
        // set.
        if (a->m_done && a->allowSceneActivation && !a->activated) {
            a->activated = true;
            std::shared_ptr<Json> doc = a->parsed.get(); // finished: isDone() said so
            // Removed before activate, because code run by the new scene may start another
            // background load and so change m_async. The return after activation keeps the loop
            // from going on over a changed list.
            m_async.erase(m_async.begin() + static_cast<long>(i));
            if (!doc) {
                a->m_failed = true;
                reportError(a->error);
                return;
            }
            a->m_failed = !activate(a->entry, *doc);
            return;
        }
    }
}

} // namespace eng

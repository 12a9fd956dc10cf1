/*
 * Loads the scenes of the build table one by one in a headless engine with the navigation system
 * attached, and checks that the resulting navmesh files are in the output folder. A log listener
 * counts errors meanwhile, so a scene that loads but logs an error also counts as failed. The
 * first such scene ends the run. The caller gets a success flag and a list of the meshes.
 */
#include "scene_navmeshes.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/game_types.h"

#include <filesystem>

namespace gennav {

namespace fs = std::filesystem;

// Built on the first call and kept until the program ends, so later calls return the same
// registry.
eng::Registry& gameRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerEngineTypes(r);
        game::registerGameTypes(r);
        return r;
    }();
    return registry;
}

namespace {

// Looks only at the folder's own entries, not at subfolders. With the error code, a folder that
// can't be opened gives an empty loop instead of an exception.
void removeStoredNavMeshes(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".navmesh") {
            fs::remove(entry.path(), ec);
        }
    }
}

} // namespace

bool bakeSceneNavMeshes(const std::string& assetsDir, const std::string& generatedDir,
                        const std::string& outputDir, std::vector<StoredNavMesh>& stored) {
    std::error_code ec;
    fs::create_directories(outputDir, ec);
    // Has to come before baking: a file left from an earlier run could otherwise satisfy the
    // existence check below.
    removeStoredNavMeshes(outputDir);
    eng::Assets::setDirectories(assetsDir, generatedDir);

    int errors = 0;
    // The listener holds a reference to the local counter, so it has to be removed before this
    // function returns.
    const int listener = eng::Log::addListener([&errors](eng::LogLevel level, std::string_view) {
        errors += level == eng::LogLevel::Error ? 1 : 0;
    });
    bool ok = true;
    {
        const eng::NavMeshCache cache({}, outputDir);
        eng::RecastNavSystem backEnd;
        eng::NavigationSystem navigation(&backEnd);
        navigation.setMeshCache(&cache);
        eng::Engine engine(gameRegistry());
        // Objects made with a scene may ask for the device's services (the kept start-up objects
        // read the saved settings and the platform flags): the baker's engine has the headless twins.
        eng::MemoryPreferences prefs;
        eng::AppServices app;
        engine.setPrefs(&prefs);
        engine.setApp(&app);
        eng::SceneManager scenes(engine);
        engine.addSystem(&navigation);
        eng::LoadError error;
        if (!scenes.loadBuildTable(&error)) {
            eng::logError("gen_navmesh: {}", error.text());
            ok = false;
        }
        // If the build table failed to load, the list is empty: the loop is skipped, but the
        // system and the listener are still removed.
        for (const eng::SceneEntry& entry : ok ? scenes.entries() : std::vector<eng::SceneEntry>{}) {
            const int before = errors;
            if (!scenes.loadSceneNow(entry.name) || errors > before) {
                eng::logError("gen_navmesh: the scene {} could not be loaded and baked", entry.name);
                ok = false;
                break;
            }
            for (size_t i = 0; i < eng::navAreaCount; ++i) {
                const eng::NavMeshInfo& info = navigation.meshInfo(eng::NavArea(i));
                if (info.source == eng::NavMeshSource::None) {
                    continue;
                }
                // A missing file fails the run without ending the loop, so the remaining areas and
                // scenes are still checked. The mesh is listed either way.
                if (!fs::is_regular_file(fs::path(outputDir) /
                                         eng::NavMeshCache::fileName(eng::NavArea(i), info.key))) {
                    eng::logError("gen_navmesh: the {} navmesh of {} was not stored",
                                  eng::navAreaName(eng::NavArea(i)), entry.name);
                    ok = false;
                }
                stored.push_back({entry.name, eng::NavArea(i), info.key, info.surfaces});
            }
            engine.unloadSceneObjects();
        }
        engine.removeSystem(&navigation);
    }
    eng::Log::removeListener(listener);
    return ok;
}

} // namespace gennav

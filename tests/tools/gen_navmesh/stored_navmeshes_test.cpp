// The navmeshes stored at build time are those a fresh bake of the current scenes gives: the game
// loads them instead of baking, so a stale store would put agents on yesterday's streets.
#include "scene_navmeshes.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/scene/scene_manager.h"
#include "game/state/game_contants.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The game's scenes with Recast navigation, reading stored navmeshes from `cache` (or baking
/// every one when it is null).
struct NavigatedGame {
    explicit NavigatedGame(const eng::NavMeshCache* cache) {
        navigation.setMeshCache(cache);
        engine.addSystem(&navigation);
        eng::LoadError error;
        loaded = scenes.loadBuildTable(&error);
        EXPECT_TRUE(loaded) << error.text();
    }
    ~NavigatedGame() {
        engine.unloadSceneObjects();
        engine.removeSystem(&navigation);
    }

    eng::RecastNavSystem backEnd;
    eng::NavigationSystem navigation{&backEnd};
    eng::Engine engine{gennav::gameRegistry()};
    eng::SceneManager scenes{engine};
    bool loaded = false;
};

class StoredNavMeshes : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
    }
    void TearDown() override {
        game::GameContants::resetToProcessStart();
        eng::Log::setConsoleEnabled(true);
    }

    // Read only: the test never writes beside the build's files.
    const eng::NavMeshCache stored{{std::string(BUSGAME_GENERATED_DIR) + "/navmesh"}, ""};
};

/// What loading one scene gave for one area.
struct SceneNavMesh {
    eng::NavMeshInfo info;
    std::vector<uint8_t> bytes;
};

/// Loads every scene of the build table in turn and keeps each area's navmesh, by scene and area.
std::map<std::pair<std::string, int>, SceneNavMesh> loadEveryScene(const eng::NavMeshCache* cache) {
    std::map<std::pair<std::string, int>, SceneNavMesh> out;
    NavigatedGame game(cache);
    for (const eng::SceneEntry& entry : game.scenes.entries()) {
        EXPECT_TRUE(game.scenes.loadSceneNow(entry.name)) << entry.name;
        for (size_t i = 0; i < eng::navAreaCount; ++i) {
            out[{entry.name, int(i)}] = {game.navigation.meshInfo(eng::NavArea(i)),
                                         game.backEnd.saveNavMesh(eng::NavArea(i))};
        }
        game.engine.unloadSceneObjects();
    }
    return out;
}

TEST_F(StoredNavMeshes, EverySceneWithSurfacesLoadsStoredNavMeshesThatMatchAFreshBake) {
    const auto fromStore = loadEveryScene(&stored);
    const auto fresh = loadEveryScene(nullptr);
    ASSERT_EQ(fromStore.size(), fresh.size());
    int navmeshes = 0;
    for (const auto& [where, baked] : fresh) {
        const std::string& scene = where.first;
        const char* area = eng::navAreaName(eng::NavArea(where.second));
        const SceneNavMesh& loaded = fromStore.at(where);
        EXPECT_EQ(loaded.info.surfaces, baked.info.surfaces) << scene << ", " << area;
        if (baked.info.source == eng::NavMeshSource::None) {
            EXPECT_EQ(loaded.info.source, eng::NavMeshSource::None) << scene << ", " << area;
            continue;
        }
        ++navmeshes;
        EXPECT_EQ(loaded.info.source, eng::NavMeshSource::Stored)
            << "no stored " << area << " navmesh for the scene " << scene
            << " as it is now; building the program bakes them again (target generated_navmeshes)";
        EXPECT_TRUE(loaded.bytes == baked.bytes)
            << "the stored " << area << " navmesh of " << scene << " differs from a fresh bake";
    }
    EXPECT_GE(navmeshes, 2) << "the gameplay scene has sidewalks and roads";
}

TEST_F(StoredNavMeshes, EveryLevelOfTheGameplaySceneFindsItsNavMeshesStored) {
    NavigatedGame game(&stored);
    ASSERT_TRUE(game.loaded);
    for (int level = 0; level < 10; ++level) {
        game::GameContants::currentLevel = level;
        ASSERT_TRUE(game.scenes.loadSceneNow("Gameplay"));
        for (eng::NavArea area : {eng::NavArea::Sidewalk, eng::NavArea::Road}) {
            EXPECT_EQ(game.navigation.meshInfo(area).source, eng::NavMeshSource::Stored)
                << "level " << level << ", " << eng::navAreaName(area);
            EXPECT_TRUE(game.navigation.hasNavMesh(area));
        }
        game.engine.unloadSceneObjects();
    }
}

} // namespace

#pragma once
#include "engine/navigation/nav_system.h"

#include <string>
#include <vector>

namespace eng {
class Registry;
}

namespace gennav {

/// The engine's and the game's component types, as the program registers them.
eng::Registry& gameRegistry();

/// One navmesh of one scene, as the baker stored it.
struct StoredNavMesh {
    std::string scene;
    eng::NavArea area = eng::NavArea::Sidewalk;
    std::string key;
    int surfaces = 0;
};

/// Loads every scene of the build table under `assetsDir` as the game does (with the game's
/// component types and the generated files of `generatedDir`) and stores the navmeshes the navigation
/// system bakes for it in `outputDir`, under the keys of their input; earlier files there are removed
/// first. Returns false, after logging why, when the table or a scene cannot be loaded or a navmesh
/// cannot be baked or stored.
bool bakeSceneNavMeshes(const std::string& assetsDir, const std::string& generatedDir,
                        const std::string& outputDir, std::vector<StoredNavMesh>& stored);

} // namespace gennav

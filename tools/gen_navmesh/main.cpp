// Bakes the navmeshes of every scene of the build table: gen_navmesh ASSETS_DIR GENERATED_DIR OUTPUT_DIR
#include "scene_navmeshes.h"

#include "engine/core/log.h"

#include <fstream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (argc != 4) {
        eng::logError("usage: gen_navmesh ASSETS_DIR GENERATED_DIR OUTPUT_DIR");
        return 2;
    }
    eng::Log::setMinimumLevel(eng::LogLevel::Warning);
    std::vector<gennav::StoredNavMesh> stored;
    if (!gennav::bakeSceneNavMeshes(argv[1], argv[2], argv[3], stored)) {
        return 1;
    }
    // The list of what was baked is also the build's record that this step ran.
    nlohmann::json list = nlohmann::json::array();
    for (const gennav::StoredNavMesh& s : stored) {
        list.push_back({{"scene", s.scene},
                        {"area", eng::navAreaName(s.area)},
                        {"key", s.key},
                        {"surfaces", s.surfaces}});
    }
    const std::string path = std::string(argv[3]) + "/navmeshes.json";
    std::ofstream out(path, std::ios::trunc);
    out << list.dump(1) << "\n";
    out.close();
    if (!out) {
        eng::logError("gen_navmesh: cannot write {}", path);
        return 1;
    }
    eng::Log::setMinimumLevel(eng::LogLevel::Info);
    eng::logInfo("gen_navmesh: {} navmesh(es) stored in {}", stored.size(), argv[3]);
    return 0;
}

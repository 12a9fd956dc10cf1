// Scene and template files (assets/scenes, assets/templates, the ten level templates among them) and
// the build table, through the loader's checks as --validate runs them: every input must end in a
// loaded scene or a clear error, never a crash, a hang or a sanitizer report.
#include "fuzz_support.h"

#include "engine/core/engine.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/scene_manager.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    static eng::Engine engine(fuzz::registry(), 1);
    static eng::SceneManager scenes(engine);
    std::optional<nlohmann::json> doc = fuzz::parseJson(data, size);
    if (!doc) {
        return 0;
    }
    eng::LoadError error;
    if (doc->is_object() && doc->contains("scenes")) {
        scenes.readBuildTable(*doc, &error);
        return 0;
    }
    // A template file is one root object; it is checked as a scene holding that object.
    if (doc->is_object() && doc->contains("root")) {
        nlohmann::json scene = {{"objects", nlohmann::json::array({(*doc)["root"]})}};
        if (doc->contains("format")) {
            scene["format"] = (*doc)["format"];
        }
        *doc = std::move(scene);
    }
    scenes.loader().validateScene(*doc, "fuzz.json", &error);
    return 0;
}

// Renders the picture of each level for the menu's level tiles: the town seen from the level's
// start point (the start points of the gameplay scene's VehiclePositions), a bus standing there, as
// PNG files level_0.png .. level_9.png. Offscreen; without a GL context it writes nothing and says
// so (the menu then keeps its icons).
//   level_previews GAMEPLAY_SCENE OUTPUT_DIRECTORY
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/gl_window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_layers.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene_manager.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 264; // the level tiles are a little taller than wide
constexpr int kHeight = 284;

// A child without a position or rotation keeps these defaults, so it stands at the origin facing
// +Z.
struct StartPoint {
    glm::vec3 position{0.0f};
    float yawDegrees = 0.0f;
};

/// The start points in level order, read from the scene's VehiclePositions children.
std::vector<StartPoint> readStartPoints(const std::string& scenePath) {
    // A file that cannot be opened leaves the text empty. Empty text does not parse, so a missing
    // scene and a malformed one both end as an empty list, which main turns into exit code 1.
    std::ifstream file(scenePath);
    std::stringstream text;
    text << file.rdbuf();
    // The last argument turns parse exceptions off; bad input comes back as a discarded value,
    // tested below.
    const nlohmann::json scene = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<StartPoint> out;
    if (scene.is_discarded() || !scene.contains("objects")) {
        return out;
    }
    for (const auto& o : scene["objects"]) {
        if (o.value("name", "") != "VehiclePositions") {
            continue;
        }
        // The order of the children is kept, as the index in the returned list becomes the number
        // in the picture's file name.
        for (const auto& c : o.value("children", nlohmann::json::array())) {
            StartPoint p;
            if (c.contains("position")) {
                p.position = {c["position"][0].get<float>(), c["position"][1].get<float>(),
                              c["position"][2].get<float>()};
            }
            if (c.contains("rotation")) {
                // Only the middle angle, the turn about the y axis in degrees, is used; pitch and
                // roll are dropped.
                p.yawDegrees = c["rotation"][1].get<float>();
            }
            out.push_back(p);
        }
    }
    return out;
}

eng::GameObject* makeBus(eng::Engine& engine) {
    eng::GameObject* bus = engine.createObject("PreviewBus");
    // Each name serves twice, as the child object's name and as the mesh it shows. The parts hang
    // under one parent, so moving that parent moves the whole bus.
    for (const char* part : {"bus_body", "bus_glass", "bus_roof", "bus_bumpers", "bus_lights"}) {
        eng::GameObject* o = engine.createObject(part, bus);
        auto* r = o->addComponent<eng::MeshRenderer>();
        r->setMesh(part);
        // The conversion to std::string makes == compare the characters; two const char* would
        // compare addresses.
        r->setColor(std::string(part) == "bus_glass" ? eng::Color{0.2f, 0.3f, 0.4f, 1}
                                                     : eng::Color{0.95f, 0.75f, 0.1f, 1});
    }
    return bus;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        eng::logError("usage: level_previews GAMEPLAY_SCENE OUTPUT_DIRECTORY");
        return 2;
    }
    const std::vector<StartPoint> starts = readStartPoints(argv[1]);
    if (starts.empty()) {
        eng::logError("level_previews: no start points in '{}'", argv[1]);
        return 1;
    }
    const std::string out = argv[2];
    std::filesystem::create_directories(out);
    // The final 0 keeps a driver already set in the environment. This has to come before the
    // window is created, because SDL picks its video driver when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    eng::GlWindowSettings ws;
    ws.width = kWidth;
    ws.height = kHeight;
    ws.hidden = true;
    ws.vsync = false;
    auto window = eng::GlWindow::create(ws);
    eng::GlRendererSettings rs;
    rs.enableImGui = false;
    // Without a window no renderer is tried, so the one null check below covers both failures.
    auto renderer = window ? eng::GlRenderer::create(*window, rs) : nullptr;
    if (!renderer) {
        eng::logWarning("level_previews: no offscreen GL context; the level tiles keep their icons");
        // Exit code 0, so a caller that checks it does not stop over the absent pictures.
        return 0;
    }
    const std::filesystem::path sceneDir = std::filesystem::path(argv[1]).parent_path();
    // The asset directory is two levels above the scene file: for data/scenes/game.json it is
    // data.
    eng::Assets::setDirectories(sceneDir.parent_path().string(), out);
    eng::Registry registry;
    eng::registerEngineTypes(registry);
    eng::Engine engine(registry);
    eng::SceneManager scenes(engine);
    // The render system gets a plain pointer. The renderer is declared earlier, so it is destroyed
    // after the render system.
    eng::RenderSystem render(engine, renderer.get());
    engine.addSystem(&render);
    if (!scenes.instantiate("town")) {
        eng::logError("level_previews: the town template did not load");
        return 1;
    }
    // One bus and one camera serve all the pictures; the loop only moves them.
    eng::GameObject* bus = makeBus(engine);
    eng::GameObject* camObject = engine.createObject("PreviewCamera");
    camObject->setTag(eng::Camera::kMainCameraTag);
    auto* camera = camObject->addComponent<eng::Camera>();
    camera->farClip = 600;
    camera->fovDegrees = 60.0f;
    camera->background = {0.62f, 0.8f, 0.95f, 1};
    camera->cullingMask = eng::layers::kMainViewMask;
    for (size_t i = 0; i < starts.size(); ++i) {
        const StartPoint& s = starts[i];
        const float yaw = glm::radians(s.yawDegrees);
        // Yaw 0 gives (0, 0, 1) and yaw 90 gives (1, 0, 0). The rotation set below turns +Z onto
        // this same vector, so the bus and the camera agree on what is ahead.
        const glm::vec3 forward{std::sin(yaw), 0.0f, std::cos(yaw)};
        bus->transform().setPosition(s.position);
        bus->transform().setRotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
        // Behind and above the bus, looking down the road ahead, a little higher than the chase view.
        camObject->transform().setPosition(s.position - forward * 16.0f + glm::vec3(0, 8.0f, 0));
        // For a start at the origin with yaw 90 the camera is at (-16, 8, 0) and looks at (14, 1,
        // 0), which is 7 down over 30 ahead, about 13 degrees.
        camObject->transform().lookAt(s.position + forward * 14.0f + glm::vec3(0, 1.0f, 0));
        // This frame runs with the new pose before the picture is requested; the one after the
        // request gives it a frame to be taken in before the next pass moves the bus and camera.
        engine.runFrame(1.0 / 60.0);
        render.requestScreenshot(out + "/level_" + std::to_string(i) + ".png");
        engine.runFrame(1.0 / 60.0);
    }
    eng::logInfo("level_previews: {} pictures in {}", starts.size(), out);
    return 0;
}

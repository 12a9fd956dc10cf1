// Renders views of the town template into PNG files (offscreen), for looking at the town without the
// game: town_preview OUTPUT_DIRECTORY [WIDTH HEIGHT]. Prints the load time and the frame times.
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/render/camera.h"
#include "engine/render/fog_settings.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/gl_window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_layers.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene_manager.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One picture to take: `name` becomes the PNG's file name, so it must be unique, and `miniMap`
// switches the up direction, field of view and culling mask.
struct View {
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
    bool miniMap = false;
};

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

/// A bus body for scale, standing in a lane facing `yaw` degrees.
void addBus(eng::Engine& engine, glm::vec3 at, float yaw) {
    eng::GameObject* bus = engine.createObject("PreviewBus");
    bus->transform().setPosition(at);
    bus->transform().setEulerAngles({0, yaw, 0});
    // Each name serves as both the object's name and its mesh. The parts hang under the bus
    // object, so its position and yaw place them all.
    for (const char* part : {"bus_body", "bus_glass", "bus_roof", "bus_bumpers", "bus_lights"}) {
        eng::GameObject* o = engine.createObject(part, bus);
        auto* r = o->addComponent<eng::MeshRenderer>();
        r->setMesh(part);
        r->setColor(std::string(part) == "bus_glass" ? eng::Color{0.2f, 0.3f, 0.4f, 1}
                                                     : eng::Color{0.95f, 0.75f, 0.1f, 1});
    }
}

} // namespace

int main(int argc, char** argv) {
    // Width and height come as a pair. Wrong usage exits with 2, a failed setup with 1.
    if (argc != 2 && argc != 4) {
        eng::logError("usage: town_preview OUTPUT_DIRECTORY [WIDTH HEIGHT]");
        return 2;
    }
    const std::string out = argv[1];
    // The final 0 keeps a driver already set in the environment. This has to come before the
    // window is created, when SDL picks its video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    eng::GlWindowSettings ws;
    ws.width = argc == 4 ? std::atoi(argv[2]) : 1280;
    ws.height = argc == 4 ? std::atoi(argv[3]) : 720;
    ws.hidden = true;
    // Waiting for the display's refresh would hide the real frame time.
    ws.vsync = false;
    auto window = eng::GlWindow::create(ws);
    if (!window) {
        eng::logError("town_preview: no window");
        return 1;
    }
    eng::GlRendererSettings rs;
    rs.enableImGui = false;
    auto renderer = eng::GlRenderer::create(*window, rs);
    if (!renderer) {
        eng::logError("town_preview: no renderer");
        return 1;
    }
    eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_SOURCE_DIR "/build/generated");
    eng::Registry registry;
    eng::registerEngineTypes(registry);
    eng::Engine engine(registry);
    eng::SceneManager scenes(engine);
    eng::RenderSystem render(engine, renderer.get());
    engine.addSystem(&render);

    // Covers the instantiation alone, not the window, the renderer or the first frame.
    const auto start = std::chrono::steady_clock::now();
    if (!scenes.instantiate("town")) {
        eng::logError("town_preview: the town template did not load");
        return 1;
    }
    eng::logInfo("town_preview: town template instantiated in {:.1f} ms", msSince(start));
    // These positions are fixed numbers that fit TownLayout's default values and do not follow a
    // changed layout. The sea front's centre line is at -160 + 6 * 80 = 320 and its eastbound lane
    // 3 m further, at 323; x = -136 and 106 are those of Spot_SeaView and Spot_BeachBar. The
    // height 0.03 is the road's top.
    addBus(engine, {-3, 0.03f, -53.6f}, 0);
    addBus(engine, {-136, 0.03f, 323}, 90);
    addBus(engine, {-3, 0.03f, 120}, 0);
    addBus(engine, {106, 0.03f, 323}, 90);

    eng::GameObject* camObject = engine.createObject("PreviewCamera");
    camObject->setTag(eng::Camera::kMainCameraTag);
    auto* camera = camObject->addComponent<eng::Camera>();
    // Must reach past the farthest target: above_town looks at a point about 627 m away.
    camera->farClip = 900;
    camera->background = {0.62f, 0.8f, 0.95f, 1};

    // The chase views sit about 13 m behind the buses placed above and look about 4 m past their
    // origins, so move a bus and its view together.
    const std::vector<View> views = {
        {"chase_start", {-3, 5.8f, -67}, {-3, 1.5f, -49}},
        {"chase_market", {-3, 5.8f, 107}, {-3, 1.5f, 124}},
        {"chase_seaview", {-149, 5.8f, 323}, {-132, 1.5f, 323}},
        {"chase_beachbar", {93, 5.8f, 323}, {110, 1.5f, 323}},
        {"street_downtown", {3, 2.2f, -20}, {3, 8, 40}},
        {"above_town", {0, 520, -260}, {0, 0, 90}},
        {"above_seafront", {0, 160, 200}, {0, 0, 330}},
        {"minimap_market", {-40, 90, 120.01f}, {-40, 0, 120}, true},
        {"minimap_sea", {-100, 90, 300.01f}, {-100, 0, 300}, true},
    };
    for (const View& v : views) {
        camObject->transform().setPosition(v.eye);
        // A mini-map view looks almost straight down, nearly along Y, so +Z serves as up and ends
        // at the top of the picture.
        camObject->transform().lookAt(v.target, v.miniMap ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
        camera->fovDegrees = v.miniMap ? 40.0f : 60.0f;
        // Nothing is close to the two highest cameras, and a near plane of 20 instead of 0.3 gives
        // much finer depth steps at that distance.
        camera->nearClip = v.eye.y > 150 ? 20.0f : 0.3f;
        if (eng::GameObject* lighting = engine.find("TownLighting")) {
            // Views from high above look through the haze that the street views want.
            lighting->getComponent<eng::FogSettings>()->fogEnabled = v.eye.y < 150;
        }
        camera->cullingMask = v.miniMap ? eng::layers::kMiniMapViewMask : eng::layers::kMainViewMask;
        engine.runFrame(1.0 / 60.0); // warm-up
        engine.runFrame(1.0 / 60.0);
        // Finishes the warm-up frames' drawing first, or their remaining work would count towards
        // the timed frames.
        glFinish();
        const auto t = std::chrono::steady_clock::now();
        const int frames = 20;
        for (int k = 0; k < frames; ++k) {
            // Advances the scene by a fixed 1/60 s however long the frame really takes.
            engine.runFrame(1.0 / 60.0);
            glFinish(); // count the rasteriser's work, not only the submission
        }
        const double frameMs = msSince(t) / frames;
        // The request comes after the timing has ended, and the extra frame below draws the
        // picture, so saving it does not add to frameMs.
        render.requestScreenshot(out + "/" + v.name + ".png");
        engine.runFrame(1.0 / 60.0);
        const auto& s = render.stats();
        eng::logInfo("town_preview: {}: {:.1f} ms per frame, {} instances drawn, {} culled, {} draw calls, "
                     "{} triangles",
                     v.name, frameMs, s.renderer.instances, s.renderer.culledInstances, s.renderer.drawCalls,
                     s.renderer.triangles);
    }
    // `render` is declared after `engine` and so is destroyed first; taking it out here keeps the
    // engine from holding a pointer to a system that is gone.
    engine.removeSystem(&render);
    return 0;
}

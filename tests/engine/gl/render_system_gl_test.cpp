/*
 * Runs whole engine frames with the render system attached and checks the picture that comes out.
 * SetUp builds a new window, renderer, engine and system for each test, along with a main camera
 * and a sun; a test then adds its boxes or a second camera. shoot() asks for a screenshot, runs
 * one frame and loads the file again, so the checks cover the way from components to pixels. Each
 * part is built on the one before it, and TearDown takes them down in the opposite order.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light_source.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

using namespace eng;

/// A tiny scene drawn by the render system through the OpenGL renderer in a hidden 320 x 240
/// window (SDL's offscreen driver when there is no display). The light shines straight along the
/// camera's view with no ambient, so faces turned to the camera show their exact colour.
class RenderSystemGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GlWindowSettings settings;
        settings.width = 320;
        settings.height = 240;
        settings.hidden = true;
        settings.vsync = false;
        window = GlWindow::create(settings);
        if (window) {
            GlRendererSettings rs;
            rs.enableImGui = false;
            rs.msaaSamples = 0;
            renderer = GlRenderer::create(*window, rs);
        }
        // Also covers a window that could not be made, as the renderer is then still null.
        // TearDown runs after the skip as well.
        if (!renderer) {
            GTEST_SKIP() << "no OpenGL context available";
        }
        // The component types have to be in the registry before objects are given them below.
        registerRenderTypes(registry);
        engine = std::make_unique<Engine>(registry);
        system = std::make_unique<RenderSystem>(*engine, renderer.get());
        engine->addSystem(system.get());

        GameObject* camObject = engine->createObject("Main");
        camObject->setTag(Camera::kMainCameraTag);
        // The camera looks along +Z from here, so it sees the -Z faces of boxes at the origin.
        camObject->transform().setPosition({0, 0, -6});
        camera = camObject->addComponent<Camera>();
        camera->background = {0, 0, 0, 1};
        auto* sun = engine->createObject("Sun")->addComponent<DirectionalLightSource>();
        sun->color = {1, 1, 1, 1};
        sun->ambient = {0, 0, 0, 1};
    }
    void TearDown() override {
        // After a skipped SetUp there is no engine to detach from.
        if (engine) {
            engine->removeSystem(system.get());
        }
        // The system was built from the engine and the renderer, and the renderer from the window,
        // so users go before what they use.
        system.reset();
        engine.reset();
        renderer.reset();
        window.reset();
    }
    // Sets no mesh, so the component's default shape is drawn. The object belongs to the engine.
    MeshRenderer* addBox(glm::vec3 at, Color color) {
        GameObject* o = engine->createObject("Box");
        o->transform().setPosition(at);
        auto* r = o->addComponent<MeshRenderer>();
        r->setColor(color);
        return r;
    }
    /// Draws one frame into a PNG and reads it back.
    bool shoot(std::vector<uint8_t>& pixels, int& width, int& height) {
        // One file per process and test: ctest runs the tests of this file side by side.
        const std::string path = ::testing::TempDir() + "render_system_gl-" + std::to_string(::getpid()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".png";
        // Must come before runFrame(), since the file is written in the course of that frame.
        system->requestScreenshot(path);
        engine->runFrame(1.0 / 60.0);
        int channels = 0;
        uint8_t* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
        // Removed before the result is looked at, so a file that fails to load is not left behind.
        std::filesystem::remove(path);
        if (!data) {
            return false;
        }
        // stbi_load was asked for four channels, so there are four bytes per pixel whatever the
        // file holds.
        pixels.assign(data, data + static_cast<size_t>(width) * height * 4);
        stbi_image_free(data);
        return true;
    }
    // Takes a vec3 so that a projected point can be passed straight in; z is ignored and the
    // fractions are cut off. Counts y from the top.
    static void expectPixel(const std::vector<uint8_t>& px, int width, glm::vec3 at, int r, int g, int b) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        const uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
        EXPECT_NEAR(p[0], r, 3) << "at " << x << ", " << y;
        EXPECT_NEAR(p[1], g, 3) << "at " << x << ", " << y;
        EXPECT_NEAR(p[2], b, 3) << "at " << x << ", " << y;
    }

    std::unique_ptr<GlWindow> window;
    std::unique_ptr<GlRenderer> renderer;
    Registry registry;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<RenderSystem> system;
    Camera* camera = nullptr;
};

TEST_F(RenderSystemGlTest, BoxesShowTheirOwnColoursAtTheirProjectedPixels) {
    addBox({0, 0, 0}, {1, 0, 0, 1});
    // Starts with the same red as the first box and is then turned green through its material, so
    // the checks below would notice if the change reached the other box too.
    MeshRenderer* right = addBox({-2, 0, 0}, {1, 0, 0, 1}); // the camera's right is -X
    right->material().setMainColor({0, 1, 0, 1});
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(shoot(px, w, h));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Half a unit towards the camera is the middle of the box's visible face.
    const auto centre = camera->worldToScreenPoint({0, 0, -0.5f}, {w, h});
    const auto side = camera->worldToScreenPoint({-2, 0, -0.5f}, {w, h});
    // A point that cannot be projected gives an empty result, which must not be dereferenced
    // below.
    ASSERT_TRUE(centre && side);
    EXPECT_GT(side->x, centre->x + 40);
    expectPixel(px, w, *centre, 255, 0, 0);
    expectPixel(px, w, *side, 0, 255, 0);
    expectPixel(px, w, {5, 5, 0}, 0, 0, 0);
    // Boxes that differ only in colour still share one draw call.
    EXPECT_EQ(system->stats().renderer.drawCalls, 1);
}

TEST_F(RenderSystemGlTest, CornerCameraDrawsOverTheMainViewInsideItsViewport) {
    addBox({0, 0, 0}, {1, 0, 0, 1});
    GameObject* mapObject = engine->createObject("Map");
    mapObject->transform().setPosition({0, 0, -6});
    auto* map = mapObject->addComponent<Camera>();
    // Greater than the main camera's depth, so the map is drawn after it and on top.
    map->depth = 1;
    // Fractions of the window: x from 0.75 * 320 = 240 to 320, and y from 0 to 0.25 * 240 = 60.
    map->viewport = {0.75f, 0.0f, 0.25f, 0.25f}; // top right
    map->background = {0, 0, 1, 1};
    map->cullingMask = 0; // draws nothing but its background
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(shoot(px, w, h));
    expectPixel(px, w, {300, 20, 0}, 0, 0, 255);
    // The bottom right stays black, which would fail if the viewport were counted from the bottom.
    expectPixel(px, w, {300, 220, 0}, 0, 0, 0);
    expectPixel(px, w, {160, 120, 0}, 255, 0, 0);
}

} // namespace

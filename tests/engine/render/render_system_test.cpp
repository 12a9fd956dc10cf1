/*
 * Runs whole engine frames on a small scene and checks what the render system makes of it. Tests
 * build objects through the fixture's helpers, call frame(), and then read the draw list collected
 * from the components, the system's own stats, or the null renderer's counters for what was left
 * after culling and batching. The draw list is rebuilt by each frame, so a change to a component
 * shows only after another frame(). Most tests give each renderer its own colour and use it to
 * find the matching instance.
 */
#include "engine/render/directional_light_source.h"
#include "engine/render/fog_settings.h"
#include "engine/render/gui.h"
#include "engine/scene/render_pose_source.h"
#include "render_test_support.h"

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <unistd.h>

using namespace eng;
using namespace render_test;

namespace {

// glm matrices are stored by column, and the fourth column holds the translation.
glm::vec3 translationOf(const glm::mat4& m) {
    return glm::vec3(m[3]);
}

class RenderSystemTest : public RenderFixture {};

TEST_F(RenderSystemTest, DrawsEveryEnabledRendererOnAnActiveObjectAtItsPoseInItsColour) {
    addCamera("Cam", {0, 5, -15}, {0, 0, 0});
    addRenderer("A", {1, 0, 0}, kRed);
    addRenderer("B", {-2, 0, 3}, kGreen, "cylinder");
    MeshRenderer* disabled = addRenderer("Disabled", {0, 0, 0}, kBlue);
    disabled->setEnabled(false);
    GameObject* parent = engine->createObject("HiddenParent");
    // The child is itself active and enabled; only its parent is switched off, which must be
    // enough to keep it out of the list.
    addRenderer("Child", {0, 0, 0}, kWhite, "box", parent);
    parent->setActive(false);

    frame();
    const DrawList& list = system->drawList();
    ASSERT_EQ(list.instances.size(), 2u);
    ASSERT_EQ(instancesColored(kRed).size(), 1u);
    ASSERT_EQ(instancesColored(kGreen).size(), 1u);
    EXPECT_EQ(translationOf(instancesColored(kRed)[0].model), glm::vec3(1, 0, 0));
    EXPECT_EQ(translationOf(instancesColored(kGreen)[0].model), glm::vec3(-2, 0, 3));
    EXPECT_EQ(instancesColored(kRed)[0].mesh, system->meshId("box"));
    EXPECT_EQ(instancesColored(kGreen)[0].mesh, system->meshId("cylinder"));
    // Counts the renderers that were drawn, A and B, not the four that exist.
    EXPECT_EQ(system->stats().meshRenderers, 2);
    EXPECT_EQ(renderer.lastFrameStats().instances, 2);

    // Switching back on, and moving, shows in the next frame.
    disabled->setEnabled(true);
    parent->setActive(true);
    disabled->transform().setPosition({0, 0, 7});
    frame();
    EXPECT_EQ(system->drawList().instances.size(), 4u);
    ASSERT_EQ(instancesColored(kBlue).size(), 1u);
    EXPECT_EQ(translationOf(instancesColored(kBlue)[0].model), glm::vec3(0, 0, 7));

    // A destroyed renderer is no longer drawn.
    engine->destroy(disabled->gameObject().getComponent<MeshRenderer>());
    // Two frames pass before the check, so it holds whether the destroyed component leaves in the
    // first frame or the next.
    frame();
    frame();
    EXPECT_TRUE(instancesColored(kBlue).empty());
}

TEST_F(RenderSystemTest, SettingTheColourOfOneRendererLeavesAnotherWithTheSameMeshAlone) {
    addCamera("Cam", {0, 5, -15}, {0, 0, 0});
    MeshRenderer* body = addRenderer("Bus1", {-3, 0, 0}, kWhite, "bus_body");
    MeshRenderer* other = addRenderer("Bus2", {3, 0, 0}, kWhite, "bus_body");
    const Color paint{0.9f, 0.2f, 0.1f, 1.0f};
    body->material().setMainColor(paint);

    frame();
    ASSERT_EQ(instancesColored(paint).size(), 1u);
    ASSERT_EQ(instancesColored(kWhite).size(), 1u);
    EXPECT_EQ(translationOf(instancesColored(paint)[0].model), glm::vec3(-3, 0, 0));
    // Both instances name the same mesh id and differ only in colour, which travels with the
    // instance. That is what lets them share the single draw call checked below.
    EXPECT_EQ(instancesColored(paint)[0].mesh, instancesColored(kWhite)[0].mesh);
    EXPECT_EQ(other->material().mainColor(), kWhite);

    // One mesh, however many renderers and colours: one draw call for the main camera.
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 1);
}

TEST_F(RenderSystemTest, SizeAndObjectScaleTogetherGiveTheDimensions) {
    MeshRenderer* r = addRenderer("Wall", {0, 0, 0}, kWhite);
    // Size and scale multiply per axis: (2, 1, 4) times (1, 3, 1) gives (2, 3, 4). The scene has
    // no camera, yet the instance is still listed.
    r->setSize({2, 1, 4});
    r->transform().setLocalScale({1, 3, 1});
    r->transform().setEulerAngles({0, 90, 0});
    frame();
    ASSERT_EQ(system->drawList().instances.size(), 1u);
    const glm::mat4& m = system->drawList().instances[0].model;
    // Each of the first three columns is a local axis after rotation and scaling, so its length is
    // the dimension along that axis whatever the turn.
    EXPECT_NEAR(glm::length(glm::vec3(m[0])), 2.0f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(m[1])), 3.0f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(m[2])), 4.0f, 1e-5f);
    // The long side follows the object's turn onto the X axis.
    EXPECT_NEAR(std::abs(m[2].x), 4.0f, 1e-4f);
}

TEST_F(RenderSystemTest, UnknownMeshIsReportedOnceAndDrawsNothingWhileOthersStillDraw) {
    std::vector<std::string> errors;
    // The listener writes into the local vector by reference, so it must not outlive this test.
    const int id = Log::addListener([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) {
            errors.emplace_back(text);
        }
    });
    // Two renderers with the unknown name over two frames give four chances to report it; one
    // error is allowed.
    addRenderer("Odd1", {0, 0, 0}, kRed, "teapot");
    addRenderer("Odd2", {1, 0, 0}, kRed, "teapot");
    addRenderer("Fine", {2, 0, 0}, kGreen);
    frame();
    frame();
    // Removed before the first ASSERT, because a failing ASSERT returns from the test at once and
    // would leave the listener pointing at a dead vector.
    Log::removeListener(id);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("teapot"), std::string::npos);
    EXPECT_TRUE(instancesColored(kRed).empty());
    EXPECT_EQ(instancesColored(kGreen).size(), 1u);

    // A mesh the program adds later is picked up by renderers naming it.
    EXPECT_TRUE(system->addMesh("teapot", meshgen::capsule(0.3f, 1.0f)));
    // The renderers are not touched in between, so an unknown name must be looked up again rather
    // than remembered as failed.
    frame();
    EXPECT_EQ(instancesColored(kRed).size(), 2u);
    EXPECT_FALSE(system->addMesh("broken", MeshData{}));
}

TEST_F(RenderSystemTest, CamerasDrawInDepthOrderIntoTheirViewports) {
    Camera* mainCam = addCamera("Main", {0, 5, -15}, {0, 0, 0});
    mainCam->gameObject().setTag(Camera::kMainCameraTag);
    mainCam->background = kBlue;
    Camera* parking = addCamera("Parking", {5, 3, 0}, {0, 0, 0});
    parking->depth = 5;
    // Viewports are fractions of the window: on 800 x 600 this is x = 400, y = 0, width 400 and
    // height 150, the pixel rectangle expected below.
    parking->viewport = {0.5f, 0.0f, 0.5f, 0.25f};
    parking->clearFlags = CameraClear::DepthOnly;
    Camera* off = addCamera("Off", {0, 50, 0}, {0, 0, 0});
    // The highest depth of the three, so it would be last in the list if its inactive object were
    // not skipped.
    off->depth = 9;
    off->gameObject().setActive(false);
    addRenderer("Box", {0, 0, 0}, kRed);

    frame();
    const DrawList& list = system->drawList();
    ASSERT_EQ(list.cameras.size(), 2u);
    EXPECT_EQ(list.cameras[0].order, 0);
    EXPECT_EQ(list.cameras[0].viewport, PixelRect{}); // the whole window
    EXPECT_TRUE(list.cameras[0].clearColor);
    EXPECT_EQ(list.cameras[0].background, kBlue);
    EXPECT_EQ(list.cameras[1].order, 5);
    EXPECT_EQ(list.cameras[1].viewport, (PixelRect{400, 0, 400, 150}));
    EXPECT_FALSE(list.cameras[1].clearColor);
    EXPECT_TRUE(list.cameras[1].clearDepth);
    // The view looks from the camera's object along its forward axis.
    const glm::mat4 world = glm::inverse(list.cameras[1].view);
    // The inverse of the view matrix is the camera's pose in the world: its fourth column is the
    // position, and its third is negated because a view looks along its own -Z.
    EXPECT_NEAR(glm::distance(glm::vec3(world[3]), glm::vec3(5, 3, 0)), 0.0f, 1e-4f);
    EXPECT_GT(glm::dot(-glm::vec3(world[2]), glm::normalize(glm::vec3(-5, -3, 0))), 0.999f);
    EXPECT_EQ(Camera::main(), mainCam);
    EXPECT_EQ(renderer.lastFrameStats().instances, 2); // the box in both views

    // Reordering puts the main camera last; switching it off leaves no main camera.
    mainCam->depth = 10;
    frame();
    // Depth 10 now sorts the main camera after Parking with its 5.
    EXPECT_EQ(system->drawList().cameras.back().order, 10);
    mainCam->setEnabled(false);
    frame();
    // Parking is still drawn but does not carry the main camera tag, and it is not taken as a
    // substitute.
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(system->drawList().cameras.size(), 1u);
}

TEST_F(RenderSystemTest, AFullWindowCameraOnTopHidesTheCamerasBelowIt) {
    addCamera("Chase", {0, 5, -15}, {0, 0, 0});
    Camera* map = addCamera("Map", {0, 100, 0}, {0, 0, 0});
    map->depth = 20;
    // A quarter of the width and height leaves the rest of the window visible, so this camera
    // hides nothing below it despite its depth.
    map->viewport = {0.75f, 0, 0.25f, 0.25f};
    Camera* parking = addCamera("Parking", {5, 3, 0}, {0, 0, 0});
    parking->depth = 10;
    parking->gameObject().setActive(false);
    addRenderer("Box", {0, 0, 0}, kRed);
    frame();
    ASSERT_EQ(system->drawList().cameras.size(), 2u);

    // Doors open: the parking view takes the window; the mini-map still draws over it.
    parking->gameObject().setActive(true);
    frame();
    // Three cameras are active now, but Parking fills the window and clears its colour, so Chase
    // at the bottom is dropped from the list.
    ASSERT_EQ(system->drawList().cameras.size(), 2u);
    EXPECT_EQ(system->drawList().cameras[0].order, 10);
    EXPECT_EQ(system->drawList().cameras[1].order, 20);

    // A full-window camera that keeps the colour below does not hide it.
    parking->clearFlags = CameraClear::DepthOnly;
    frame();
    EXPECT_EQ(system->drawList().cameras.size(), 3u);
}

TEST_F(RenderSystemTest, CameraProjectsWorldPointsToWindowPixels) {
    Camera* cam = addCamera("Main", {0, 0, -10}, {0, 0, 0});
    // The result is optional: x and y are pixels with y growing downwards, and z is the distance
    // in front of the camera, here 10. No frame is needed, as the camera computes this from its
    // transform and the given window size.
    auto centre = cam->worldToScreenPoint({0, 0, 0}, {800, 600});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre->y, 300.0f, 1e-3f);
    EXPECT_NEAR(centre->z, 10.0f, 1e-3f);
    // Up in the world is up on screen; the camera's right (-X when facing +Z) is right on screen.
    EXPECT_LT(cam->worldToScreenPoint({0, 1, 0}, {800, 600})->y, 300.0f);
    EXPECT_GT(cam->worldToScreenPoint({-1, 0, 0}, {800, 600})->x, 400.0f);
    // This point lies 10 units behind the camera, so there is no result.
    EXPECT_FALSE(cam->worldToScreenPoint({0, 0, -20}, {800, 600}));
}

TEST_F(RenderSystemTest, LightAndFogComeFromTheirComponents) {
    frame();
    EXPECT_FALSE(system->drawList().fog.enabled);
    // Taken by value, because later frames rebuild the list and the check at the end needs the old
    // direction.
    const glm::vec3 defaultDirection = system->drawList().light.direction;

    GameObject* sun = engine->createObject("Sun");
    sun->transform().setEulerAngles({90, 0, 0}); // forward turned to point down
    auto* light = sun->addComponent<DirectionalLightSource>();
    light->color = {1.0f, 0.5f, 0.25f, 1.0f};
    light->intensity = 0.5f;
    auto* fog = sun->addComponent<FogSettings>();
    fog->startDistance = 10;
    fog->endDistance = 20;
    frame();
    const DrawList& list = system->drawList();
    EXPECT_NEAR(list.light.direction.y, -1.0f, 1e-5f);
    // Intensity scales red, green and blue but not alpha: (1, 0.5, 0.25) times 0.5 is (0.5, 0.25,
    // 0.125), and alpha stays 1.
    EXPECT_EQ(list.light.color, (Color{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_TRUE(list.fog.enabled);
    EXPECT_EQ(list.fog.endDistance, 20.0f);

    // Switching off the object takes both components out, so light and fog must return to their
    // defaults instead of keeping the last values.
    sun->setActive(false);
    frame();
    EXPECT_FALSE(system->drawList().fog.enabled);
    EXPECT_EQ(system->drawList().light.direction, defaultDirection);
}

/// Reports one object as drawn somewhere other than at its transform, as a physics system does.
class FakeBodies : public EngineSystem, public RenderPoseSource {
public:
    ObjectRef body;
    glm::vec3 drawnAt{0.0f};
    // glm takes w first, so this is the identity rotation.
    glm::quat drawnRotation{1, 0, 0, 0};
    // The interpolation factor is ignored: the pose is whatever the test has set. If the reference
    // no longer resolves to an object, nothing is reported.
    void forEachRenderPose(float, const Visitor& visit) const override {
        if (GameObject* o = body.get()) {
            visit(*o, drawnAt, drawnRotation);
        }
    }
};

TEST_F(RenderSystemTest, SimulatedBodiesAndTheirChildrenDrawAtTheInterpolatedPose) {
    FakeBodies bodies;
    // The engine gets a plain pointer to a local object. It must be removed at the end of the
    // test, since `bodies` is destroyed before the fixture takes the engine down.
    engine->addSystem(&bodies);
    MeshRenderer* bus = addRenderer("Bus", {0, 0, 0}, kRed);
    MeshRenderer* wheel = addRenderer("Wheel", {0, 1, 2}, kGreen, "wheel", &bus->gameObject());
    addRenderer("Kerb", {9, 0, 0}, kBlue);
    bodies.body = &bus->gameObject();
    bodies.drawnAt = {5, 0, 0};
    // A quarter turn about Y takes the wheel's offset (0, 1, 2) to (2, 1, 0); adding the drawn
    // position (5, 0, 0) gives the (7, 1, 0) expected below.
    bodies.drawnRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));

    frame();
    EXPECT_NEAR(glm::distance(translationOf(instancesColored(kRed)[0].model), glm::vec3(5, 0, 0)), 0, 1e-5f);
    // The child turns with the body: local +Z becomes world +X.
    EXPECT_NEAR(glm::distance(translationOf(instancesColored(kGreen)[0].model), glm::vec3(7, 1, 0)), 0,
                1e-5f);
    EXPECT_EQ(translationOf(instancesColored(kBlue)[0].model), glm::vec3(9, 0, 0));
    EXPECT_NEAR(
        glm::distance(translationOf(system->drawnWorldMatrix(wheel->gameObject())), glm::vec3(7, 1, 0)), 0,
        1e-5f);
    // Game logic still sees the simulated pose.
    EXPECT_EQ(bus->transform().position(), glm::vec3(0, 0, 0));
    engine->removeSystem(&bodies);
}

/// Draws a label the way a frame-rate display does.
class FrameLabel : public Component {
public:
    int calls = 0;
    // Places the label in the bottom tenth of the window: at 800 x 600 the height is 60 and the
    // top edge is 600 - 60 = 540, the rectangle the test looks for.
    void onGui() override {
        ++calls;
        const glm::ivec2 s = Gui::screenSize();
        const float h = static_cast<float>(s.y / 10);
        Gui::label({0, s.y - h, static_cast<float>(s.x), h}, "FPS:60", h, kWhite);
    }
    static void describe(TypeBuilder<FrameLabel>& t) { t.name("FrameLabel"); }
};

TEST_F(RenderSystemTest, GuiHooksDrawOverTheFrameOnceAFrameAndNotOutsideIt) {
    // The type is declared in this file, so it has to be registered before a component of it is
    // created.
    registry.add<FrameLabel>();
    auto* label = engine->createObject("Fps")->addComponent<FrameLabel>();
    frame();
    EXPECT_EQ(label->calls, 1);
    const DrawList& list = system->drawList();
    ASSERT_EQ(list.ui.size(), 1u);
    const auto* text = std::get_if<UiText>(&list.ui[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "FPS:60");
    EXPECT_EQ(text->rect, (PixelRect{0, 540, 800, 60}));
    EXPECT_GT(renderer.lastFrameStats().uiQuads, 0);

    EXPECT_FALSE(Gui::active());
    // A copy is needed because `list` refers to the live draw list and would change along with it.
    DrawList before = list;
    Gui::label({0, 0, 10, 10}, "ignored", 10); // no frame open: nothing happens
    EXPECT_EQ(system->drawList().ui.size(), before.ui.size());
}

TEST_F(RenderSystemTest, ThousandsOfBoxesBatchIntoOneDrawCallPerCamera) {
    addCamera("Main", {0, 80, -80}, {0, 0, 0});
    for (int i = 0; i < 2000; ++i) {
        // Fills a grid of 50 columns and 40 rows at 2 units spacing, x from -50 to 48 and z from
        // -40 to 38. The seven colours must not split the batch.
        addRenderer("B" + std::to_string(i), {(i % 50) * 2.0f - 50.0f, 0, (i / 50) * 2.0f - 40.0f},
                    {float(i % 7) / 7.0f, 0.5f, 0.5f, 1.0f});
    }
    frame();
    EXPECT_EQ(system->stats().instances, 2000);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 1);
    // The system counts everything it lists, while the renderer splits the same 2000 into drawn
    // and culled.
    EXPECT_EQ(renderer.lastFrameStats().instances + renderer.lastFrameStats().culledInstances, 2000);
}

TEST_F(RenderSystemTest, ScreenshotWritesTheFrame) {
    Camera* cam = addCamera("Main", {0, 0, -10}, {0, 0, 0});
    cam->background = kGreen;
    // The process id keeps test processes running side by side from writing to the same file.
    const std::string path =
        ::testing::TempDir() + "render_system_shot-" + std::to_string(::getpid()) + ".png";
    system->requestScreenshot(path);
    frame();
    EXPECT_TRUE(std::filesystem::exists(path));
    // Deleted between the two ways of taking a screenshot, so the second existence check cannot
    // pass on the file left by the requested one.
    std::filesystem::remove(path);
    EXPECT_TRUE(system->screenshot(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

} // namespace

namespace {

using namespace render_test;

// Each call makes a new one-pixel opaque grey image, so two calls give two different textures to
// the system.
std::shared_ptr<const eng::Image> pixelImage(uint8_t value) {
    auto image = std::make_shared<eng::Image>();
    image->width = image->height = 1;
    image->rgba = {value, value, value, 255};
    return image;
}

TEST_F(RenderSystemTest, MeshesAndTexturesHandedOverAtRunTimeAreDrawnAndReleasedWhenDropped) {
    addCamera("Cam", {0, 2, 10}, {0, 0, 0});
    eng::MeshRenderer* r = addRenderer("Made", {0, 0, 0}, kRed);
    // Taken before the test hands over its own mesh, so later checks see only what it adds to
    // those already registered.
    const size_t baseMeshes = renderer.meshCount();
    // The renderer component receives the only references to this mesh and its texture, so
    // replacing them later really drops them.
    r->setMeshData(std::make_shared<eng::MeshData>(eng::meshgen::box({1, 2, 3})));
    r->material().setMainTexture(pixelImage(10));
    r->setTransparent(true);
    frame();
    auto drawn = instancesColored(kRed);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].mesh, system->meshId("box")) << "its own mesh, not the named one";
    EXPECT_NE(drawn[0].texture, 0u);
    EXPECT_TRUE(drawn[0].transparent);
    EXPECT_EQ(renderer.meshCount(), baseMeshes + 1);
    EXPECT_EQ(renderer.textureCount(), 1u);

    r->material().setMainTexture(pixelImage(200)); // the texture replaced at run time
    frame();
    // The extra frame leaves time for the release: a dropped resource need not be gone in the
    // frame that stops using it.
    frame();
    EXPECT_NE(instancesColored(kRed)[0].texture, 0u);
    EXPECT_EQ(renderer.textureCount(), 1u) << "the replaced texture was released";

    // Clearing the mesh data falls back to the mesh name set by addRenderer, "box".
    r->setMeshData(nullptr);
    r->material().setMainTexture(nullptr);
    frame();
    frame();
    EXPECT_EQ(instancesColored(kRed)[0].mesh, system->meshId("box"));
    EXPECT_EQ(instancesColored(kRed)[0].texture, 0u);
    EXPECT_EQ(renderer.meshCount(), baseMeshes);
    EXPECT_EQ(renderer.textureCount(), 0u);
}

TEST_F(RenderSystemTest, AMaterialCopyKeepsItsTextureSharedNotCopied) {
    eng::MeshRenderer* a = addRenderer("A", {0, 0, 0}, kRed);
    eng::MeshRenderer* b = addRenderer("B", {1, 0, 0}, kGreen);
    a->material().setMainTexture(pixelImage(1));
    b->setMaterial(a->material());
    EXPECT_EQ(b->material().mainTexture(), a->material().mainTexture());
    // Copying the material brings its colour along, so B turns from green to red before it gets
    // its own colour back below.
    EXPECT_EQ(b->color(), kRed);
    b->setColor(kGreen);
    EXPECT_EQ(a->color(), kRed) << "each renderer owns its material";
}

} // namespace

/*
 * Draws small scenes through the OpenGL renderer and compares pixels of the frame read back with
 * the colours the scene should give. The fixture's tests share one window and one renderer, while
 * each test has its own draw list, to which SetUp adds a camera and a light before the test adds
 * its shapes. draw() renders that list and stores the pixels that pixelAt() reads, so a change to
 * the list shows only after another draw(). The last test stands apart and builds its own OpenGL
 * ES window and renderer.
 */
#include "engine/core/log.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/icons.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

struct Rgb {
    int r, g, b;
};

/// One hidden 320x240 window for the whole suite, drawn through SDL's offscreen driver when no
/// display is set. Lighting is set so a face turned to the camera shows its exact colour.
class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The final 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        eng::GlWindowSettings settings;
        settings.width = 320;
        settings.height = 240;
        settings.hidden = true;
        settings.vsync = false;
        // The statics own the window and the renderer as raw pointers; TearDownTestSuite deletes
        // them.
        window = eng::GlWindow::create(settings).release();
        if (window)
            renderer = eng::GlRenderer::create(*window).release();
    }
    static void TearDownTestSuite() {
        // The renderer was created from the window, so it goes first.
        delete renderer;
        delete window;
        renderer = nullptr;
        window = nullptr;
        // Mesh ids belong to the deleted renderer; zero makes SetUp register the box again if the
        // suite is run once more.
        box = 0;
    }
    void SetUp() override {
        // TearDown still runs after a skip, which is why it checks the renderer too.
        if (!renderer)
            GTEST_SKIP() << "no OpenGL context available";
        if (!box)
            box = renderer->registerMesh(eng::meshgen::box({1, 1, 1}));
        eng::CameraView camera;
        camera.view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
        // Pure green is the mark of untouched pixels: the tests look for it wherever nothing
        // should have been drawn.
        camera.background = {0, 1, 0, 1};
        list.cameras.push_back(camera);
        list.light.direction = {0, 0, -1};
        list.light.color = {1, 1, 1, 1};
        list.light.ambient = {0, 0, 0, 1};
    }
    void TearDown() override {
        // A callback may hold references to a test's local variables, and the renderer outlives
        // the test, so it must not stay set.
        if (renderer)
            renderer->setGuiCallback({});
    }
    // Counts from the top left with y downwards, like the rectangles in the draw list. Alpha is
    // dropped.
    Rgb pixelAt(int x, int y) {
        const uint8_t* p = frame.pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    void draw() {
        renderer->render(list);
        frame = renderer->readPixels();
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 240);
    }
    // The small default tolerance absorbs rounding; tests that filter or blend pass a wider one.
    static void expectColor(Rgb got, Rgb want, int tolerance = 3) {
        EXPECT_NEAR(got.r, want.r, tolerance);
        EXPECT_NEAR(got.g, want.g, tolerance);
        EXPECT_NEAR(got.b, want.b, tolerance);
    }

    // Static because the suite-wide set-up fills them before any fixture object exists.
    static eng::GlWindow* window;
    static eng::GlRenderer* renderer;
    static eng::MeshId box;
    eng::DrawList list;
    eng::Image frame;
};

eng::GlWindow* GlRendererTest::window = nullptr;
eng::GlRenderer* GlRendererTest::renderer = nullptr;
eng::MeshId GlRendererTest::box = 0;

TEST_F(GlRendererTest, DrawsBoxRectangleAndText) {
    list.instances.push_back({box, glm::mat4(1.0f), {1, 0, 0, 1}});
    list.addRect({{10, 10, 60, 40}, {0, 0, 1, 1}});
    list.addRect({{200, 180, 110, 50}, {0, 0, 0, 1}});
    list.addText(
        {{200, 180, 110, 50}, "WWW", 32, {1, 1, 1, 1}, eng::TextAlign::Center, eng::TextAlign::Center});
    draw();
    expectColor(pixelAt(160, 120), {255, 0, 0});
    // Inside the blue rectangle, which covers x 10 to 70 and y 10 to 50.
    expectColor(pixelAt(40, 30), {0, 0, 255});
    expectColor(pixelAt(5, 235), {0, 255, 0});
    // The panel has 110 x 50 = 5500 pixels. The two counts need not add up to that, as the
    // letters' smoothed edges fall in neither.
    int white = 0, black = 0;
    for (int y = 180; y < 230; ++y) {
        for (int x = 200; x < 310; ++x) {
            const Rgb p = pixelAt(x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200;
            black += p.r < 30 && p.g < 30 && p.b < 30;
            EXPECT_EQ(p.g, p.r) << "text is grey between black and white only";
        }
    }
    EXPECT_GT(white, 300) << "the letters are drawn";
    EXPECT_GT(black, 2000) << "the panel shows around them";
    // Five pixels in from the panel's corner, clear of the centred text.
    expectColor(pixelAt(205, 185), {0, 0, 0});
}

TEST_F(GlRendererTest, TexturesShowUprightAndTransparentMeshesBlendOverOthers) {
    // Quarters: red and blue on top, white and black below; the box face to the camera shows it.
    eng::Image image;
    image.width = image.height = 16;
    // Rows are stored from the top, so y below 8 is the upper half; a flipped upload would swap
    // the red and white quarters.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Rgb c = y < 8 ? (x < 8 ? Rgb{255, 0, 0} : Rgb{0, 0, 255})
                                : (x < 8 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
            image.rgba.insert(image.rgba.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    }
    const eng::TextureId texture = renderer->registerTexture(image);
    ASSERT_NE(texture, 0u);
    const glm::mat4 big = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
    // White as the instance colour leaves the texture's own colours unchanged.
    list.instances.push_back({box, big, {1, 1, 1, 1}, 1, texture, false});
    draw();
    // The four samples lie 35 pixels from the centre both ways, away from the seams where
    // filtering mixes neighbouring quarters.
    expectColor(pixelAt(125, 85), {255, 0, 0}, 10); // top left of the face
    expectColor(pixelAt(195, 85), {0, 0, 255}, 10); // top right
    expectColor(pixelAt(125, 155), {255, 255, 255}, 10);
    expectColor(pixelAt(195, 155), {0, 0, 0}, 10);
    // Half-see-through grey in front of the face: blended, and the face behind still drawn.
    glm::mat4 front = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2.0f));
    // Put at the front of the list, so a renderer that simply drew in list order would draw it
    // before the face it should blend with.
    list.instances.insert(list.instances.begin(), {box, front, {1, 1, 1, 0.5f}, 1, 0, true});
    draw();
    // Half white over red: red is 0.5 * 255 + 0.5 * 255 = 255, green and blue are 0.5 * 255 + 0 =
    // 128. Twelve pixels up and left of the centre is still the red quarter.
    expectColor(pixelAt(160 - 12, 120 - 12), {255, 128, 128}, 12); // white at half over the red quarter
    // The renderer is shared, so the texture would otherwise stay registered for the rest of the
    // suite.
    renderer->releaseTexture(texture);
}

TEST_F(GlRendererTest, ManyInstancesOfOneMeshAreOneDrawCall) {
    for (int i = 0; i < 400; ++i) {
        // Twenty columns by twenty rows: x runs from -4 to 3.6 and y from -3 to 2.7, while z
        // cycles through -10, -11 and -12. For i = 45 the column is 5 and the row 2, which gives
        // (-2, -2.4, -10).
        const glm::vec3 at((i % 20 - 10) * 0.4f, (i / 20 - 10) * 0.3f, -10.0f - i % 3);
        list.instances.push_back(
            {box, glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(0.3f)), {1, 1, 0, 1}});
    }
    draw();
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 1);
    EXPECT_EQ(renderer->lastFrameStats().instances, 400);
    // A box has six faces of two triangles each, so 4800 in all.
    EXPECT_EQ(renderer->lastFrameStats().triangles, 400 * 12);
    // Instances keep their own places: the grid spans the middle of the view with gaps between boxes.
    int yellow = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            yellow += pixelAt(x, y).r > 200 && pixelAt(x, y).g > 200 && pixelAt(x, y).b < 50;
    // The lower bound fails if all instances land on one spot, the upper one (38400, half the
    // frame) if they run together and fill the view.
    EXPECT_GT(yellow, 2000);
    EXPECT_LT(yellow, 320 * 240 / 2);
}

TEST_F(GlRendererTest, TranslucentMeshesBlendOverWhatIsBehindThem) {
    // A pane of half-clear glass in front of a red box, given before it: the box still shows through.
    eng::MeshData pane = eng::meshgen::box({1, 1, 1});
    // The see-through colour is in the mesh data itself. The instance below is plain opaque white
    // and sets no transparent flag, so the renderer has to learn of the blending from the mesh.
    pane.setColor({0, 0, 1, 0.5f});
    const eng::MeshId glass = renderer->registerMesh(pane);
    const glm::mat4 front = glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 1.5f}), {0.3f, 0.3f, 0.05f});
    list.instances.push_back({glass, front, {1, 1, 1, 1}});
    list.instances.push_back({box, glm::mat4(1.0f), {1, 0, 0, 1}});
    draw();
    // Half blue over red gives 0.5 * 255 = 128 in both channels.
    expectColor(pixelAt(160, 120), {128, 0, 128}, 6);
    // The pane is 0.3 wide against the box's 1, so even though it is nearer the camera it covers
    // only the middle of the box.
    expectColor(pixelAt(160 + 18, 120), {255, 0, 0}); // the box beside the pane

    // Behind the box, the glass is hidden.
    list.instances[0].model = glm::translate(front, {0, 0, -60.0f});
    // The move is applied in the pane's scaled space: -60 * 0.05 = -3, which takes it from z = 1.5
    // to -1.5, past the back of the box.
    draw();
    expectColor(pixelAt(160, 120), {255, 0, 0});
}

TEST_F(GlRendererTest, SecondCameraDrawsOnlyInsideItsViewport) {
    // The last value is the instance's layer mask; the mini-map's mask of 2 shares no bit with it.
    list.instances.push_back({box, glm::mat4(1.0f), {1, 0, 0, 1}, 1});
    eng::CameraView miniMap = list.cameras[0];
    // In pixels from the top left: x 220 to 320, y 0 to 100.
    miniMap.viewport = {220, 0, 100, 100};
    miniMap.background = {1, 0, 1, 1};
    miniMap.layerMask = 2; // the box is not on the mini-map's layer
    miniMap.order = 1;
    list.cameras.push_back(miniMap);
    draw();
    expectColor(pixelAt(270, 50), {255, 0, 255});
    expectColor(pixelAt(160, 120), {255, 0, 0});
    // Just left of the viewport, and the next sample just below it: the second camera's background
    // must not spill over either edge.
    expectColor(pixelAt(200, 50), {0, 255, 0});
    expectColor(pixelAt(270, 110), {0, 255, 0});
}

TEST_F(GlRendererTest, FillsShowOnlyTheirPart) {
    list.instances.clear();
    eng::UiRect radial{{20, 20, 100, 100}, {1, 1, 1, 1}};
    radial.fillMode = eng::FillMode::Radial;
    radial.fillAmount = 0.5f; // from the top, clockwise: the right half
    list.addRect(radial);
    eng::UiRect bar{{150, 20, 160, 20}, {1, 1, 1, 1}};
    bar.fillMode = eng::FillMode::Horizontal;
    bar.fillAmount = 0.25f;
    list.addRect(bar);
    eng::UiRect column{{150, 60, 20, 100}, {1, 1, 1, 1}};
    column.fillMode = eng::FillMode::Vertical;
    column.fillAmount = 0.3f; // from the bottom
    list.addRect(column);
    draw();
    // The radial shape is centred on (70, 70), so this sample is in its right half and the next
    // one in its left.
    expectColor(pixelAt(100, 70), {255, 255, 255});
    expectColor(pixelAt(40, 70), {0, 255, 0});
    // A quarter of 160 is 40, so the bar is filled from x = 150 to 190; 250 lies beyond that.
    expectColor(pixelAt(160, 30), {255, 255, 255});
    expectColor(pixelAt(250, 30), {0, 255, 0});
    // The column covers y 60 to 160 and its lowest 30 percent starts at y = 130, so 150 is filled
    // and 80 is not.
    expectColor(pixelAt(160, 150), {255, 255, 255});
    expectColor(pixelAt(160, 80), {0, 255, 0});
}

TEST_F(GlRendererTest, RoundedCornersAreAntiAliasedAndSpritesTinted) {
    list.addRect({{20, 20, 100, 100}, {0, 0, 1, 1}, 30});
    const eng::SpriteId close = renderer->registerSprite(eng::generateIcon(eng::Icon::Close, 64));
    ASSERT_NE(close, 0u);
    list.addRect({{200, 100, 64, 64}, {1, 1, 0, 1}, 0, close});
    draw();
    // The corner's circle is centred on (50, 50) with radius 30; (23, 23) is about 38 away from
    // it, so it lies outside the shape.
    expectColor(pixelAt(23, 23), {0, 255, 0});
    expectColor(pixelAt(70, 70), {0, 0, 255});
    int blended = 0; // along the rounded corner some pixels mix blue and green
    // On the diagonal the edge is crossed near 50 - 30 * 0.707 = 28.8, well within this range.
    for (int i = 20; i < 40; ++i) {
        const Rgb p = pixelAt(i, i);
        blended += p.b > 20 && p.b < 235 && p.g > 20;
    }
    EXPECT_GT(blended, 0);
    // The middle of the 64-pixel sprite, which starts at (200, 100). Its white strokes take the
    // rectangle's yellow.
    expectColor(pixelAt(232, 132), {255, 255, 0}, 10); // crossing of the X
    expectColor(pixelAt(232, 104), {0, 255, 0}, 10);   // gap between the strokes
}

TEST_F(GlRendererTest, FogHidesDistantBoxes) {
    // The camera stands at z = 5, so the box is about 45 away, far past the fog's end at 20, and
    // only the fog's grey is left.
    list.instances.push_back({box, glm::translate(glm::mat4(1.0f), {0, 0, -40}), {1, 0, 0, 1}});
    list.fog = {true, {0.5f, 0.5f, 0.5f, 1}, 1.0f, 20.0f};
    draw();
    expectColor(pixelAt(160, 120), {128, 128, 128});
}

TEST_F(GlRendererTest, ScreenshotMatchesTheFrameAndGuiCallbackRuns) {
    int guiFrames = 0;
    renderer->setGuiCallback([&] {
        ++guiFrames;
        ImGui::Begin("Overlay");
        ImGui::Text("frame");
        ImGui::End();
    });
    list.instances.push_back({box, glm::mat4(1.0f), {1, 0, 0, 1}});
    draw();
    // The callback runs once for the one draw() above, and not at all where ImGui is not active.
    EXPECT_EQ(guiFrames, renderer->imGuiActive() ? 1 : 0);
    const std::string path = (std::filesystem::temp_directory_path() / "gl_renderer_shot.png").string();
    ASSERT_TRUE(renderer->screenshot(path));
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // Byte offset of the centre pixel with four bytes per pixel: (120 * 320 + 160) * 4 = 154240.
    const size_t centre = (120 * 320 + 160) * 4;
    EXPECT_EQ(png[centre], frame.rgba[centre]);
    EXPECT_EQ(png[centre + 1], frame.rgba[centre + 1]);
    stbi_image_free(png);
    std::filesystem::remove(path);
}

// SDL's idea of the window size can differ from the surface's (a full-screen request that no window
// manager carries out; the offscreen driver keeps its surface): drawing follows the surface.
TEST_F(GlRendererTest, DrawsAtTheSurfaceSizeWhateverSdlReports) {
    struct Change {
        const char* name;
        void (*apply)(SDL_Window*);
    };
    // The lambdas capture nothing, so they convert to plain function pointers; they can still
    // reach window because it is static.
    const Change changes[] = {
        {"full screen", [](SDL_Window*) { window->setFullscreen(true); }},
        {"back to a window", [](SDL_Window*) { window->setFullscreen(false); }},
        {"resized by SDL alone", [](SDL_Window* w) { SDL_SetWindowSize(w, 800, 500); }},
    };
    list.addRect({{300, 220, 20, 20}, {1, 0, 0, 1}}); // the bottom-right corner of the surface
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(window->sdlWindow());
        // The size change is announced by hand, so the check does not depend on which events SDL
        // sends for each step.
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.windowID = SDL_GetWindowID(window->sdlWindow());
        renderer->processEvent(event);
        EXPECT_EQ(window->pixelSize(), glm::ivec2(320, 240));
        EXPECT_EQ(window->windowSize(), glm::ivec2(320, 240));
        draw();
        // Both corners are checked: a viewport of the wrong size or offset would move the red
        // square or leave the background short.
        expectColor(pixelAt(0, 0), {0, 255, 0});
        expectColor(pixelAt(310, 230), {255, 0, 0});
    }
    // Later tests use the same window, so its size is put back.
    SDL_SetWindowSize(window->sdlWindow(), 320, 240);
    window->refreshSize();
}

TEST_F(GlRendererTest, BadInputIsRejectedWithoutDrawing) {
    // The rejections below are expected, so their messages are kept off the console.
    eng::Log::setConsoleEnabled(false);
    EXPECT_EQ(renderer->registerMesh({}), 0u);
    EXPECT_EQ(renderer->registerSprite({}), 0u);
    eng::Log::setConsoleEnabled(true);
    list.instances.push_back({12345, glm::mat4(1.0f)});    // unknown mesh id
    list.addRect({{0, 0, -5, 10}});                        // negative size
    list.addRect({{0, 0, 10, 10}, {1, 1, 1, 1}, 0, 9999}); // unknown sprite draws as a plain shape
    // The bytes FF and FE never occur in UTF-8; drawing has to get through them.
    list.addText({{0, 0, 100, 20}, "\xFF\xFE broken utf-8", 12});
    draw();
    // The unknown mesh would have been in the middle of the view; the background there shows that
    // it was passed over.
    expectColor(pixelAt(160, 120), {0, 255, 0});
    expectColor(pixelAt(5, 5), {255, 255, 255});
}

TEST(GlRendererGles, MobileShaderPathDrawsTheSameScene) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    eng::GlWindowSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.hidden = true;
    settings.forceGles = true;
    eng::Log::setConsoleEnabled(false);
    // The console is off because failing to get a context is a normal outcome here and leads to a
    // skip.
    auto window = eng::GlWindow::create(settings);
    eng::Log::setConsoleEnabled(true);
    if (!window)
        GTEST_SKIP() << "no OpenGL ES 3.0 context available";
    ASSERT_TRUE(window->isGles());
    // Declared after the window, so it is destroyed before it.
    auto renderer = eng::GlRenderer::create(*window, {eng::kDefaultFontPath, false});
    ASSERT_NE(renderer, nullptr) << "shaders must also compile as GLSL ES 3.00";
    eng::DrawList list;
    eng::CameraView camera;
    camera.view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
    list.cameras.push_back(camera);
    list.light = {{0, 0, -1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    list.instances.push_back(
        {renderer->registerMesh(eng::meshgen::box({1, 1, 1})), glm::mat4(1.0f), {1, 0, 0, 1}});
    list.addRect({{0, 0, 10, 10}, {0, 0, 1, 1}, 2});
    renderer->render(list);
    const eng::Image frame = renderer->readPixels();
    ASSERT_TRUE(frame.valid());
    // The centre of the 64 x 64 frame, where the red box is; (5, 5) below lies in the blue
    // rectangle.
    EXPECT_GT(frame.pixel(32, 32)[0], 250);
    EXPECT_LT(frame.pixel(32, 32)[1], 5);
    EXPECT_GT(frame.pixel(5, 5)[2], 250);
}

} // namespace

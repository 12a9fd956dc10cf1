/*
 * Checks what the headless renderer counts, rejects and saves, without opening a window. Meshes,
 * textures and sprites are registered for ids, a draw list is filled with cameras, instances and
 * 2D items, render() consumes it, and the expectations read lastFrameStats() afterwards. One test
 * drives InstanceBatcher directly to look at the batches themselves, then renders the same list to
 * compare the draw call count. Id 0 means "nothing registered" throughout.
 */
#include "engine/core/log.h"
#include "engine/render/renderer.h"

#include <cstdio>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

/// A camera at (0, 2, 10) looking at the origin, and two meshes.
class NullRendererTest : public ::testing::Test {
protected:
    // The two meshes registered here are why later checks expect meshCount() to start at 2. The
    // list gets its own copy of the camera, so a test that wants another mask or background must
    // change list.cameras[0]; changing `camera` afterwards has no effect on the list.
    void SetUp() override {
        box = renderer.registerMesh(eng::meshgen::box({1, 1, 1}));
        wheel = renderer.registerMesh(eng::meshgen::wheel(0.5f, 0.3f));
        camera.view = glm::lookAt(glm::vec3(0, 2, 10), glm::vec3(0), glm::vec3(0, 1, 0));
        list.cameras.push_back(camera);
    }
    void addInstance(eng::MeshId mesh, glm::vec3 at, uint32_t layer = 1) {
        list.instances.push_back({mesh, glm::translate(glm::mat4(1.0f), at), {}, layer});
    }
    eng::NullRenderer renderer{{800, 600}};
    eng::MeshId box = 0, wheel = 0;
    eng::CameraView camera;
    eng::DrawList list;
};

TEST_F(NullRendererTest, OneDrawCallPerMeshPerCameraWhateverTheInstanceCount) {
    // Lays the boxes out in 5 columns and 10 rows, x from -2 to 2 and z from 0 to -18 (i = 49
    // gives 2 and -18). All of them lie in view, so culling cannot lower the count of 53.
    for (int i = 0; i < 50; ++i)
        addInstance(box, {i % 5 - 2.0f, 0, -(i / 5) * 2.0f});
    for (int i = 0; i < 3; ++i)
        addInstance(wheel, {i * 1.0f, 0, 0});
    renderer.render(list);
    const eng::RenderStats one = renderer.lastFrameStats();
    EXPECT_EQ(one.drawCalls, 2);
    EXPECT_EQ(one.instances, 53);
    EXPECT_EQ(one.triangles,
              50 * 12 + 3 * static_cast<int64_t>(eng::meshgen::wheel(0.5f, 0.3f).triangleCount()));

    // The second camera keeps the same view matrix and so sees the same 53 instances. Draw calls
    // and instances add up over cameras, 2 x 2 = 4 and 2 x 53 = 106, but start again with each
    // render(); carried over from the first frame, the draw calls would reach 6.
    eng::CameraView miniMap = camera;
    miniMap.viewport = {600, 0, 200, 200};
    list.cameras.push_back(miniMap);
    renderer.render(list);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 4);
    EXPECT_EQ(renderer.lastFrameStats().instances, 106);
}

TEST_F(NullRendererTest, LayerMaskAndViewCullingDropInstances) {
    addInstance(box, {0, 0, 0});
    addInstance(box, {0, 0, 30});     // behind the camera
    addInstance(box, {500, 0, 0});    // far off to the side
    addInstance(box, {0, 0, -2000});  // beyond the far plane
    addInstance(wheel, {1, 0, 0}, 2); // on a layer the camera skips
    addInstance(0, {0, 0, 0});        // no mesh
    addInstance(99, {0, 0, 0});       // unknown mesh
    // Instances default to layer 1, so this mask only drops the wheel on layer 2.
    list.cameras[0].layerMask = 1;
    renderer.render(list);
    EXPECT_EQ(renderer.lastFrameStats().instances, 1);
    // Only the three boxes outside the view count as culled. The wheel on the masked layer and the
    // two instances without a usable mesh appear in neither counter, so 7 added instances give 1
    // drawn and 3 culled.
    EXPECT_EQ(renderer.lastFrameStats().culledInstances, 3);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 1);

    // A big object whose centre is off screen but which reaches into view is kept.
    list.instances.clear();
    // Translating first and scaling second builds T * S, which stretches the box about its own
    // centre at x = 30. In the other order the centre itself would move to x = 1500.
    list.instances.push_back({box, glm::scale(glm::translate(glm::mat4(1.0f), {30, 0, 0}), {50, 1, 1})});
    renderer.render(list);
    EXPECT_EQ(renderer.lastFrameStats().instances, 1);
}

TEST_F(NullRendererTest, TwoDimensionalItemsBatchUntilTheSpriteOrClipChanges) {
    eng::Image icon{2, 2, std::vector<uint8_t>(16, 255)};
    const eng::SpriteId sprite = renderer.registerSprite(icon);
    ASSERT_NE(sprite, 0u);
    // Without cameras no mesh pass adds draw calls, so the count below comes from the 2D items
    // alone.
    list.cameras.clear();
    list.addRect({{0, 0, 100, 40}, {1, 0, 0, 1}, 8});
    list.addText({{0, 0, 100, 40}, "OK go", 20});
    list.addRect({{10, 10, 20, 20}, {}, 0, sprite});
    list.addRect({{40, 10, 20, 20}, {}, 0, sprite});
    list.setClip({0, 0, 50, 50});
    list.addRect({{0, 0, 10, 10}});
    list.clearClip();
    renderer.render(list);
    const eng::RenderStats s = renderer.lastFrameStats();
    EXPECT_EQ(s.drawCalls, 3) << "shapes+text, two sprites, clipped shape";
    // In list order: 1 quad for the rectangle, 4 for "OK go" because the space yields none, 2 for
    // the sprites and 1 for the clipped rectangle, 8 in total.
    EXPECT_EQ(s.uiQuads, 1 + 4 + 2 + 1) << "one quad per visible glyph";
}

TEST_F(NullRendererTest, RejectsBrokenMeshesAndSprites) {
    // The console switch is global and outlasts the test, so it has to be turned back on at the
    // end. The checks in between are EXPECTs, which carry on after a failure and so still reach
    // that line.
    eng::Log::setConsoleEnabled(false);
    eng::MeshData broken = eng::meshgen::box({1, 1, 1});
    // Three indices are added so that the total stays a multiple of three; index 1000, beyond the
    // box's vertices, is what makes the mesh invalid.
    broken.indices.push_back(1000);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    EXPECT_EQ(renderer.registerMesh(broken), 0u);
    EXPECT_EQ(renderer.registerMesh({}), 0u);
    // A 4 x 4 RGBA image needs 64 bytes, and this one has 10.
    EXPECT_EQ(renderer.registerSprite(eng::Image{4, 4, std::vector<uint8_t>(10)}), 0u);
    EXPECT_EQ(renderer.meshCount(), 2u);
    eng::Log::setConsoleEnabled(true);
}

TEST_F(NullRendererTest, ScreenshotIsWindowSizedInTheClearColour) {
    list.cameras[0].background = {1.0f, 0.5f, 0.0f, 1.0f};
    renderer.render(list);
    const std::string path = (std::filesystem::temp_directory_path() / "null_renderer_shot.png").string();
    ASSERT_TRUE(renderer.screenshot(path));
    int w = 0, h = 0, n = 0;
    // The last argument makes stb return four channels per pixel whatever the file holds; n
    // receives the file's own channel count.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(pixels[0], 255);
    // 0.5 * 255 is 127.5, so the writer has to round up; cutting off the fraction would give 127.
    EXPECT_EQ(pixels[1], 128);
    EXPECT_EQ(pixels[2], 0);
    stbi_image_free(pixels);
    std::filesystem::remove(path);
    eng::Log::setConsoleEnabled(false);
    EXPECT_FALSE(renderer.screenshot("/nonexistent-dir/shot.png"));
    eng::Log::setConsoleEnabled(true);
}

} // namespace

namespace {

TEST_F(NullRendererTest, TexturesSplitBatchesAndTransparentOnesComeLast) {
    eng::Image image;
    image.width = image.height = 2;
    image.rgba.assign(16, 255);
    // Registering the same pixels twice must give two ids, since textures are not merged by
    // content.
    const eng::TextureId a = renderer.registerTexture(image), b = renderer.registerTexture(image);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    struct Spec {
        eng::MeshId mesh;
        eng::TextureId texture;
        bool transparent;
    };
    // The order is mixed on purpose: equal mesh and texture pairs are apart, and a transparent
    // instance comes first, so the batcher has to reorder to pass.
    const Spec specs[] = {{box, 0, true},    {box, a, false}, {box, 0, false}, {box, a, false},
                          {wheel, b, false}, {box, b, true},  {box, 0, false}};
    for (const Spec& s : specs) {
        list.instances.push_back({s.mesh, glm::mat4(1.0f), {}, 1, s.texture, s.transparent});
    }
    eng::InstanceBatcher batcher;
    // A batcher used on its own knows no meshes, so it is given the bounds under the ids the
    // renderer handed out.
    batcher.setMeshBounds(box, eng::meshgen::box({1, 1, 1}).bounds());
    batcher.setMeshBounds(wheel, eng::meshgen::wheel(0.5f, 0.3f).bounds());
    batcher.build(list, camera, 800.0f / 600.0f);
    std::vector<std::tuple<eng::MeshId, eng::TextureId, bool, uint32_t>> batches;
    for (const eng::MeshBatch& m : batcher.batches()) {
        batches.emplace_back(m.mesh, m.texture, m.transparent, m.count);
        // A batch covers the range first to first + count in order(), and each entry there is an
        // index into list.instances, which itself stays unsorted.
        for (uint32_t i = m.first; i < m.first + m.count; ++i) {
            const eng::MeshInstance& inst = list.instances[batcher.order()[i]];
            EXPECT_EQ(inst.mesh, m.mesh);
            EXPECT_EQ(inst.texture, m.texture);
            EXPECT_EQ(inst.transparent, m.transparent);
        }
    }
    using B = std::tuple<eng::MeshId, eng::TextureId, bool, uint32_t>;
    // Seven instances become five batches. Opaque ones come first, with specs 2 and 6 joined as
    // box without texture and 1 and 3 as box with a; the transparent specs 0 and 5 follow.
    EXPECT_EQ(batches, (std::vector<B>{B{box, 0, false, 2}, B{box, a, false, 2}, B{wheel, b, false, 1},
                                       B{box, 0, true, 1}, B{box, b, true, 1}}));
    renderer.render(list);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 5);
}

TEST_F(NullRendererTest, ReleasedMeshesAndTexturesFreeTheirSlots) {
    eng::Image image;
    image.width = image.height = 1;
    image.rgba.assign(4, 255);
    const eng::TextureId t = renderer.registerTexture(image);
    EXPECT_EQ(renderer.textureCount(), 1u);
    renderer.releaseTexture(t);
    EXPECT_EQ(renderer.textureCount(), 0u);
    EXPECT_EQ(renderer.registerTexture(image), t) << "a freed id is given out again";
    renderer.releaseMesh(wheel);
    EXPECT_EQ(renderer.meshCount(), 1u);
    addInstance(wheel, {0, 0, 0});
    renderer.render(list);
    EXPECT_EQ(renderer.lastFrameStats().instances, 0) << "a released mesh draws nothing";
    // The new box takes over the wheel's id, so the instance still in the list would now draw that
    // box. Whoever releases a mesh must drop its id as well.
    EXPECT_EQ(renderer.registerMesh(eng::meshgen::box({2, 2, 2})), wheel);
    EXPECT_EQ(renderer.registerTexture(eng::Image{}), 0u);
}

} // namespace

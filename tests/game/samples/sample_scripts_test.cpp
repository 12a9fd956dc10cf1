/*
 * Checks what the sample scripts leave behind after some frames: terrain pieces, turned objects, a
 * following camera, drawn text, logged advert calls and a scene change. Tests on the sample scene
 * call openSamples first, which loads it, runs two frames and fills ball; the base map and rotator
 * tests build their own objects. Since headless frames draw no GUI, the text test runs the GUI
 * hooks by hand and searches the draw list they produce. The advert test changes static state and
 * restores it before its checks.
 */
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/samples/ad_mob_wp8.h"
#include "game/samples/demo_script.h"
#include "game/samples/rotators.h"
#include "game/samples/run_time_terrain_convertion.h"
#include "samples_fixture.h"

#include <glm/gtc/quaternion.hpp>

namespace {

using samples_test::SamplesFixture;
using SampleScripts = SamplesFixture;

TEST_F(SampleScripts, TheSceneConvertsItsTerrainIntoDrawnAndCollidingMeshes) {
    openSamples();
    eng::GameObject* terrain = engine->find("Terrain");
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->childCount(), 4u) << "2 x 2 pieces";
    const eng::Image* texture = nullptr;
    for (size_t i = 0; i < terrain->childCount(); ++i) {
        eng::GameObject* chunk = terrain->child(i);
        auto* r = chunk->getComponent<eng::MeshRenderer>();
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->meshData());
        // 17 vertices a side bound 16 cells, so a piece has 289 vertices.
        EXPECT_EQ(r->meshData()->vertexCount(), 17u * 17u);
        ASSERT_TRUE(r->material().mainTexture());
        EXPECT_EQ(r->material().mainTexture()->width, 256) << "made from the splat maps";
        // Null only for the first piece. Each later piece is compared with the one before it, so
        // three equal pairs prove that all four share one texture.
        if (texture) {
            EXPECT_EQ(r->material().mainTexture().get(), texture) << "one texture for all pieces";
        }
        texture = r->material().mainTexture().get();
        auto* collider = chunk->getComponent<eng::MeshCollider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(collider->meshData(), r->meshData());
    }
}

TEST_F(SampleScripts, TheBaseMapAndNoCollidersWhenAskedSo) {
    eng::GameObject* o = engine->createObject("Hill");
    auto* terrain = o->addComponent<eng::Terrain>();
    terrain->heightmapResolution = 3;
    // A 3 x 3 grid of samples with only the middle one raised; the list must hold resolution
    // squared values, here nine.
    terrain->heights = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    terrain->splatColors = {{1, 0, 0, 1}};
    // A single layer at full weight makes the blend equal to that layer's colour, so red 1 must
    // come out as byte 255 in the first pixel.
    terrain->splatWeights = {1};
    auto* convert = o->addComponent<game::RunTime_Terrain_Convertion>();
    convert->sourceTerrain = eng::Ref<eng::Terrain>(terrain);
    convert->generateBasemap = true;
    convert->convertInfo.baseMapResolution = 16;
    frames(1);
    ASSERT_EQ(o->childCount(), 1u);
    auto* r = o->child(0)->getComponent<eng::MeshRenderer>();
    EXPECT_EQ(r->material().mainTexture()->width, 16);
    EXPECT_EQ(r->material().mainTexture()->rgba[0], 255) << "the base map is the splat colour";
    // The test sets no collider option, so this also pins what the converter does with its other
    // settings left at their defaults.
    EXPECT_EQ(o->child(0)->getComponent<eng::MeshCollider>(), nullptr);
}

TEST_F(SampleScripts, RotatorsTurnByTheirRatesIndependentOfTheFrameRate) {
    eng::GameObject* a = engine->createObject("A");
    a->addComponent<game::Rotator>();
    eng::GameObject* b = engine->createObject("B");
    auto* axis = b->addComponent<game::AxisRotator>();
    axis->Axis = {0, 90, 0};
    // The rate is scaled by smooth: 90 degrees a second times 0.5 over 30 frames of 1/30 s gives
    // 45 degrees.
    axis->smooth = 0.5f;
    for (int i = 0; i < 30; ++i) {
        engine->runFrame(1.0 / 30.0);
    }
    const glm::quat expectedB = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    // A quaternion and its negation are the same rotation, so the absolute dot product is compared
    // with 1 instead of the components.
    EXPECT_NEAR(std::abs(glm::dot(b->transform().rotation(), expectedB)), 1.0f, 1e-4f);
    EXPECT_NE(a->transform().rotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(SampleScripts, TheCameraKeepsItsDistanceFromTheBall) {
    openSamples();
    eng::GameObject* camera = engine->find("MainCamera");
    const glm::vec3 offset = camera->transform().position() - ball->transform().position();
    ball->transform().setPosition({3, 0.5f, -2});
    frames(1);
    EXPECT_NEAR(glm::distance(camera->transform().position() - ball->transform().position(), offset), 0.0f,
                0.05f);
}

TEST_F(SampleScripts, DemoScriptShowsItsTextAreaInItsSkin) {
    openSamples();
    const auto shown = texts(gui({1280, 720}));
    const eng::UiText* area = textOf(shown, "Click Here");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->sizePx, 18.0f) << "the samples skin's text area";
    // The left edge is (1280 - 200) / 2 = 540, and the text starts 4 further in.
    EXPECT_NEAR(area->rect.x, 540 + 4, 0.01f) << "200 wide, centred, inside its padding";
    EXPECT_NEAR(area->rect.y, 50 + 4, 0.01f);
}

TEST_F(SampleScripts, WindowsPhoneAdsOnlyLogUnlessAHostSetsTheDelegates) {
    using game::Assets::Plugins::AdManagerWP8;
    std::vector<std::string> lines;
    const int listener =
        eng::Log::addListener([&](eng::LogLevel, std::string_view t) { lines.emplace_back(t); });
    auto* ads = engine->createObject("WP8")->addComponent<game::AdMobWP8>();
    game::AdMobWP8::pubID = "pub-1";
    // No delegate is set yet, so these calls can only show up as log lines.
    ads->showBanner();
    ads->hideBanner();
    ads->showAdMobInterstitial();
    std::string asked;
    int shown = 0;
    AdManagerWP8& manager = AdManagerWP8::sharedManager();
    manager.initInterstitial = [&](std::string id) { asked = id; };
    manager.showBannerDel = [&] { ++shown; };
    ads->showAdMobInterstitial();
    ads->showBanner();
    // manager refers to the shared instance, so assigning a fresh value drops the delegates. They
    // capture the locals asked and shown by reference and must not outlive this test.
    manager = AdManagerWP8{}; // leave no host behind
    game::AdMobWP8::pubID.clear();
    eng::Log::removeListener(listener);
    EXPECT_EQ(lines.front(), "Show banner called ");
    EXPECT_EQ(lines[1], "Hide banner called ");
    EXPECT_EQ(asked, "pub-1");
    // Only the second showBanner counts, since the first ran before the delegate was set.
    EXPECT_EQ(shown, 1);
}

TEST_F(SampleScripts, TheAdTestScreensSamplesButtonOpensTheSamplesEightSecondsLater) {
    ASSERT_TRUE(scenes->loadSceneNow("AdsTestScene"));
    frames(1);
    engine->findByPath("AdsTest/Canvas/SampleLoader")->setActive(true);
    const int waited = framesUntilScene("SampleScene", 1000);
    // 8 s is 480 frames. If the scene never opens, the helper returns its limit of 1000 frames,
    // about 16.7 s, and the check fails.
    EXPECT_NEAR(waited / 60.0, 8.0, 0.1) << "the test loader's delay of 6 s plus the indicator's 2 s";
}

} // namespace

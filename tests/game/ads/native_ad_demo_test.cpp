/*
 * Checks what AdsController puts into NativeAdScene once its ad request has succeeded or failed.
 * Both tests go through open(), which sets the ad configuration and failure mode, loads the scene
 * and leaves its controller in demo. They then run frames and compare the scene's objects with the
 * ad's images and text, or with the failure labels. The inherited heard and logs lists show how
 * often an ad was requested and what was reported.
 */
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_assets.h"
#include "engine/render/text_mesh.h"
#include "game/ads/ad_fixture.h"
#include "game/ads/ads_controller.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

namespace {

using game::AdsController;

/// The native-ad demonstration scene on the frames-delivery sandbox.
class NativeAdDemo : public ads_test::AdFixture {
protected:
    // The ads are installed before the scene loads, so its controller meets the chosen failure
    // mode from the start. Returns void because the ASSERT macros need that. A second call points
    // demo at the newly loaded scene's controller.
    void open(eng::AdFailureMode mode = eng::AdFailureMode::None) {
        engine->setConfig(nlohmann::json::parse(R"({"ads": {"nativeDemo": {
            "applicationId": "ca-app-pub-7306583429170412~5194038276",
            "adUnitId": "ca-app-pub-7306583429170412/52613", "templateId": "10104090"}}})"));
        settings.admob.failureMode = mode;
        sandbox = &reinstallAds(settings);
        ASSERT_TRUE(scenes->loadSceneNow("NativeAdScene"));
        frames(1);
        demo = engine->findObjectOfType<AdsController>();
        ASSERT_NE(demo, nullptr);
    }
    // Collects every match instead of the first, since the tests check exact numbers and two
    // labels share one name.
    std::vector<eng::GameObject*> named(const std::string& name) const {
        std::vector<eng::GameObject*> out;
        engine->forEachObject([&](eng::GameObject& o) {
            if (o.name() == name && !o.isDestroyed()) {
                out.push_back(&o);
            }
        });
        return out;
    }
    size_t count(const std::string& event) const { return std::count(heard.begin(), heard.end(), event); }
    AdsController* demo = nullptr;
};

TEST_F(NativeAdDemo, ALoadedAdIsPaintedInExactlyOneFrame) {
    open();
    // Stops at the first frame that has an ad, so the flag checked below is still as that frame
    // left it.
    for (int i = 0; i < 10 && !demo->nativeAd; ++i) {
        frames(1);
    }
    ASSERT_TRUE(demo->nativeAd) << "the sandbox filled the request";
    EXPECT_FALSE(demo->nativeAdLoaded) << "painted in the frame it arrived";
    for (int i = 1; i <= 6; ++i) {
        // Billboards 1, 3 and 5 show Image2; 2, 4 and 6 show Image1.
        auto* r = engine->find("Billboard" + std::to_string(i))->getComponent<eng::MeshRenderer>();
        EXPECT_EQ(r->material().mainTexture(), demo->nativeAd->image(i % 2 == 1 ? "Image2" : "Image1")) << i;
    }
    auto texts = named("GroundText");
    ASSERT_EQ(texts.size(), 1u);
    eng::GameObject* ground = texts[0];
    EXPECT_EQ(ground->parent(), engine->find("Ground"));
    EXPECT_NEAR(glm::distance(ground->transform().position(), glm::vec3(0, 0.1f, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(ground->transform().eulerAngles().x, 90.0f, 0.01f);
    auto* text = ground->getComponent<eng::TextMesh>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->fontSize, 8);
    EXPECT_EQ(text->anchor, eng::TextAnchor::MiddleCenter);
    EXPECT_EQ(text->font.name, "DejaVuSans-Bold");
    std::string expected = demo->nativeAd->text("MainText");
    // Dashes in the ad's text become line breaks, so "A-B" would be painted as two lines.
    std::replace(expected.begin(), expected.end(), '-', '\n');
    EXPECT_EQ(text->text, expected);
    EXPECT_EQ(text->text.find('-'), std::string::npos);
    EXPECT_EQ(ground->getComponent<eng::MeshRenderer>()->color(),
              demo->GroundTextMaterial.material->mainColor());
    frames(10);
    EXPECT_EQ(named("GroundText").size(), 1u) << "afterwards the routine does nothing";
    EXPECT_EQ(count("AdMob nativeAd requested"), 1u);
}

TEST_F(NativeAdDemo, AFailedLoadLeavesTwoLabelsAndIsNotRetried) {
    for (auto mode : {eng::AdFailureMode::NoFill, eng::AdFailureMode::Throw}) {
        // Emptied per mode, so what the NoFill pass left behind can't count in the Throw pass.
        heard.clear();
        logs.clear();
        open(mode);
        frames(20);
        auto labels = named("ErrorText1");
        ASSERT_EQ(labels.size(), 2u) << "both labels bear the same name";
        std::vector<std::string> parents;
        for (eng::GameObject* l : labels) {
            parents.push_back(l->parent()->name());
            EXPECT_EQ(l->transform().localPosition(), glm::vec3(0, 0, -0.25f));
            auto* t = l->getComponent<eng::TextMesh>();
            EXPECT_EQ(t->text, "Ad failed to load");
            EXPECT_EQ(t->fontSize, 8);
            EXPECT_EQ(t->anchor, eng::TextAnchor::MiddleCenter);
            EXPECT_EQ(l->getComponent<eng::MeshRenderer>()->color(),
                      demo->ErrorTextMaterial.material->mainColor());
        }
        // Sorted so that the check doesn't depend on the order in which objects are visited.
        std::sort(parents.begin(), parents.end());
        EXPECT_EQ(parents, (std::vector<std::string>{"Billboard1", "Billboard2"}));
        EXPECT_TRUE(logged("Ad Loader fail event received with message: "));
        // At most one, so a mode in which no request is heard passes too.
        EXPECT_LE(count("AdMob nativeAd requested"), 1u) << "never retried";
        EXPECT_TRUE(named("GroundText").empty());
    }
}

} // namespace

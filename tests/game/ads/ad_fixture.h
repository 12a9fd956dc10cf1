#pragma once
#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "engine/scene/scene_manager.h"
#include "game/ads/ad_initializer.h"
#include "game/ads/zorv_settings.h"
#include "game/support/game_fixture.h"

#include <string>
#include <vector>

namespace ads_test {

/// The game fixture with sandbox networks that answer two frames after a request (frames delivery),
/// a fresh ad process state, and a mediator object made from the game's template.
class AdFixture : public game_test::GameFixture {
protected:
    eng::QuietConsole quietConsole;
    void SetUp() override {
        GameFixture::SetUp();
        game::AdInitializer::resetProcessState();
        game::ZorvSettings::setResourceLoader({});
        game::ZorvSettings::DestroyInstance();
        engine->setConfig(nlohmann::json::parse(R"({"ads": {
            "placements": {"rectangle": "482913650274183_739164205836417",
                           "banner": "482913650274183_615028379461520",
                           "interstitial": "482913650274183_903746152830961"}}})"));
        settings.delivery = eng::AdDelivery::Frames;
        for (auto* n : {&settings.admob, &settings.audienceNetwork, &settings.videoAds}) {
            n->latencyFrames = 2;
            n->videoSeconds = 1.0;
        }
        m_listener = eng::AdSandbox::addListener(
            [this](const eng::AdActivity& a) { heard.push_back(a.network + " " + a.kind + " " + a.what); });
        m_logListener =
            eng::Log::addListener([this](eng::LogLevel, std::string_view text) { logs.emplace_back(text); });
    }
    void TearDown() override {
        eng::AdSandbox::removeListener(m_listener);
        eng::Log::removeListener(m_logListener);
        GameFixture::TearDown();
        game::AdInitializer::resetProcessState();
        game::ZorvSettings::setResourceLoader({});
        game::ZorvSettings::DestroyInstance();
    }
    /// Installs the networks with `settings` and starts a mediator; runs frames until the first
    /// answers (AN interstitial, video fills, AdMob banners) have arrived.
    void startMediator(bool android = true) {
        engine->app().setPlatformFlags(android, false);
        sandbox = &reinstallAds(settings);
        mediator = scenes->instantiate("ad_mediator");
        ASSERT_TRUE(mediator);
        frames(4);
    }
    eng::AdOverlay& overlay() { return *sandbox->overlay(); }
    /// The network whose full-screen ad is up ("" when none).
    std::string fullScreen() { return overlay().fullScreenNetwork(); }
    /// Closes whatever full-screen ad is up and lets the networks refill.
    void closeAndRefill() {
        overlay().Close();
        frames(4);
    }
    bool logged(const std::string& prefix) const {
        for (const auto& l : logs) {
            if (l.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    eng::AdSandboxSettings settings;
    eng::AdSandbox* sandbox = nullptr;
    eng::GameObject* mediator = nullptr;
    std::vector<std::string> heard;
    std::vector<std::string> logs;

private:
    int m_listener = 0;
    int m_logListener = 0;
};

} // namespace ads_test

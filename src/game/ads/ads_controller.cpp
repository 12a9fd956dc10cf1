/*
 * Settles the ad identifiers on start, initialises AdMob and requests one custom template ad,
 * whose handlers either store the ad or put error labels on two billboards. A successful load only
 * stores the ad and raises nativeAdLoaded; the next onUpdate sees the flag, paints the scene and
 * lowers it again. The identifiers must be filled in before initialisation and the request,
 * because both read them. Painting also destroys error labels left by an earlier failure.
 */
#include "game/ads/ads_controller.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/ads/sandbox_admob.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "game/ads/ad_support.h"

#include <algorithm>

namespace game {

namespace {

constexpr const char* kFailedText = "Ad failed to load";

// Does nothing when the reference is empty or the object has no MeshRenderer, so a material field
// may be left unassigned.
void applyMaterial(eng::GameObject& o, const eng::MaterialRef& material) {
    if (material) {
        if (auto* r = o.getComponent<eng::MeshRenderer>()) {
            r->setMaterial(*material.material);
        }
    }
}

} // namespace

void AdsController::onStart() {
    // Fills a field only while it is empty, so a value set on the component wins over the config.
    // The key is appended to the prefix: "adUnitId" reads "ads/nativeDemo/adUnitId", with an empty
    // string as the fallback.
    const auto fromEdition = [this](std::string& value, const char* key) {
        if (value.empty()) {
            value = engine().configString(std::string("ads/nativeDemo/") + key, "");
        }
    };
    fromEdition(AdUnitId, "adUnitId");
    fromEdition(TemplateId, "templateId");
    fromEdition(ApplicationId, "applicationId");
    adGuarded("Error Initializing Ads", [this] {
        // A program without an ad sandbox skips initialisation here; RequestNativeAd repeats the
        // lookup and reports that case as a failed load.
        if (eng::AdSandbox* ads = eng::AdSandbox::find(engine())) {
            ads->admob().initialize(ApplicationId);
        }
    });
    // Lowered before the request, because lowering it afterwards could wipe out a flag raised by a
    // load that finished during the call.
    nativeAdLoaded = false;
    RequestNativeAd();
}

void AdsController::RequestNativeAd() {
    eng::AdSandbox* ads = eng::AdSandbox::find(engine());
    if (!ads) {
        HandleNativeAdFailedToLoad("no ad network in this program");
        return;
    }
    try {
        m_loader = ads->admob().createAdLoader(AdUnitId, {TemplateId});
        // The handlers hold this Ref and test it on each call instead of capturing the bare
        // pointer, since the loader may report after the component is gone.
        eng::Ref<AdsController> self(this);
        m_loader->onCustomTemplateAdLoaded.add([self](eng::AdMobNativeAdPtr ad) {
            if (AdsController* c = self.get()) {
                c->HandleCustomNativeAdLoaded(std::move(ad));
            }
        });
        m_loader->onAdFailedToLoad.add([self](const std::string& message) {
            if (AdsController* c = self.get()) {
                c->HandleNativeAdFailedToLoad(message);
            }
        });
        // Starts only after both handlers are attached, so no result can arrive unheard.
        m_loader->loadAd();
    } catch (const std::exception& e) {
        // A broken client library fails the load like the network would.
        HandleNativeAdFailedToLoad(e.what());
    }
}

void AdsController::HandleCustomNativeAdLoaded(eng::AdMobNativeAdPtr ad) {
    nativeAd = std::move(ad);
    nativeAdLoaded = true;
}

// A label is created only while its reference resolves to nothing, so repeated failures do not
// stack a second text on the same billboard.
void AdsController::HandleNativeAdFailedToLoad(const std::string& message) {
    if (!errorMessage1.get()) {
        errorMessage1 = eng::ObjectRef(
            CreateErrorTextOnGameObject(kFailedText, engine().find("Billboard1"), {0, 0, -0.25f}));
    }
    if (!errorMessage2.get()) {
        errorMessage2 = eng::ObjectRef(
            CreateErrorTextOnGameObject(kFailedText, engine().find("Billboard2"), {0, 0, -0.25f}));
    }
    eng::logInfo("Ad Loader fail event received with message: {}", message);
}

// The offset is relative to the parent: (0, 0, -0.25) puts the text a quarter of a unit along the
// billboard's negative z axis. The callers keep the returned object in an ObjectRef so that paint
// can destroy it later.
eng::GameObject* AdsController::CreateErrorTextOnGameObject(const std::string& errorText,
                                                            eng::GameObject* parentObject, glm::vec3 offset) {
    eng::GameObject* o = engine().createObject("ErrorText1", parentObject);
    o->transform().setLocalPosition(offset);
    auto* text = o->addComponent<eng::TextMesh>();
    text->text = errorText;
    text->fontSize = 8;
    text->anchor = eng::TextAnchor::MiddleCenter;
    text->font = TextFont;
    applyMaterial(*o, ErrorTextMaterial);
    return o;
}

void AdsController::onUpdate() {
    if (nativeAdLoaded) {
        paint();
    }
}

void AdsController::paint() {
    for (eng::ObjectRef* label : {&errorMessage1, &errorMessage2}) {
        if (eng::GameObject* o = label->get()) {
            engine().destroy(o);
        }
    }
    // Without an ad both textures are null and the main text is empty, which covers the flag being
    // raised through its registered field.
    const auto image1 = nativeAd ? nativeAd->image("Image1") : nullptr;
    const auto image2 = nativeAd ? nativeAd->image("Image2") : nullptr;
    // Odd boards take Image2 and even ones Image1, so 1, 3 and 5 share one picture and 2, 4 and 6
    // the other. A board that is absent or has no renderer is skipped.
    for (int i = 1; i <= 6; ++i) {
        eng::GameObject* board = engine().find("Billboard" + std::to_string(i));
        auto* r = board ? board->getComponent<eng::MeshRenderer>() : nullptr;
        if (r) {
            r->material().setMainTexture(i % 2 == 1 ? image2 : image1);
        }
    }
    eng::GameObject* ground = engine().find("Ground");
    eng::GameObject* groundText = engine().createObject("GroundText", ground);
    groundText->transform().setPosition({0, 0.1f, 0});
    // A quarter turn about x lays the upright text flat on the ground.
    groundText->transform().setEulerAngles({90, 0, 0});
    auto* text = groundText->addComponent<eng::TextMesh>();
    std::string mainText = nativeAd ? nativeAd->text("MainText") : std::string();
    // Hyphens in the ad's text act as line breaks: "Big-Sale" is shown as "Big" above "Sale".
    std::replace(mainText.begin(), mainText.end(), '-', '\n');
    text->text = mainText;
    text->fontSize = 8;
    text->anchor = eng::TextAnchor::MiddleCenter;
    text->font = TextFont;
    applyMaterial(*groundText, GroundTextMaterial);
    // Makes painting happen once per loaded ad; with the flag left up, each frame would create
    // another GroundText object.
    nativeAdLoaded = false;
}

void AdsController::describe(eng::TypeBuilder<AdsController>& t) {
    t.name("AdsController")
        .field("AdUnitId", &AdsController::AdUnitId)
        .field("TemplateId", &AdsController::TemplateId);
    t.field("ApplicationId", &AdsController::ApplicationId);
    t.field("GroundTextMaterial", &AdsController::GroundTextMaterial)
        .field("ErrorTextMaterial", &AdsController::ErrorTextMaterial)
        .field("TextFont", &AdsController::TextFont);
    t.field("nativeAdLoaded", &AdsController::nativeAdLoaded)
        .field("errorMessage1", &AdsController::errorMessage1)
        .field("errorMessage2", &AdsController::errorMessage2);
}

} // namespace game

/*
 * Builds the ads out of ordinary UI objects and drives the one full-screen ad that can be up at a
 * time. showFullScreen fills m_full and holds game time; onUpdate counts a video down until
 * finishVideo swaps the skip button for the close button; Close and Skip both end in
 * endFullScreen, which removes the objects, releases game time and reports to onClosed. A nonzero
 * m_full.id marks an ad as up throughout. Boxes live apart from this in m_boxes and share only the
 * id counter and the colours.
 */
#include "engine/ads/ad_overlay.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"

#include <cmath>

namespace eng {

namespace {

Color colorOf(const std::string& network) {
    if (network == "AdMob") {
        return {0.26f, 0.52f, 0.96f, 1.0f};
    }
    if (network == "AudienceNetwork") {
        return {0.09f, 0.47f, 0.95f, 1.0f};
    }
    return {0.55f, 0.25f, 0.75f, 1.0f};
}

// Spaces out the two compound names; another name, such as AdMob, is shown unchanged.
std::string displayName(const std::string& network) {
    return network == "AudienceNetwork" ? "Audience Network" : network == "VideoAds" ? "Video Ads" : network;
}

GameObject* addText(Engine& engine, GameObject& parent, const std::string& name, const std::string& text,
                    float fontSize, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    GameObject* o = engine.createObject(name, &parent);
    o->addComponent<RectLayout>()->anchorAt(anchor, offset, size);
    auto* label = o->addComponent<Label>();
    label->text = text;
    label->fontSize = fontSize;
    label->bestFit = true;
    return o;
}

std::string countdownText(const FullScreenAd& ad, double secondsLeft) {
    // Rounds up, so 4.2 seconds left reads as 5 and 0 appears only when the time has run out. A
    // remainder below zero is clamped.
    int whole = static_cast<int>(std::ceil(std::max(0.0, secondsLeft)));
    return (ad.kind == "rewardedVideo" ? "Reward in " : "Video ends in ") + std::to_string(whole) + " s";
}

} // namespace

GameObject* AdOverlay::makeButton(GameObject& parent, const std::string& name, const std::string& text,
                                  glm::vec2 anchor, glm::vec2 offset, std::function<void()> onClick) {
    GameObject* o = engine().createObject(name, &parent);
    o->addComponent<RectLayout>()->anchorAt(anchor, offset, {180.0f, 64.0f});
    auto* image = o->addComponent<UiImage>();
    image->color = {0.95f, 0.95f, 0.95f, 1.0f};
    image->cornerRadius = 12.0f;
    o->addComponent<Button>()->addListener(std::move(onClick));
    GameObject* label =
        addText(engine(), *o, "Text", text, 30.0f, {0.5f, 0.5f}, {0.0f, 0.0f}, {170.0f, 56.0f});
    label->getComponent<Label>()->color = {0.1f, 0.1f, 0.1f, 1.0f};
    return o;
}

// Makes both layers on the first call, whichever one is asked for, so Boxes is created before
// FullScreenLayer even when the first ad is a full-screen one.
GameObject& AdOverlay::layer(bool fullScreen) {
    // Boxes draw first, full-screen ads above them, whatever order they appear in.
    GameObject* boxes = gameObject().findChild("Boxes");
    if (!boxes) {
        boxes = engine().createObject("Boxes", &gameObject());
    }
    GameObject* top = gameObject().findChild("FullScreenLayer");
    if (!top) {
        top = engine().createObject("FullScreenLayer", &gameObject());
    }
    return fullScreen ? *top : *boxes;
}

int AdOverlay::showFullScreen(FullScreenAd ad) {
    // A refused ad has neither of its handlers called; the 0 is the only sign the caller gets.
    if (m_full.id) {
        return 0;
    }
    Engine& e = engine();
    GameObject* root = e.createObject("FullScreen", &layer(true));
    root->addComponent<RectLayout>()->stretch();
    auto* backdrop = root->addComponent<UiImage>();
    backdrop->color = {0.05f, 0.05f, 0.08f, 0.96f}; // catches every pointer: input goes to the ad
    GameObject* card = e.createObject("Card", root);
    card->addComponent<RectLayout>()->anchorAt({0.5f, 0.5f}, {0.0f, -20.0f}, {720.0f, 380.0f});
    auto* cardImage = card->addComponent<UiImage>();
    cardImage->color = colorOf(ad.network);
    cardImage->cornerRadius = 24.0f;
    addText(e, *card, "Network", displayName(ad.network), 64.0f, {0.5f, 0.0f}, {0.0f, 40.0f},
            {680.0f, 90.0f});
    std::string kindText = ad.kind == "rewardedVideo" ? "Rewarded video"
                           : ad.kind == "video"       ? "Video ad"
                                                      : "Interstitial ad";
    addText(e, *card, "Kind", kindText + " (sandbox)", 36.0f, {0.5f, 0.0f}, {0.0f, 150.0f}, {680.0f, 60.0f});

    m_full = Full{};
    m_full.id = m_nextId++;
    // Either a positive length or a video kind makes this a video. An interstitial of 10 seconds
    // counts down too, and a rewardedVideo of 0 seconds starts as a video and finishes on the next
    // onUpdate.
    bool video = ad.videoSeconds > 0 || ad.kind == "rewardedVideo" || ad.kind == "video";
    m_full.secondsLeft = std::max(0.0, ad.videoSeconds);
    m_full.object = ObjectRef(root);
    m_full.closeButton = ObjectRef(
        makeButton(*root, "CloseButton", "Close", {1.0f, 0.0f}, {-110.0f, 52.0f}, [this] { Close(); }));
    if (video) {
        m_full.countdown = ObjectRef(addText(e, *card, "Countdown", countdownText(ad, m_full.secondsLeft),
                                             40.0f, {0.5f, 1.0f}, {0.0f, -60.0f}, {680.0f, 60.0f}));
        m_lastWholeSecond = static_cast<int>(std::ceil(m_full.secondsLeft));
        if (ad.skippable) {
            m_full.skipButton = ObjectRef(
                makeButton(*root, "SkipButton", "Skip", {1.0f, 1.0f}, {-110.0f, -52.0f}, [this] { Skip(); }));
        }
        // Hidden while the video runs; finishVideo brings it back.
        m_full.closeButton->setActive(false);
    } else {
        // With no video to wait for, the ad counts as finished from the start, which makes
        // onUpdate, Skip and Finish leave it alone.
        m_full.finished = true;
    }
    // Moved last, because the countdown text and the checks above still read `ad`.
    m_full.ad = std::move(ad);
    // Released again in endFullScreen, or in onDestroyed when the overlay goes away with the ad
    // still up.
    e.time().setGameTimeHeld(true);
    return m_full.id;
}

void AdOverlay::onUpdate() {
    if (!m_full.id || m_full.finished) {
        return;
    }
    // Unscaled time, since the ad itself holds game time and the countdown would otherwise stand
    // still.
    m_full.secondsLeft -= engine().time().unscaledDeltaTime();
    int whole = static_cast<int>(std::ceil(std::max(0.0, m_full.secondsLeft)));
    // The label is rewritten only when the whole second shown changes, not on every frame.
    if (whole != m_lastWholeSecond) {
        m_lastWholeSecond = whole;
        if (GameObject* c = m_full.countdown.get()) {
            c->getComponent<Label>()->setText(countdownText(m_full.ad, m_full.secondsLeft));
        }
    }
    if (m_full.secondsLeft <= 0) {
        finishVideo();
    }
}

// Reached when the countdown runs out or through Finish. The ad stays up afterwards: onFinished is
// called here, onClosed only once the ad is closed.
void AdOverlay::finishVideo() {
    m_full.finished = true;
    m_full.secondsLeft = 0;
    if (GameObject* c = m_full.countdown.get()) {
        c->getComponent<Label>()->setText(m_full.ad.kind == "rewardedVideo" ? "Reward earned"
                                                                            : "Video complete");
    }
    if (GameObject* s = m_full.skipButton.get()) {
        s->setActive(false);
    }
    if (GameObject* c = m_full.closeButton.get()) {
        c->setActive(true);
    }
    if (m_full.ad.onFinished) {
        // Called through a copy: the handler may close the ad, which resets m_full and would
        // destroy the function while it is running.
        auto onFinished = m_full.ad.onFinished;
        onFinished();
    }
}

void AdOverlay::endFullScreen(bool finished) {
    // The ad is moved out and m_full cleared before onClosed runs, so the handler can show the
    // next ad at once. Game time is released before the call as well; done after it, the release
    // would undo the hold of that next ad.
    FullScreenAd ad = std::move(m_full.ad);
    if (GameObject* o = m_full.object.get()) {
        engine().destroy(o);
    }
    m_full = Full{};
    engine().time().setGameTimeHeld(false);
    if (ad.onClosed) {
        ad.onClosed(finished);
    }
}

std::string AdOverlay::Close() {
    if (!m_full.id) {
        return "";
    }
    // Put together first, because endFullScreen empties m_full.
    std::string what = m_full.ad.network + " " + m_full.ad.kind;
    // A plain interstitial is marked finished from the start, so the flag alone would report a
    // video that never ran. With kind "interstitial" and videoSeconds 0 the handler gets false;
    // with 10 seconds that ran out it gets true.
    endFullScreen(m_full.finished && (m_full.ad.videoSeconds > 0 || m_full.ad.kind != "interstitial"));
    return "closed " + what;
}

std::string AdOverlay::Skip() {
    if (!m_full.id || m_full.finished) {
        return "";
    }
    std::string what = m_full.ad.network + " " + m_full.ad.kind;
    endFullScreen(false);
    return "skipped " + what;
}

std::string AdOverlay::Finish() {
    if (!m_full.id || m_full.finished) {
        return "";
    }
    finishVideo();
    return "finished " + m_full.ad.network + " " + m_full.ad.kind;
}

int AdOverlay::showBox(const std::string& network, const std::string& kind, glm::vec2 anchor,
                       glm::vec2 offset, glm::vec2 size) {
    Engine& e = engine();
    GameObject* o = e.createObject(network + " " + kind, &layer(false));
    o->addComponent<RectLayout>()->anchorAt(anchor, offset, size);
    auto* image = o->addComponent<UiImage>();
    image->color = colorOf(network);
    // The text keeps inside the box: a 320 x 50 box gets a text area of 310 x 40, one of 320 x 30
    // gets 310 x 24.
    addText(e, *o, "Text", displayName(network) + " " + kind, 22.0f, {0.5f, 0.5f}, {0.0f, 0.0f},
            {size.x - 10.0f, std::min(size.y - 6.0f, 40.0f)});
    // Boxes and full-screen ads draw from one counter, so an id belongs to one ad only. It starts
    // at 1, which leaves 0 free to mean "none".
    int id = m_nextId++;
    m_boxes.push_back({id, ObjectRef(o), network, kind});
    return id;
}

void AdOverlay::moveBox(int id, glm::vec2 anchor, glm::vec2 offset) {
    if (GameObject* o = boxObject(id)) {
        // anchorAt sets the size along with the position, so the present size is passed back in.
        // An unknown id changes nothing.
        o->getComponent<RectLayout>()->anchorAt(anchor, offset, o->getComponent<RectLayout>()->size);
    }
}

void AdOverlay::hideBox(int id) {
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        if (it->id == id) {
            if (GameObject* o = it->object.get()) {
                engine().destroy(o);
            }
            m_boxes.erase(it);
            // The erase has invalidated the iterator, so the loop must not go on; ids are unique,
            // so nothing else could match.
            return;
        }
    }
}

GameObject* AdOverlay::boxObject(int id) const {
    for (const Box& b : m_boxes) {
        if (b.id == id) {
            return b.object.get();
        }
    }
    return nullptr;
}

Json AdOverlay::State() const {
    Json boxes = Json::array();
    for (const Box& b : m_boxes) {
        Json box = {{"network", b.network}, {"kind", b.kind}};
        // A box whose object is already gone is still listed, with its network and kind alone.
        if (GameObject* o = b.object.get()) {
            auto* layout = o->getComponent<RectLayout>();
            box["anchor"] = {layout->anchorMin.x, layout->anchorMin.y};
            box["offset"] = {layout->position.x, layout->position.y};
            box["size"] = {layout->size.x, layout->size.y};
        }
        boxes.push_back(box);
    }
    Json full;
    if (m_full.id) {
        full = {{"network", m_full.ad.network},
                {"kind", m_full.ad.kind},
                {"secondsLeft", m_full.secondsLeft},
                {"finished", m_full.finished}};
    }
    return {{"fullScreen", full}, {"boxes", boxes}};
}

// Gives back the hold on game time, which would otherwise outlast the overlay. The ad's handlers
// are dropped without being called.
void AdOverlay::onDestroyed() {
    if (m_full.id) {
        engine().time().setGameTimeHeld(false);
    }
    m_full = Full{};
    // Already null when the sandbox is the one destroying the overlay, since its destructor cuts
    // this link first.
    if (m_sandbox) {
        m_sandbox->setOverlay(nullptr); // the sandbox goes on without showing ads
        m_sandbox = nullptr;
    }
}

void AdOverlay::describe(TypeBuilder<AdOverlay>& t) {
    t.name("AdOverlay");
    t.op("Close", &AdOverlay::Close).op("Skip", &AdOverlay::Skip).op("Finish", &AdOverlay::Finish);
    t.op("State", &AdOverlay::State);
}

void registerAdSandboxTypes(Registry& registry) {
    registry.add<AdOverlay>();
}

} // namespace eng

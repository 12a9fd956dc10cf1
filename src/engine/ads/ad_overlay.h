#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class AdSandbox;

/// A full-screen ad to show: an interstitial (close button at once) or a video (a countdown of
/// `videoSeconds`, a skip button while it runs when `skippable`, then a close button).
struct FullScreenAd {
    std::string network;
    std::string kind;
    double videoSeconds = 0;
    bool skippable = true;
    /// The video ran to its end (before the close).
    std::function<void()> onFinished;
    /// The ad went away: `finished` tells whether a video had run to its end.
    std::function<void(bool finished)> onClosed;
};

/// Draws the sandbox networks' ads in the window with the UI components, on its own persistent
/// canvas above every other (sort order kSortOrder). A full-screen ad covers the screen with the
/// network's name and a close button, catches every pointer, and holds game time while it is up
/// (unscaled time goes on). Banners and rectangles are boxes at their positions and sizes, in the
/// canvas's reference pixels (1280 x 720), from the top-left. The back key closes nothing: a
/// full-screen ad is closed with its button, or by the automation console (`call AdOverlay.Close`).
class AdOverlay : public Component {
public:
    static constexpr int kSortOrder = 30000;

    /// Shows a full-screen ad; returns its id, or 0 when another full-screen ad is up.
    int showFullScreen(FullScreenAd ad);
    bool fullScreenShown() const { return m_full.id != 0; }
    /// Kind and network of the full-screen ad that is up ("" when none).
    std::string fullScreenKind() const { return m_full.id ? m_full.ad.kind : std::string(); }
    std::string fullScreenNetwork() const { return m_full.id ? m_full.ad.network : std::string(); }
    /// Seconds left on the shown video's countdown.
    double secondsLeft() const { return m_full.secondsLeft; }

    /// Shows a box ad of `size` reference pixels; returns its id. `anchor` is a point of the screen
    /// ((0, 0) top left, (1, 1) bottom right) and the same point of the box, which then moves by
    /// `offset` (x right, y down): anchor (0, 0) and offset (0, 100) puts the box's top-left corner
    /// 100 pixels below the screen's.
    int showBox(const std::string& network, const std::string& kind, glm::vec2 anchor, glm::vec2 offset,
                glm::vec2 size);
    void moveBox(int id, glm::vec2 anchor, glm::vec2 offset);
    void hideBox(int id);
    size_t boxCount() const { return m_boxes.size(); }
    /// The object that draws a box, or null.
    GameObject* boxObject(int id) const;
    GameObject* fullScreenObject() const { return m_full.object.get(); }

    /// Closes the full-screen ad as its close button does (a running video counts as closed early).
    /// Returns a text telling what was closed ("" when nothing was up).
    std::string Close();
    /// Skips a running video; "" when nothing could be skipped.
    std::string Skip();
    /// Lets a running video reach its end at once (automation).
    std::string Finish();
    /// What is on screen, as JSON: {"fullScreen": {...} or null, "boxes": [...]}.
    Json State() const;

    /// The sandbox whose ads this overlay shows (set by the sandbox; null once it is gone).
    void setSandbox(AdSandbox* sandbox) { m_sandbox = sandbox; }
    AdSandbox* sandbox() const { return m_sandbox; }

    void onUpdate() override;
    void onDestroyed() override;

    static void describe(TypeBuilder<AdOverlay>& t);

private:
    struct Full {
        int id = 0;
        FullScreenAd ad;
        double secondsLeft = 0;
        bool finished = false;
        ObjectRef object;
        ObjectRef countdown;
        ObjectRef skipButton;
        ObjectRef closeButton;
    };
    struct Box {
        int id;
        ObjectRef object;
        std::string network;
        std::string kind;
    };
    GameObject& layer(bool fullScreen);
    void finishVideo();
    void endFullScreen(bool finished);
    GameObject* makeButton(GameObject& parent, const std::string& name, const std::string& text,
                           glm::vec2 anchor, glm::vec2 offset, std::function<void()> onClick);

    AdSandbox* m_sandbox = nullptr;
    Full m_full;
    std::vector<Box> m_boxes;
    int m_nextId = 1;
    int m_lastWholeSecond = -1;
};

/// Registers the sandbox's component types (AdOverlay).
void registerAdSandboxTypes(Registry& registry);

} // namespace eng

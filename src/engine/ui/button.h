#pragma once
#include "engine/core/registry.h"
#include "engine/ui/ui_action.h"
#include "engine/ui/ui_image.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {

/// A clickable UI object. It needs a raycast-target graphic on its object (or a child) to be hit.
/// Its colour tints multiply the target image's colour (`targetImage`, else the object's own
/// Image): normal, highlighted (pointer over it), pressed, disabled (not interactable). A click runs
/// the `onClick` actions (see UiAction) and then the listeners added from code. A button that is not
/// interactable, disabled, or whose object is inactive does not fire. It plays no sound itself.
class Button final : public Component {
public:
    bool interactable = true;
    std::vector<UiAction> onClick;
    Ref<UiImage> targetImage;
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void setInteractable(bool value) {
        interactable = value;
        applyTint();
    }
    bool isInteractable() const { return interactable; }
    /// Why this button cannot fire now ("" when it can).
    std::string blockedReason() const;
    /// Fires if it can: runs the actions and listeners. Returns "" on success, else why it did not
    /// fire or the first action's error.
    std::string fire();
    /// Adds a callback run on every click after the scene's actions; returns an id.
    int addListener(std::function<void()> callback);
    void removeListener(int id);

    /// Pointer state, kept by the UI system.
    void setHovered(bool hovered) {
        m_hovered = hovered;
        applyTint();
    }
    void setPressed(bool pressed) {
        m_pressed = pressed;
        applyTint();
    }
    bool pressed() const { return m_pressed; }
    /// The tint of the current state (also applied to the target image each frame).
    const Color& currentTint() const;
    void applyTint();

    void onDisabled() override;
    void onLateUpdate() override { applyTint(); }

    static void describe(TypeBuilder<Button>& t);

private:
    UiImage* target() const;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace eng

/*
 * Runs a button's click and keeps its image tinted to match its state. fire() first asks
 * blockedReason(), then runs the scene's actions and after them the callbacks added from code,
 * working on copies of both lists. The pointer setters, setInteractable and the late update all go
 * through applyTint(), so a colour field written directly shows up at the next late update.
 */
#include "engine/ui/button.h"

#include "engine/core/engine.h"

namespace eng {

// The first check that fails gives the reason, so a button that is both inactive and not
// interactable reports that it is inactive.
std::string Button::blockedReason() const {
    if (isDestroyed()) {
        return "button '" + gameObject().path() + "' is destroyed";
    }
    if (!gameObject().activeInHierarchy()) {
        return "button '" + gameObject().path() + "' is inactive";
    }
    if (!enabled()) {
        return "button '" + gameObject().path() + "' is disabled";
    }
    if (!interactable) {
        return "button '" + gameObject().path() + "' is not interactable";
    }
    return {};
}

std::string Button::fire() {
    std::string reason = blockedReason();
    if (!reason.empty()) {
        return reason;
    }
    // Copies: an action may change this button's actions or destroy it.
    const std::vector<UiAction> actions = onClick;
    // A listener that an action adds or removes counts from the next click on; this one still
    // calls the old list.
    const auto listeners = m_listeners;
    const Registry& registry = engine().registry();
    std::string firstError;
    for (const UiAction& a : actions) {
        std::string e = a.invoke(registry);
        // An error does not stop the later actions. If three actions return "", "a" and "b", all
        // three run and the caller gets "a".
        if (firstError.empty()) {
            firstError = std::move(e);
        }
    }
    for (const auto& [id, callback] : listeners) {
        if (callback) {
            callback();
        }
    }
    return firstError;
}

int Button::addListener(std::function<void()> callback) {
    // Ids count up and are not handed out again by this button, so a stale id cannot remove a
    // newer listener.
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(callback));
    return id;
}

void Button::removeListener(int id) {
    std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

// Not interactable wins over pressed, and pressed over hovered. The result refers to a field of
// this button, so it must not outlive it.
const Color& Button::currentTint() const {
    if (!interactable) {
        return disabledColor;
    }
    if (m_pressed) {
        return pressedColor;
    }
    return m_hovered ? highlightedColor : normalColor;
}

UiImage* Button::target() const {
    if (UiImage* img = targetImage.get()) {
        return img;
    }
    return getComponent<UiImage>();
}

void Button::applyTint() {
    if (UiImage* img = target()) {
        img->setTint(currentTint());
    }
}

void Button::onDisabled() {
    // Without this reset, a button disabled while held would come back pressed or highlighted.
    m_pressed = false;
    m_hovered = false;
    if (UiImage* img = target()) {
        // Tints multiply, so white gives the image its own colour back.
        img->setTint({1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void Button::describe(TypeBuilder<Button>& t) {
    t.name("Button").field("interactable", &Button::interactable).field("onClick", &Button::onClick);
    t.field("targetImage", &Button::targetImage).field("normalColor", &Button::normalColor);
    t.field("highlightedColor", &Button::highlightedColor).field("pressedColor", &Button::pressedColor);
    t.field("disabledColor", &Button::disabledColor);
    t.op("setInteractable", &Button::setInteractable).op("isInteractable", &Button::isInteractable);
}

} // namespace eng

#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/render/gui.h"
#include "engine/render/screen_layer.h"
#include "engine/ui/pointer_events.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/sprite_library.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Canvas;
class Engine;
class Renderer;

/// The screen-space UI: lays out every active Canvas for the window size, delivers pointer input
/// (hit-testing top-most first), fires buttons, routes drags, and emits the 2D draw items.
///
/// Pointers come from the engine's InputSystem (touches and the mouse) and from pointerDown/Move/Up,
/// which queue events (window pixels, several pointer ids at once); they are
/// handled at the start of the next frame (beginFrame), or at once with processPointerEvents(). A
/// press goes to the first object, from the hit object upwards, that has a Button or a
/// PointerHandler; a drag to the first with a DragListener, once the pointer has moved
/// dragThreshold pixels. A button fires when the pointer comes up over the same button. If a drag
/// starts on another object than the press, the press is cancelled (so dragging a scrolled panel
/// does not click the button under the finger).
///
/// Hit-testing: only enabled raycast-target graphics of active objects catch pointers; canvases in
/// descending sort order, and within a canvas later siblings and children before earlier ones (the
/// reverse of drawing order).
///
/// As a ScreenLayer it hands the render system its part of every frame: the mini-map icons, then
/// the canvases (every icon sprite is made once, before the first frame drawn, so none is generated
/// in the middle of play).
class UiSystem : public EngineSystem, public ScreenLayer, public GuiInputSource {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;

    /// Window size used for hit-testing (buildDrawList also sets it).
    void setScreenSize(int width, int height);
    glm::ivec2 screenSize() const { return m_screen; }
    void setDragThresholdPixels(float pixels) { m_dragThreshold = pixels; }

    // --- pointer input ---
    void pointerDown(float x, float y, int pointerId = 0);
    void pointerMove(float x, float y, int pointerId = 0);
    void pointerUp(float x, float y, int pointerId = 0);
    /// Handles every queued pointer event now.
    void processPointerEvents();
    /// True while this pointer is down and went down on a UI object (world input should ignore it).
    bool pointerCaptured(int pointerId) const;
    /// The top-most raycast target under a window point, or null.
    GameObject* hitTest(float x, float y);
    bool isPointerOverUi(float x, float y) { return hitTest(x, y) != nullptr; }

    // --- buttons ---
    /// Clicks the button on `object` as a tap would; returns an error text if there is no button,
    /// or it is inactive, disabled or not interactable (and then nothing runs), or an action failed.
    std::string click(GameObject& object);

    // --- layout and drawing ---
    /// The object's laid-out rectangle in window pixels for a window size; nullopt when it is not
    /// inside a canvas.
    std::optional<PixelRect> rectOf(const GameObject& object, int width, int height) const;
    std::optional<PixelRect> rectOf(const GameObject& object) const {
        return rectOf(object, m_screen.x, m_screen.y);
    }
    /// Appends the 2D items of every world text and active canvas in drawing order. Sprites not yet
    /// uploaded to this renderer draw as plain rectangles; use the other overload to upload them.
    void buildDrawList(DrawList& list, const Renderer& renderer, int width, int height);
    /// The same, uploading new sprites to the renderer first.
    void buildDrawList(DrawList& list, Renderer& renderer, int width, int height);
    /// Headless: layout and items without a renderer (text sizes estimated, no sprite ids).
    void buildDrawList(DrawList& list, int width, int height);
    SpriteLibrary& sprites() { return m_sprites; }
    void appendScreenItems(RenderSystem& render, DrawList& list) override;
    /// The pointer and keyboard of the engine's InputSystem, for the immediate-mode GUI.
    GuiInput guiInput() const override;
    bool drawsMiniMapIcons() const override { return true; }

    /// Canvases to draw, bottom first.
    std::vector<Canvas*> canvases() const;
    /// Visits every active object of a canvas with its layout, parents before children.
    void walk(Canvas& canvas, int width, int height,
              const std::function<void(GameObject&, const LayoutFrame&)>& visit) const;

    /// Handles the queued pointer events, then the touches (and mouse hover) of the engine's
    /// InputSystem when there is one. Touch ids map to pointer ids with pointerIdForTouch.
    void beginFrame(Engine& engine) override;
    /// The mouse is pointer 0; a finger's id maps to a positive pointer id.
    static int pointerIdForTouch(int64_t touchId);
    void sceneUnloading(Engine& engine) override;

private:
    enum class EventKind { Down, Move, Up };
    struct QueuedEvent {
        EventKind kind;
        glm::vec2 position;
        int pointerId;
    };
    struct PointerState {
        bool down = false;
        glm::vec2 position{0.0f};
        glm::vec2 pressPosition{0.0f};
        ObjectRef pressTarget;
        ObjectRef dragTarget;
        bool dragging = false;
        bool overUi = false;
    };
    struct HitTarget {
        GameObject* object;
        PixelRect rect;
    };
    void handle(const QueuedEvent& e);
    void handleDown(PointerState& p, int id, glm::vec2 pos);
    void handleMove(PointerState& p, int id, glm::vec2 pos);
    void handleUp(PointerState& p, int id, glm::vec2 pos);
    void updateHover(GameObject* hit);
    PointerEvent eventFor(const PointerState& p, int id, glm::vec2 pos, glm::vec2 delta,
                          const GameObject* handler);
    void collectTargets(std::vector<HitTarget>& out);
    void buildItems(DrawList& list, const Renderer* renderer, int width, int height);

    Engine& m_engine;
    glm::ivec2 m_screen{1280, 720};
    float m_dragThreshold = 8.0f;
    std::vector<QueuedEvent> m_queue;
    std::map<int, PointerState> m_pointers;
    ObjectRef m_hovered;
    glm::vec2 m_lastHover{-1.0f};
    SpriteLibrary m_sprites;
    bool m_iconsRequested = false;
    std::vector<HitTarget> m_targets; // scratch
};

} // namespace eng

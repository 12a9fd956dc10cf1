/*
 * Lays out, draws and hit-tests the canvases, and turns pointer input into presses, drags, hover
 * and button clicks. Drawing and hit-testing share one walk over the object tree, parents before
 * children, so what is visited last counts as topmost. Each pointer has a PointerState that
 * remembers from press to release what it pressed and what it may drag. beginFrame() handles
 * queued events first, then the frame's touches and the mouse hover. Hit tests use the latest
 * screen size, which both beginFrame() and buildItems() set.
 */
#include "engine/ui/ui_system.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/render/icons.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/mini_map_icons.h"

#include <algorithm>

namespace eng {

namespace {

bool live(const Component& c) {
    return c.isActiveAndEnabled();
}

// Collects the live components that implement I, which need not derive from Component, hence the
// dynamic_cast. The list is complete before a handler is called, so a handler that adds components
// does not disturb the caller's loop.
template <typename I>
std::vector<I*> handlersOn(const GameObject& o) {
    std::vector<I*> out;
    for (const auto& c : o.components()) {
        if (auto* h = dynamic_cast<I*>(c.get()); h && live(*c)) {
            out.push_back(h);
        }
    }
    return out;
}

// A button that is not interactable still counts, so it absorbs the press instead of passing it to
// an object above it.
bool takesPress(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (live(*c) && (dynamic_cast<Button*>(c.get()) || dynamic_cast<PointerHandler*>(c.get()))) {
            return true;
        }
    }
    return false;
}

bool takesDrag(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (live(*c) && dynamic_cast<DragListener*>(c.get())) {
            return true;
        }
    }
    return false;
}

// Starts at the object itself and climbs to the root, so the nearest accepting object wins; a null
// start gives null.
GameObject* findUp(GameObject* o, bool (*accepts)(const GameObject&)) {
    for (; o; o = o->parent()) {
        if (accepts(*o)) {
            return o;
        }
    }
    return nullptr;
}

Button* liveButton(GameObject* o) {
    if (!o) {
        return nullptr;
    }
    Button* b = o->getComponent<Button>();
    return b && live(*b) ? b : nullptr;
}

bool isRaycastTarget(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (auto* g = dynamic_cast<UiGraphic*>(c.get()); g && g->isRaycastTarget() && live(*c)) {
            return true;
        }
    }
    return false;
}

} // namespace

UiSystem::UiSystem(Engine& engine) : m_engine(engine) {}

GuiInput UiSystem::guiInput() const {
    const Input& in = InputSystem::of(m_engine);
    GuiInput g;
    g.pointer = in.pointerPosition();
    g.pointerDown = in.pointerDown();
    g.pointerHeld = in.pointerHeld();
    g.pointerUp = in.pointerUp();
    g.typed = in.typedText();
    g.backspace = in.keyDown("backspace");
    g.enter = in.keyDown("return");
    return g;
}
UiSystem::~UiSystem() = default;

void UiSystem::setScreenSize(int width, int height) {
    // Both sides are kept at 1 or more, as in rectOf().
    m_screen = {std::max(width, 1), std::max(height, 1)};
}

// --- canvases and layout -------------------------------------------------------------------------

std::vector<Canvas*> UiSystem::canvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : Canvas::live(m_engine)) {
        bool nested = false;
        for (GameObject* p = c->gameObject().parent(); p && !nested; p = p->parent()) {
            // A canvas below another enabled canvas is left out, because the walk of the outer one
            // already visits its objects.
            if (Canvas* outer = p->getComponent<Canvas>(); outer && outer->isActiveAndEnabled()) {
                nested = true;
            }
        }
        if (!nested) {
            out.push_back(c);
        }
    }
    // The stable sort keeps canvases of equal sortOrder in the order Canvas::live() gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

namespace {
// Visits each child before its own children and siblings by index, which sets the paint order. An
// inactive or destroyed child drops its whole subtree. activeSelf() is enough here because walk()
// has checked the root's ancestors.
void walkChildren(GameObject& o, const LayoutFrame& frame,
                  const std::function<void(GameObject&, const LayoutFrame&)>& visit) {
    for (size_t i = 0; i < o.childCount(); ++i) {
        GameObject* child = o.child(i);
        if (!child || !child->activeSelf() || child->isDestroyed()) {
            continue;
        }
        const LayoutFrame f = layoutChild(*child, frame);
        visit(*child, f);
        walkChildren(*child, f, visit);
    }
}

LayoutFrame canvasFrame(const Canvas& canvas, int width, int height) {
    LayoutFrame f;
    f.rect = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    // One factor serves both axes, so a canvas starts with a uniform scale.
    f.scale = glm::vec2(canvas.scaleFactor(width, height));
    return f;
}
} // namespace

void UiSystem::walk(Canvas& canvas, int width, int height,
                    const std::function<void(GameObject&, const LayoutFrame&)>& visit) const {
    GameObject& root = canvas.gameObject();
    if (!root.activeInHierarchy()) {
        return;
    }
    // The canvas object takes the whole window; a RectLayout on it is not applied, since only
    // children go through layoutChild().
    const LayoutFrame f = canvasFrame(canvas, width, height);
    visit(root, f);
    walkChildren(root, f, visit);
}

// Climbs from the object to the root, noting the outermost canvas, then lays out back down that
// chain only. Gives nullopt when there is no canvas above the object or on it.
std::optional<PixelRect> UiSystem::rectOf(const GameObject& object, int width, int height) const {
    std::vector<const GameObject*> chain;
    size_t canvasIndex = 0;
    const Canvas* canvas = nullptr;
    for (const GameObject* o = &object; o; o = o->parent()) {
        chain.push_back(o);
        if (const Canvas* c = o->getComponent<Canvas>()) {
            canvas = c;
            canvasIndex = chain.size() - 1;
        }
    }
    if (!canvas) {
        return std::nullopt;
    }
    LayoutFrame f = canvasFrame(*canvas, std::max(width, 1), std::max(height, 1));
    // For an object in a panel on a canvas, the chain is {object, panel, canvas} and canvasIndex
    // is 2, so the panel (1) is laid out first and then the object (0). For the canvas itself the
    // loop does not run and the full window is returned.
    for (size_t i = canvasIndex; i-- > 0;) {
        f = layoutChild(*chain[i], f);
    }
    return f.rect;
}

// --- drawing -------------------------------------------------------------------------------------

void UiSystem::buildItems(DrawList& list, const Renderer* renderer, int width, int height) {
    // Hit tests that follow then use the size of the picture on screen.
    setScreenSize(width, height);
    const CameraView* camera = nullptr;
    for (const CameraView& c : list.cameras) {
        // Picks the camera with a viewport width of zero or less and the highest order; on a tie
        // the later one wins. Without one, the 3D texts are left out.
        if (c.viewport.width <= 0.0f && (!camera || c.order >= camera->order)) {
            camera = &c;
        }
    }
    if (camera) {
        // Added before the canvases, so these texts come earlier in the list than the UI.
        for (Text3D* t : Text3D::live(m_engine)) {
            t->draw(*camera, width, height, renderer, list);
        }
    }
    UiDrawContext context;
    context.renderer = renderer;
    context.sprites = &m_sprites;
    for (Canvas* canvas : canvases()) {
        walk(*canvas, width, height, [&](GameObject& o, const LayoutFrame& f) {
            context.rect = f.rect;
            context.scale = f.scale;
            for (const auto& c : o.components()) {
                if (auto* g = dynamic_cast<UiGraphic*>(c.get()); g && live(*c)) {
                    g->draw(context, list);
                }
            }
        });
    }
}

// A const renderer cannot take uploads, so sprites that are not registered yet come out as plain
// rectangles.
void UiSystem::buildDrawList(DrawList& list, const Renderer& renderer, int width, int height) {
    buildItems(list, &renderer, width, height);
}

void UiSystem::buildDrawList(DrawList& list, Renderer& renderer, int width, int height) {
    m_sprites.upload(renderer);
    // Items already in the list lie before this index and must survive the second pass.
    const size_t start = list.ui.size();
    buildItems(list, &renderer, width, height);
    if (m_sprites.needsUpload(renderer)) {
        // Sprites seen for the first time this frame: upload them and emit the items again.
        m_sprites.upload(renderer);
        // Removes the first pass's items, which carry id 0 for the new sprites; without this the
        // UI would be in the list twice.
        list.ui.resize(start);
        buildItems(list, &renderer, width, height);
    }
}

void UiSystem::buildDrawList(DrawList& list, int width, int height) {
    buildItems(list, nullptr, width, height);
}

void UiSystem::appendScreenItems(RenderSystem& render, DrawList& list) {
    // Requests every icon once, so they can be registered together and not one by one as they
    // first appear.
    if (!m_iconsRequested) {
        for (int i = 0; i < static_cast<int>(Icon::Count); ++i) {
            m_sprites.request("icon:" + std::string(iconName(static_cast<Icon>(i))));
        }
        m_iconsRequested = true;
    }
    appendMiniMapIcons(render, list, m_sprites);
    const glm::ivec2 window = render.windowSize();
    buildDrawList(list, render.renderer(), window.x, window.y);
}

// --- hit-testing ---------------------------------------------------------------------------------

void UiSystem::collectTargets(std::vector<HitTarget>& out) {
    out.clear();
    for (Canvas* canvas : canvases()) {
        walk(*canvas, m_screen.x, m_screen.y, [&](GameObject& o, const LayoutFrame& f) {
            // Only raycast targets are listed, but the walk goes on below objects that are not.
            if (isRaycastTarget(o)) {
                out.push_back({&o, f.rect});
            }
        });
    }
}

// Collects the targets anew for every test, since handlers may have moved, hidden or destroyed
// objects since the last one. The search runs backwards because the last target is drawn on top.
GameObject* UiSystem::hitTest(float x, float y) {
    collectTargets(m_targets);
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
        if (it->rect.contains(x, y)) {
            return it->object;
        }
    }
    return nullptr;
}

// --- pointers ------------------------------------------------------------------------------------

void UiSystem::pointerDown(float x, float y, int pointerId) {
    m_queue.push_back({EventKind::Down, {x, y}, pointerId});
}
void UiSystem::pointerMove(float x, float y, int pointerId) {
    m_queue.push_back({EventKind::Move, {x, y}, pointerId});
}
void UiSystem::pointerUp(float x, float y, int pointerId) {
    m_queue.push_back({EventKind::Up, {x, y}, pointerId});
}

// Decided at the press and kept until release: a pointer that slides off the UI stays captured,
// and one pressed beside it does not become captured by moving over it. A hit counts even when
// nothing there takes presses.
bool UiSystem::pointerCaptured(int pointerId) const {
    auto it = m_pointers.find(pointerId);
    return it != m_pointers.end() && it->second.down && it->second.overUi;
}

void UiSystem::processPointerEvents() {
    // Handlers may queue more events (tests, automation); take the queue first.
    std::vector<QueuedEvent> events;
    // Events queued by handlers land in the emptied m_queue and wait for the next call, so this
    // loop always ends.
    events.swap(m_queue);
    for (const QueuedEvent& e : events) {
        handle(e);
    }
}

void UiSystem::handle(const QueuedEvent& e) {
    PointerState& p = m_pointers[e.pointerId];
    switch (e.kind) {
    case EventKind::Down:
        if (p.down) {
            handleUp(p, e.pointerId, p.position); // a lost release: end the old press first
        }
        handleDown(p, e.pointerId, e.position);
        break;
    case EventKind::Move:
        handleMove(p, e.pointerId, e.position);
        break;
    case EventKind::Up:
        // A release without a press only drops the pointer's state.
        if (p.down) {
            handleUp(p, e.pointerId, e.position);
        }
        m_pointers.erase(e.pointerId);
        break;
    }
}

PointerEvent UiSystem::eventFor(const PointerState& p, int id, glm::vec2 pos, glm::vec2 delta,
                                const GameObject* handler) {
    PointerEvent ev;
    ev.pointerId = id;
    ev.position = pos;
    ev.delta = delta;
    ev.pressPosition = p.pressPosition;
    if (handler) {
        // The rectangle is the handler's own, not that of the graphic that was hit; it is empty
        // when the handler is under no canvas.
        ev.rect = rectOf(*handler).value_or(PixelRect{});
    }
    return ev;
}

void UiSystem::handleDown(PointerState& p, int id, glm::vec2 pos) {
    p = PointerState{};
    p.down = true;
    p.position = p.pressPosition = pos;
    GameObject* hit = hitTest(pos.x, pos.y);
    p.overUi = hit != nullptr;
    // Press and drag are looked up separately, so a button inside a draggable list gives the press
    // to the button and the drag to the list.
    GameObject* press = findUp(hit, takesPress);
    GameObject* drag = findUp(hit, takesDrag);
    p.pressTarget = ObjectRef(press);
    p.dragTarget = ObjectRef(drag);
    if (!press) {
        return;
    }
    // A blocked button does not look pressed, but pointer handlers on the same object are still
    // called.
    if (Button* b = liveButton(press); b && b->interactable) {
        b->setPressed(true);
    }
    const PointerEvent ev = eventFor(p, id, pos, {0.0f, 0.0f}, press);
    for (PointerHandler* h : handlersOn<PointerHandler>(*press)) {
        h->onPointerDown(ev);
    }
}

// Hover belongs to the nearest object that takes presses, so moving between a button and its label
// changes nothing. The old button is cleared before the new one is set, and either object may be
// null.
void UiSystem::updateHover(GameObject* hit) {
    GameObject* over = findUp(hit, takesPress);
    GameObject* previous = m_hovered.get();
    if (over == previous) {
        return;
    }
    if (Button* b = liveButton(previous)) {
        b->setHovered(false);
    }
    if (Button* b = liveButton(over)) {
        b->setHovered(true);
    }
    m_hovered = ObjectRef(over);
}

void UiSystem::handleMove(PointerState& p, int id, glm::vec2 pos) {
    const glm::vec2 delta = pos - p.position;
    p.position = pos;
    if (!p.down) {
        if (id == 0) {
            updateHover(hitTest(pos.x, pos.y)); // only the mouse hovers
        }
        return;
    }
    GameObject* drag = p.dragTarget.get();
    // Measured from the press position, so slow movement adds up: with a threshold of 10, moves to
    // 6 and then 12 pixels away start the drag on the second.
    if (!p.dragging && drag && glm::length(pos - p.pressPosition) >= m_dragThreshold) {
        p.dragging = true;
        GameObject* press = p.pressTarget.get();
        // When the drag belongs to another object, the press is cancelled: its handlers get their
        // pointer-up now, and the cleared pressTarget keeps handleUp() from firing the button. If
        // one object takes both, its press goes on and can still end in a click.
        if (press && press != drag) {
            if (Button* b = liveButton(press)) {
                b->setPressed(false);
            }
            const PointerEvent up = eventFor(p, id, pos, {0.0f, 0.0f}, press);
            for (PointerHandler* h : handlersOn<PointerHandler>(*press)) {
                h->onPointerUp(up);
            }
            p.pressTarget = ObjectRef();
        }
        const PointerEvent begin = eventFor(p, id, pos, delta, drag);
        for (DragListener* d : handlersOn<DragListener>(*drag)) {
            d->onBeginDrag(begin);
        }
    }
    // Also runs on the move that started the drag, so onDrag() follows onBeginDrag() at once with
    // the same delta.
    if (p.dragging && drag) {
        const PointerEvent ev = eventFor(p, id, pos, delta, drag);
        for (DragListener* d : handlersOn<DragListener>(*drag)) {
            d->onDrag(ev);
        }
    }
    if (Button* b = liveButton(p.pressTarget.get()); b && b->interactable) {
        // The button looks pressed only while the pointer is over it, and again when the pointer
        // returns.
        b->setPressed(findUp(hitTest(pos.x, pos.y), takesPress) == &b->gameObject());
    }
}

void UiSystem::handleUp(PointerState& p, int id, glm::vec2 pos) {
    const glm::vec2 delta = pos - p.position;
    p.position = pos;
    // The drag ends before the press is released and before a click fires.
    if (p.dragging) {
        if (GameObject* drag = p.dragTarget.get()) {
            const PointerEvent ev = eventFor(p, id, pos, delta, drag);
            for (DragListener* d : handlersOn<DragListener>(*drag)) {
                d->onEndDrag(ev);
            }
        }
    }
    if (GameObject* press = p.pressTarget.get()) {
        const PointerEvent ev = eventFor(p, id, pos, delta, press);
        for (PointerHandler* h : handlersOn<PointerHandler>(*press)) {
            h->onPointerUp(ev);
        }
        // Read again through the reference, because a handler above may have destroyed the object.
        if (Button* b = liveButton(p.pressTarget.get())) {
            b->setPressed(false);
            // A click needs the release to land on the object that was pressed; sliding off before
            // letting go cancels it.
            if (findUp(hitTest(pos.x, pos.y), takesPress) == &b->gameObject()) {
                b->fire(); // a blocked button stays silent; action errors are logged
            }
        }
    }
    p.down = false;
}

// Fires the button directly, with no hit test, pressed state or handler calls, and returns an
// error text when the object is destroyed or has no button.
std::string UiSystem::click(GameObject& object) {
    if (object.isDestroyed()) {
        return "'" + object.path() + "' is destroyed";
    }
    Button* b = object.getComponent<Button>();
    if (!b) {
        return "'" + object.path() + "' has no button";
    }
    return b->fire();
}

// --- frame ---------------------------------------------------------------------------------------

int UiSystem::pointerIdForTouch(int64_t touchId) {
    // The mouse is pointer 0. The mask and the +1 keep other ids between 1 and 0x40000000, so a
    // finger never becomes the mouse: touch 0 gives 1 and touch 5 gives 6.
    return touchId == Input::kMouseTouchId ? 0 : static_cast<int>(touchId & 0x3fffffff) + 1;
}

void UiSystem::beginFrame(Engine& engine) {
    processPointerEvents();
    InputSystem* inputSystem = InputSystem::find(engine);
    if (!inputSystem) {
        return;
    }
    const Input& input = inputSystem->input();
    const glm::ivec2 size = input.windowSize();
    // A window without area keeps the last usable size.
    if (size.x > 0 && size.y > 0) {
        setScreenSize(size.x, size.y);
    }
    bool mouseTouching = false;
    for (const Touch& t : input.touches()) {
        const int id = pointerIdForTouch(t.id);
        mouseTouching = mouseTouching || t.id == Input::kMouseTouchId;
        switch (t.phase) {
        case TouchPhase::Began:
            handle({EventKind::Down, t.position, id});
            break;
        case TouchPhase::Moved:
            handle({EventKind::Move, t.position, id});
            break;
        case TouchPhase::Ended:
            // Moves to the final position first, so a drag gets its last step or can still begin;
            // the release that follows then has a delta of zero.
            handle({EventKind::Move, t.position, id});
            handle({EventKind::Up, t.position, id});
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
    // Only the mouse hovers; a finger's position is not a hover.
    const glm::vec2 hover = input.pointerPosition();
    if (!mouseTouching && input.touches().empty() && hover != m_lastHover) {
        handle({EventKind::Move, hover, 0});
    }
    // Stored even when no hover was sent, so a position reached during a touch is not replayed as
    // a hover move afterwards.
    m_lastHover = hover;
}

// Forgets presses and drags without sending pointer-up or end-drag, and drops queued events so
// that they do not reach the next scene.
void UiSystem::sceneUnloading(Engine&) {
    m_queue.clear();
    m_pointers.clear();
    m_hovered = ObjectRef();
}

} // namespace eng

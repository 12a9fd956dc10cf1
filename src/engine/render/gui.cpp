/*
 * Implements immediate-mode controls that draw into a list and report their result from the same
 * call. Opening a frame stores the list, the input and the remembered state in one shared record;
 * the controls read it, and closing the frame detaches the list, after which they draw nothing. A
 * control shifts its rectangle by the innermost group's origin, tests the pointer against it, then
 * adds a background followed by text. Ids come from a counter restarted each frame, so a press or
 * focus carries over only while the controls keep their order.
 */
#include "engine/render/gui.h"

#include "engine/render/font.h"

#include <algorithm>
#include <string>

namespace eng {

namespace {

// Both members are in window coordinates, and clip is already cut down by the enclosing groups, so
// only the innermost group is ever consulted.
struct Group {
    glm::vec2 origin;
    PixelRect clip;
};

struct Frame {
    DrawList* list = nullptr;
    glm::ivec2 screen{0, 0};
    GuiInput input;
    GuiState* state = nullptr;
    // Cleared in endFrame, so without a caller's state a press cannot last into the next frame,
    // and a click needs down and up in the same one.
    GuiState ownState; // when the caller keeps none
    const GuiSkin* skin = nullptr;
    // Starts at 1 because 0 in GuiState means no control.
    uint32_t nextId = 1;
    std::vector<Group> groups;
};

// Shared by all Gui calls without locking, so only one frame can be open at a time.
Frame g_frame;

// Example: in a group with origin (100, 50), a rectangle at (10, 20) lands at (110, 70).
PixelRect absolute(const PixelRect& r) {
    const glm::vec2 o = g_frame.groups.empty() ? glm::vec2(0.0f) : g_frame.groups.back().origin;
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that don't meet give a zero size instead of a negative one: spans 0 to 10 and 20
    // to 25 give x0 = 20, x1 = 10, width 0.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool pointerOver(const PixelRect& abs) {
    const glm::vec2 p = g_frame.input.pointer;
    // The part of a control cut off by its group must not react to the pointer.
    if (!g_frame.groups.empty() && !g_frame.groups.back().clip.contains(p.x, p.y)) {
        return false;
    }
    return abs.contains(p.x, p.y);
}

void drawText(const PixelRect& abs, std::string_view text, const GuiStyle& style) {
    if (text.empty()) {
        return;
    }
    UiText t;
    // Padding wider than the rectangle leaves no room: width 10 with padding 8 gives -6, raised to
    // 0.
    t.rect = {abs.x + style.padding, abs.y + style.padding, std::max(0.0f, abs.width - 2 * style.padding),
              std::max(0.0f, abs.height - 2 * style.padding)};
    t.text = std::string(text);
    t.sizePx = style.textSize();
    t.color = style.text;
    t.horizontal = style.horizontal;
    t.vertical = style.vertical;
    t.wrap = style.wrap;
    g_frame.list->addText(t);
}

void drawBackground(const PixelRect& abs, const Color& color, float radius) {
    if (color.a <= 0.0f) {
        return;
    }
    UiRect r;
    r.rect = abs;
    r.color = color;
    r.cornerRadius = radius;
    g_frame.list->addRect(r);
}

/// A pressable control of this frame: where it is, whether the pointer is over it, whether the
/// pointer went down on it (it is "active"); a release ends the press.
struct Press {
    PixelRect abs;
    bool over;
    bool mine;
    bool released;
};

// Takes the next id and updates the shared press. Where controls overlap, the one drawn last keeps
// it, as it overwrites the active id.
Press press(const PixelRect& rect) {
    const uint32_t id = g_frame.nextId++;
    Press p{absolute(rect), false, false, false};
    p.over = pointerOver(p.abs);
    // Handled before the release, so a pointer that goes down and up within one frame still counts
    // as a click.
    if (g_frame.input.pointerDown && p.over) {
        g_frame.state->active = id;
    }
    p.mine = g_frame.state->active == id;
    p.released = g_frame.input.pointerUp && p.mine;
    if (p.released) {
        g_frame.state->active = 0;
    }
    return p;
}

const Color& stateColor(const GuiStyle& style, bool held, bool over) {
    return held ? style.activeBackground : over ? style.hoverBackground : style.background;
}

// Removes one whole UTF-8 character. Continuation bytes have the form 10xxxxxx, so for the bytes
// C3 A9 the loop drops A9, goes on, drops C3 and stops.
void popLastCodepoint(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) {
            return; // removed the first byte of the character
        }
    }
}

} // namespace

bool Gui::active() {
    return g_frame.list != nullptr;
}

glm::ivec2 Gui::screenSize() {
    return g_frame.screen;
}

const GuiSkin& Gui::skin() {
    return g_frame.skin ? *g_frame.skin : GuiSkin::defaults();
}

// Keeps the pointer and not a copy, so the skin must stay alive until it is replaced or the frame
// ends.
void Gui::setSkin(const GuiSkin* skin) {
    g_frame.skin = skin;
}

void Gui::label(const PixelRect& rect, std::string_view text, float sizePx, Color color, TextAlign horizontal,
                TextAlign vertical) {
    if (!g_frame.list || text.empty()) {
        return;
    }
    UiText t;
    t.rect = absolute(rect);
    t.text = std::string(text);
    t.sizePx = sizePx;
    t.color = color;
    t.horizontal = horizontal;
    t.vertical = vertical;
    g_frame.list->addText(t);
}

void Gui::label(const PixelRect& rect, std::string_view text, const GuiStyle& style) {
    if (g_frame.list) {
        drawText(absolute(rect), text, style);
    }
}

void Gui::box(const PixelRect& rect, Color color, float cornerRadius) {
    if (g_frame.list) {
        drawBackground(absolute(rect), color, cornerRadius);
    }
}

void Gui::box(const PixelRect& rect, std::string_view text, const GuiStyle& style) {
    if (!g_frame.list) {
        return;
    }
    const PixelRect abs = absolute(rect);
    drawBackground(abs, style.background, style.cornerRadius);
    drawText(abs, text, style);
}

bool Gui::button(const PixelRect& rect, std::string_view text, const GuiStyle& style) {
    if (!g_frame.list) {
        return false;
    }
    const Press p = press(rect);
    drawBackground(p.abs, stateColor(style, p.mine && g_frame.input.pointerHeld && p.over, p.over),
                   style.cornerRadius);
    drawText(p.abs, text, style);
    // Releasing outside the button ends the press without a click.
    return p.released && p.over;
}

bool Gui::repeatButton(const PixelRect& rect, std::string_view text, const GuiStyle& style) {
    if (!g_frame.list) {
        return false;
    }
    const Press p = press(rect);
    // pointerDown is accepted too, so the first frame of a press reports true; the frame of the
    // release doesn't.
    const bool held =
        p.mine && !p.released && p.over && (g_frame.input.pointerHeld || g_frame.input.pointerDown);
    drawBackground(p.abs, stateColor(style, held, p.over), style.cornerRadius);
    drawText(p.abs, text, style);
    return held;
}

std::string Gui::textArea(const PixelRect& rect, std::string_view text, const GuiStyle& style) {
    std::string value(text);
    if (!g_frame.list) {
        return value;
    }
    // Uses the same counter as the buttons, so adding or removing a text area shifts the ids of
    // the controls after it.
    const uint32_t id = g_frame.nextId++;
    const PixelRect abs = absolute(rect);
    const bool over = pointerOver(abs);
    GuiState& state = *g_frame.state;
    if (g_frame.input.pointerDown) {
        if (over) {
            // Focus is cleared only by the area that holds it, so areas drawn later can't undo a
            // click on an earlier one.
            state.focused = id;
        } else if (state.focused == id) {
            state.focused = 0;
        }
    }
    const bool focused = state.focused == id;
    if (focused) {
        // The edits apply in a fixed order: "ab" with backspace, a typed "c" and enter in one
        // frame becomes "ac" plus a line break.
        if (g_frame.input.backspace) {
            popLastCodepoint(value);
        }
        value += g_frame.input.typed;
        if (g_frame.input.enter) {
            value += '\n';
        }
    }
    drawBackground(abs, focused ? style.activeBackground : stateColor(style, false, over),
                   style.cornerRadius);
    // The caret is added to the drawn text only and never reaches the returned value.
    drawText(abs, focused ? value + "|" : value, style);
    return value;
}

PixelRect Gui::window(int id, const PixelRect& rect, const std::function<void(int)>& contents,
                      std::string_view title, const GuiStyle& style) {
    if (!g_frame.list) {
        return rect;
    }
    const PixelRect abs = absolute(rect);
    drawBackground(abs, style.background, style.cornerRadius);
    drawText(abs, title, style);
    // Opened after the background and title, which belong to the outer group. The contents' origin
    // is the window's top left corner, so they must leave room for the title themselves.
    beginGroup(rect);
    if (contents) {
        contents(id);
    }
    endGroup();
    return rect;
}

void Gui::beginGroup(const PixelRect& rect) {
    if (!g_frame.list) {
        return;
    }
    const PixelRect abs = absolute(rect);
    // Cutting by the parent's clip keeps a nested group from drawing outside the groups around it.
    const PixelRect clip = g_frame.groups.empty() ? abs : intersect(abs, g_frame.groups.back().clip);
    g_frame.groups.push_back({{abs.x, abs.y}, clip});
    g_frame.list->setClip(clip);
}

void Gui::endGroup() {
    // A surplus endGroup is ignored.
    if (!g_frame.list || g_frame.groups.empty()) {
        return;
    }
    g_frame.groups.pop_back();
    if (g_frame.groups.empty()) {
        g_frame.list->clearClip();
    } else {
        g_frame.list->setClip(g_frame.groups.back().clip);
    }
}

void Gui::beginFrame(DrawList& list, glm::ivec2 screenSize, const GuiInput& input, GuiState* state) {
    g_frame.list = &list;
    g_frame.screen = screenSize;
    g_frame.input = input;
    // The state is used by pointer and must outlive the frame.
    g_frame.state = state ? state : &g_frame.ownState;
    g_frame.skin = nullptr;
    g_frame.nextId = 1;
    g_frame.groups.clear();
    if (!list.ui.empty()) {
        list.clearClip(); // the canvases may have left a clip open
    }
}

void Gui::endFrame() {
    if (g_frame.list && !g_frame.groups.empty()) {
        g_frame.list->clearClip(); // a hook left a group open
    }
    const GuiInput& in = g_frame.input;
    // Only the press is dropped here; focus stays, so a text area keeps the keyboard in the next
    // frame.
    if (g_frame.state && (in.pointerUp || (!in.pointerHeld && !in.pointerDown))) {
        g_frame.state->active = 0; // released, or the pressed control was not drawn again
    }
    g_frame.groups.clear();
    g_frame.list = nullptr;
    g_frame.screen = {0, 0};
    g_frame.skin = nullptr;
    g_frame.state = nullptr;
    g_frame.ownState = {};
}

} // namespace eng

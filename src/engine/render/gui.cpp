#include "engine/render/gui.h"

#include <string>

namespace eng {

namespace {
DrawList* g_list = nullptr;
glm::ivec2 g_screen{0, 0};
} // namespace

bool Gui::active() {
    return g_list != nullptr;
}

glm::ivec2 Gui::screenSize() {
    return g_screen;
}

void Gui::label(const PixelRect& rect, std::string_view text, float sizePx, Color color, TextAlign horizontal,
                TextAlign vertical) {
    if (!g_list || text.empty()) {
        return;
    }
    UiText t;
    t.rect = rect;
    t.text = std::string(text);
    t.sizePx = sizePx;
    t.color = color;
    t.horizontal = horizontal;
    t.vertical = vertical;
    g_list->addText(t);
}

void Gui::box(const PixelRect& rect, Color color, float cornerRadius) {
    if (!g_list) {
        return;
    }
    UiRect r;
    r.rect = rect;
    r.color = color;
    r.cornerRadius = cornerRadius;
    g_list->addRect(r);
}

void Gui::beginFrame(DrawList& list, glm::ivec2 screenSize) {
    g_list = &list;
    g_screen = screenSize;
    if (!list.ui.empty()) {
        list.clearClip(); // the canvases may have left a clip open
    }
}

void Gui::endFrame() {
    g_list = nullptr;
    g_screen = {0, 0};
}

} // namespace eng

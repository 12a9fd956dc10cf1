#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"
#include "engine/render/draw_list.h"

#include <memory>
#include <string>

namespace eng {

/// How one kind of immediate-mode GUI control looks: its background in each state, its text and
/// where the text sits inside the padding.
struct GuiStyle {
    Color background{0, 0, 0, 0};
    Color hoverBackground{0, 0, 0, 0};
    Color activeBackground{0, 0, 0, 0};
    Color text{1, 1, 1, 1};
    /// Text size in window pixels; 0 takes 16.
    float fontSize = 0.0f;
    TextAlign horizontal = TextAlign::Start;
    TextAlign vertical = TextAlign::Start;
    float padding = 4.0f;
    float cornerRadius = 0.0f;
    bool wrap = false;

    float textSize() const { return fontSize > 0.0f ? fontSize : 16.0f; }
};

/// The styles of every control kind: a look for a whole GUI. Skins are files of assets/skins
/// ({"format": 1, "button": {"background": "#...", "hoverBackground": ..., "activeBackground": ...,
/// "text": ..., "fontSize": 18, "alignment": "middleCenter", "padding": 6, "cornerRadius": 6,
/// "wrap": false}, ...} for "label", "box", "button", "textArea" and "window"); what a file leaves
/// out keeps the default skin's.
struct GuiSkin {
    GuiStyle label;
    GuiStyle box;
    GuiStyle button;
    GuiStyle textArea;
    GuiStyle window;

    /// The built-in look: dark translucent boxes, light text.
    static const GuiSkin& defaults();
};

/// A skin of assets/skins by name; scene files write the name, loading checks the file.
struct GuiSkinRef {
    std::string name;
    std::shared_ptr<const GuiSkin> skin;
    explicit operator bool() const { return static_cast<bool>(skin); }
};

/// The skin of a name, read once per file; null with the reason when it cannot be used.
std::shared_ptr<const GuiSkin> loadGuiSkin(const std::string& name, std::string* error);

template <>
struct FieldCodec<GuiSkinRef> {
    static Json toJson(const GuiSkinRef& r) { return r.name.empty() ? Json() : Json(r.name); }
    static void fromJson(const Json& j, GuiSkinRef& r, LoadContext&);
};

} // namespace eng

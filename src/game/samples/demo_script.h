#pragma once
#include "engine/core/registry.h"
#include "engine/render/gui_skin.h"

namespace game {

/// Shows a text area reading "Click Here", 200 x 30 pixels, centred, 50 pixels from the top, in its
/// skin's text-area style.
class DemoScript : public eng::Component {
public:
    eng::GuiSkinRef guiSkin;

    void onGui() override;
    static void describe(eng::TypeBuilder<DemoScript>& t);
};

} // namespace game

#include "game/samples/demo_script.h"

#include "engine/render/gui.h"

namespace game {

void DemoScript::onGui() {
    if (guiSkin) {
        eng::Gui::setSkin(guiSkin.skin.get());
    }
    const float width = static_cast<float>(eng::Gui::screenSize().x);
    // The text passed each frame is the demonstration's own: what is typed shows only while typed.
    eng::Gui::textArea({width / 2.0f - 100.0f, 50.0f, 200.0f, 30.0f}, "Click Here",
                       eng::Gui::skin().textArea);
}

void DemoScript::describe(eng::TypeBuilder<DemoScript>& t) {
    t.name("DemoScript").field("guiSkin", &DemoScript::guiSkin);
}

} // namespace game

// UI timings for one frame of a busy HUD: building its 2D draw items (layout of every object, text
// sizes through the font) and hit-testing a tap, with the five dialogs and the driving controls in
// the tree and a few thousand unrelated scene objects beside it.
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

eng::Registry& benchRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerUiTypes(reg);
        return reg;
    }();
    return r;
}

struct Hud {
    eng::Engine engine{benchRegistry()};
    eng::UiSystem ui{engine};

    eng::GameObject* item(const std::string& name, eng::GameObject* parent, glm::vec2 pos, glm::vec2 size) {
        eng::GameObject* o = engine.createObject(name, parent);
        auto* r = o->addComponent<eng::RectLayout>();
        r->position = pos;
        r->size = size;
        o->addComponent<eng::UiImage>()->cornerRadius = 8;
        return o;
    }

    /// dialogs x (panel + title + buttons x (button + label)), plus HUD labels and controls.
    explicit Hud(int dialogs) {
        for (int i = 0; i < 3000; ++i) {
            engine.createObject("Scenery" + std::to_string(i));
        }
        eng::GameObject* root = engine.createObject("HUD");
        root->addComponent<eng::Canvas>();
        for (int d = 0; d < dialogs; ++d) {
            eng::GameObject* panel = item("Dialog" + std::to_string(d), root, {0, 0}, {700, 450});
            eng::GameObject* title = item("Title", panel, {0, -150}, {600, 60});
            title->addComponent<eng::Label>()->text = "Level complete";
            for (int b = 0; b < 4; ++b) {
                eng::GameObject* button =
                    item("Button" + std::to_string(b), panel, {-240.0f + b * 160, 150}, {140, 60});
                button->addComponent<eng::Button>();
                eng::GameObject* label = engine.createObject("Label", button);
                label->addComponent<eng::Label>()->text = "Next";
            }
        }
        for (int i = 0; i < 20; ++i) {
            eng::GameObject* control =
                item("Control" + std::to_string(i), root, {-600.0f + i * 60, 300}, {50, 50});
            control->getComponent<eng::UiImage>()->sprite = "icon:play";
        }
    }
};

void BM_UiBuildDrawList(benchmark::State& state) {
    Hud hud(static_cast<int>(state.range(0)));
    eng::NullRenderer renderer({1920, 1080});
    eng::DrawList list;
    for (auto _ : state) {
        list.ui.clear();
        hud.ui.buildDrawList(list, renderer, 1920, 1080);
        benchmark::DoNotOptimize(list.ui.data());
    }
    state.counters["items"] = static_cast<double>(list.ui.size());
}
BENCHMARK(BM_UiBuildDrawList)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_UiHitTest(benchmark::State& state) {
    Hud hud(static_cast<int>(state.range(0)));
    hud.ui.setScreenSize(1920, 1080);
    float x = 0;
    for (auto _ : state) {
        x = x > 1900 ? 0 : x + 37;
        benchmark::DoNotOptimize(hud.ui.hitTest(x, 540));
    }
}
BENCHMARK(BM_UiHitTest)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

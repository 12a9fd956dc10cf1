/*
 * Gives UI tests an engine with a UI system attached, short helpers that build canvases and boxes,
 * and components that record what reaches them. A test derives from the fixture, builds its tree,
 * sends pointer input to the UI system and runs frames before it looks at the records. One
 * registry with the UI types and the two recorders serves every fixture that names no other.
 */
#pragma once
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui_test {

/// A target for button actions: records what its operations received.
class Probe : public eng::Component {
public:
    int calls = 0;
    int lastInt = 0;
    bool lastBool = false;
    // Holds a reference object and not a raw pointer, as the argument may also be null.
    eng::ObjectRef lastObject;
    std::string lastText;

    void Configure(int n, bool flag, eng::GameObject* object) {
        ++calls;
        lastInt = n;
        lastBool = flag;
        lastObject = eng::ObjectRef(object);
    }
    void Count() { ++calls; }
    void Hide(eng::GameObject* object) {
        ++calls;
        // A null argument still counts as a call, so a test can tell that the operation ran
        // without an object.
        if (object) {
            object->setActive(false);
        }
    }
    void SetLabel(std::string text) {
        ++calls;
        lastText = std::move(text);
    }
    // Operations are registered under text names, which have to match the names a test binds to.
    static void describe(eng::TypeBuilder<Probe>& t) {
        t.name("Probe").op("Configure", &Probe::Configure).op("Count", &Probe::Count);
        t.op("SetLabel", &Probe::SetLabel).op("Hide", &Probe::Hide);
    }
};

/// Records drag events and the summed delta.
class DragRecorder : public eng::Component, public eng::DragListener {
public:
    std::vector<std::string> events;
    // Only drag events add to the sum. Clearing the event list does not reset it, so a second drag
    // in one test goes on from the first total.
    glm::vec2 total{0.0f};
    void onBeginDrag(const eng::PointerEvent&) override { events.push_back("begin"); }
    void onDrag(const eng::PointerEvent& e) override {
        events.push_back("drag");
        total += e.delta;
    }
    void onEndDrag(const eng::PointerEvent&) override { events.push_back("end"); }
    static void describe(eng::TypeBuilder<DragRecorder>& t) { t.name("DragRecorder"); }
};

// Built on the first call and then shared, so the types are registered once per test program.
inline eng::Registry& uiRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerUiTypes(reg);
        reg.add<Probe>();
        reg.add<DragRecorder>();
        return reg;
    }();
    return r;
}

constexpr double kFrame = 1.0 / 60.0;

/// An engine with a UI system and helpers to build UI trees in code.
class UiFixture : public ::testing::Test {
protected:
    // Declared before the engine, so it is in place before the engine is built and goes after it
    // is destroyed.
    eng::QuietConsole quietConsole;
    explicit UiFixture(eng::Registry& registry = uiRegistry()) : engine(registry) { engine.addSystem(&ui); }
    // The UI system is a later member than the engine and is destroyed first, so it has to leave
    // the engine before that.
    ~UiFixture() override { engine.removeSystem(&ui); }

    eng::GameObject* canvas(const std::string& name, int sortOrder = 0) {
        eng::GameObject* o = engine.createObject(name);
        o->addComponent<eng::Canvas>()->sortOrder = sortOrder;
        return o;
    }
    /// A child with an anchored layout and (optionally) an image.
    eng::GameObject* box(const std::string& name, eng::GameObject* parent, glm::vec2 anchorMin,
                         glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position, glm::vec2 size,
                         bool image = true) {
        eng::GameObject* o = engine.createObject(name, parent);
        auto* r = o->addComponent<eng::RectLayout>();
        r->anchorMin = anchorMin;
        r->anchorMax = anchorMax;
        r->pivot = pivot;
        r->position = position;
        r->size = size;
        if (image) {
            o->addComponent<eng::UiImage>();
        }
        return o;
    }
    /// A centred box of `size` at `position` from the parent's centre.
    eng::GameObject* centred(const std::string& name, eng::GameObject* parent, glm::vec2 position,
                             glm::vec2 size) {
        return box(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    }
    // Press and release at one point within a single frame, with no movement that could start a
    // drag.
    void tap(float x, float y, int pointer = 0) {
        ui.pointerDown(x, y, pointer);
        ui.pointerUp(x, y, pointer);
        engine.runFrame(kFrame);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.runFrame(kFrame);
        }
    }

    eng::Engine engine;
    eng::UiSystem ui{engine};
};

inline void expectRect(const eng::PixelRect& actual, const eng::PixelRect& expected,
                       const std::string& what) {
    // A hundredth of a pixel absorbs rounding from fractional scales such as 0.84375.
    constexpr float kTol = 0.01f;
    EXPECT_NEAR(actual.x, expected.x, kTol) << what;
    EXPECT_NEAR(actual.y, expected.y, kTol) << what;
    EXPECT_NEAR(actual.width, expected.width, kTol) << what;
    EXPECT_NEAR(actual.height, expected.height, kTol) << what;
}

} // namespace ui_test

#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

namespace game {

/// Shows or hides the frame-rate label (the FpsDisplay on its own object) in every scene: F3 flips
/// it, as does the settings panel's switch; the choice is kept under "ShowFrameRate" (0 or 1). The
/// first toggle of an engine is kept across scene loads; later copies remove themselves.
class FrameRateToggle : public eng::Component {
public:
    static constexpr const char* kPrefKey = "ShowFrameRate";
    static constexpr const char* kKey = "f3";

    /// The kept toggle of an engine, or null.
    static FrameRateToggle* instance(const eng::Engine& engine);

    bool shown() const;
    void Toggle();

    void onCreated() override;
    void onUpdate() override;

    static void describe(eng::TypeBuilder<FrameRateToggle>& t);

private:
    void apply(bool show);
};

/// The settings panel's frame-rate switch: its button flips the kept FrameRateToggle, and its label
/// tells the state ("FPS ON" / "FPS OFF").
class FrameRateSwitch : public eng::Component {
public:
    eng::Ref<eng::Label> label;

    void Toggle();
    void onUpdate() override;

    static void describe(eng::TypeBuilder<FrameRateSwitch>& t);
};

} // namespace game

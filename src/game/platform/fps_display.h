#pragma once
#include "engine/core/registry.h"

namespace game {

/// Measures the frame rate on the game's clock and draws "FPS:{rate}" in white along the bottom
/// tenth of the screen, in the immediate-mode GUI.
class FpsDisplay : public eng::Component {
public:
    /// Measuring period in seconds.
    float interval = 0.2f;
    /// Game time at the start of the current period.
    float startTime = 0.0f;
    /// Game time elapsed in the current period.
    float dt = 0.0f;
    /// Frames counted in the current period.
    int flameCnt = 0;
    /// The last measured rate, frames per second.
    int fps = 0;

    void onLateUpdate() override;
    void onGui() override;

    static void describe(eng::TypeBuilder<FpsDisplay>& t);
};

} // namespace game

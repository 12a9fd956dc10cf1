#pragma once
#include "engine/core/registry.h"

#include <glm/glm.hpp>

namespace game {

/// Slides a dialog panel in from a random screen edge each time it is shown, and out to a random
/// side (then hides it) when its close button calls exitAnimation.
///
/// Positions are worked out as on a screen whose origin is the bottom left corner and then turned
/// into the panel's offset from its laid-out place (reference pixels, y down), since that is what a
/// panel's local position means on our canvases.
class DialogAnimation : public eng::Component {
public:
    static constexpr float kEntrySeconds = 2.0f;
    static constexpr float kExitSeconds = 1.25f;

    void onEnabled() override { playAnimation(); }

    void playAnimation();
    void exitAnimation();
    void hideObject();

    /// The canvas size in reference pixels the panel lives on (the window size without a canvas).
    glm::vec2 screenSize() const;

    static void describe(eng::TypeBuilder<DialogAnimation>& t);
};

} // namespace game

#pragma once
#include "engine/core/registry.h"

namespace game {

class HUD;

/// The P key pauses the level as the pause button does (with the pause dialog) and resumes it as
/// the dialog's resume button does. It acts only while the pause button could be pressed (driving)
/// or the pause dialog is up; Escape stays the back key.
class PauseKey : public eng::Component {
public:
    void onUpdate() override;
    static void describe(eng::TypeBuilder<PauseKey>& t);
};

} // namespace game

#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

#include <string>
#include <vector>

namespace game {

class HUD;

/// Short hints on the controls for a player's first level run: once the engine runs they come one
/// at a time in `panel`, each until its button (DismissHint) or the Return key dismisses it. When
/// the last has been dismissed that is saved ("DrivingHintsDone"), and no later run shows them.
class DrivingHints : public eng::Component {
public:
    eng::ObjectRef panel;
    eng::Ref<eng::Label> text;
    /// "2/4" while the second of four hints shows.
    eng::Ref<eng::Label> counter;

    static const std::vector<std::string>& hints();
    void DismissHint();
    /// Index of the hint showing, -1 when none shows.
    int showing() const { return m_showing ? m_index : -1; }
    bool done() const { return m_done; }

    void onStart() override;
    void onUpdate() override;
    static void describe(eng::TypeBuilder<DrivingHints>& t);

private:
    void show(bool visible);

    int m_index = 0;
    bool m_showing = false;
    bool m_done = false;
};

} // namespace game

#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

/// Turns a pedestrian to the orientation of the "NavPath" marker it walks into, once per visit: a
/// second marker entered before the pedestrian has left one changes nothing.
class Footpathian : public eng::Component {
public:
    static constexpr const char* kNavPathTag = "NavPath";

    /// True while the pedestrian is inside a marker that has already turned it.
    bool isMoveOnRightPosition = false;

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    /// Turns taken since the start (for the console, tests and the pedestrian's walker).
    int turnCount() const { return m_turns; }

    static void describe(eng::TypeBuilder<Footpathian>& t);

private:
    int m_turns = 0;
};

} // namespace game

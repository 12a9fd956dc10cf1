#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

namespace game {

class RouteGuide;

/// The route to the next target drawn on the mini-map: a line (a flat box on the mini-map's layer)
/// from the bus to the target the RouteGuide on the same object points at. The level's route turns
/// only at its checkpoints, so the line runs along the road to the next one. Hidden when there is
/// no target.
class RouteLine : public eng::Component {
public:
    /// The line's object; it needs a MeshRenderer (a box on the mini-map layer).
    eng::ObjectRef line;
    float widthMetres = 3.0f;
    /// Height above the ground, so it lies over the roads' paint.
    float heightMetres = 0.4f;
    eng::Color color{0.2f, 0.85f, 1.0f, 1.0f};

    /// Length of the line now (0 when hidden).
    float lengthMetres() const { return m_length; }

    void onLateUpdate() override;
    static void describe(eng::TypeBuilder<RouteLine>& t);

private:
    float m_length = 0.0f;
};

} // namespace game

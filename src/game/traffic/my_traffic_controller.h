#pragma once
#include "game/traffic/traffic_recycler.h"

#include <glm/vec3.hpp>

namespace game {

/// The pedestrian pool: the direct children of this object are pedestrians (a NavAgent on the
/// sidewalk navmesh and a first child, the point ahead that they walk to). Each pass reads the bus's
/// heading once; pedestrians re-placed in that pass face 75 degrees off it and walk to their first
/// child.
class MyTrafficController : public TrafficRecycler {
public:
    /// Heading (Euler degrees) given to pedestrians re-placed during the current pass.
    glm::vec3 pathPos{0.0f};

    static void describe(eng::TypeBuilder<MyTrafficController>& t);

protected:
    void beginPass(eng::GameObject& bus) override;
    void landed(eng::GameObject& child, eng::NavAgent& agent) override;
};

} // namespace game

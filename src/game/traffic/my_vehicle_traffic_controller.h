#pragma once
#include "game/traffic/traffic_recycler.h"

namespace game {

/// The recycled vehicle pool: the direct children of this object are traffic vehicles (a NavAgent on
/// the road navmesh and a first child, a point ahead). A re-placed vehicle that the navmesh took is
/// sent to its first child and then turned to look at it.
class MyVehicleTrafficController : public TrafficRecycler {
public:
    static void describe(eng::TypeBuilder<MyVehicleTrafficController>& t);

protected:
    void landed(eng::GameObject& child, eng::NavAgent& agent) override;
};

} // namespace game

/*
 * beginPass stores a heading in pathPos that landed then gives to the pedestrian, so it has to run
 * first.
 */
#include "game/traffic/my_traffic_controller.h"

#include "engine/core/game_object.h"
#include "engine/navigation/nav_agent.h"

namespace game {

namespace {
/// Pedestrians set off this far round from the bus's heading, degrees.
constexpr float kHeadingOffsetDegrees = 75.0f;
} // namespace

void MyTrafficController::beginPass(eng::GameObject& bus) {
    // The sum is not wrapped: a bus yaw of 300 gives 375, the same heading as 15.
    pathPos = {0.0f, bus.transform().localEulerAngles().y + kHeadingOffsetDegrees, 0.0f};
}

void MyTrafficController::landed(eng::GameObject& child, eng::NavAgent& agent) {
    // The turn comes before the child's position is read, because the child swings round with its
    // parent.
    child.transform().setLocalEulerAngles(pathPos);
    if (eng::Transform* ahead = child.transform().child(0)) {
        agent.setDestination(ahead->position());
    }
}

void MyTrafficController::describe(eng::TypeBuilder<MyTrafficController>& t) {
    t.name("MyTrafficController").base<TrafficRecycler>().field("pathPos", &MyTrafficController::pathPos);
}

} // namespace game

#include "game/traffic/my_vehicle_traffic_controller.h"

#include "engine/core/game_object.h"
#include "engine/navigation/nav_agent.h"

namespace game {

void MyVehicleTrafficController::landed(eng::GameObject& child, eng::NavAgent& agent) {
    eng::Transform* ahead = child.transform().child(0);
    if (!ahead) {
        return;
    }
    // The destination is read before the turn, which then cannot change it.
    const glm::vec3 target = ahead->position();
    agent.setDestination(target);
    child.transform().lookAt(target, glm::vec3(0.0f, 1.0f, 0.0f));
}

void MyVehicleTrafficController::describe(eng::TypeBuilder<MyVehicleTrafficController>& t) {
    t.name("MyVehicleTrafficController").base<TrafficRecycler>();
}

} // namespace game

/*
 * Redraws the mini-map line in each late update from the target the RouteGuide reports and the
 * bus. A single box is centred halfway between the two, turned about the vertical axis and sized
 * to their distance, with height differences left out. Without a target or a bus the box is
 * switched off.
 */
#include "game/level/route_line.h"

#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"
#include "game/level/route_guide.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace game {

void RouteLine::onLateUpdate() {
    eng::GameObject* l = line.get();
    if (!l) {
        return;
    }
    RouteGuide* guide = getComponent<RouteGuide>();
    eng::GameObject* target = guide ? guide->currentTarget() : nullptr;
    eng::GameObject* bus = guide ? guide->vehicle.get() : nullptr;
    if (!bus) {
        bus = engine().findWithTag("Player");
    }
    if (!target || !bus) {
        m_length = 0.0f;
        l->setActive(false);
        return;
    }
    glm::vec3 from = bus->transform().position();
    glm::vec3 to = target->transform().position();
    from.y = to.y = 0.0f;
    const glm::vec3 along = to - from;
    // Measured on the ground plane: with the bus at x 0, z 0 and the target at x 30, z 40 the
    // length is 50, the centre x 15, z 20 and the turn about 37 degrees from +Z.
    m_length = glm::length(along);
    if (m_length < 0.5f) {
        l->setActive(false);
        return;
    }
    l->setActive(true);
    l->transform().setPosition((from + to) * 0.5f + glm::vec3(0, heightMetres, 0));
    l->transform().setRotation(glm::angleAxis(std::atan2(along.x, along.z), glm::vec3(0, 1, 0)));
    if (auto* r = l->getComponent<eng::MeshRenderer>()) {
        r->setSize({widthMetres, 0.05f, m_length});
        r->setColor(color);
    }
}

void RouteLine::describe(eng::TypeBuilder<RouteLine>& t) {
    t.name("RouteLine").field("line", &RouteLine::line).field("widthMetres", &RouteLine::widthMetres);
    t.field("heightMetres", &RouteLine::heightMetres).field("color", &RouteLine::color);
    t.op("lengthMetres", &RouteLine::lengthMetres);
}

} // namespace game

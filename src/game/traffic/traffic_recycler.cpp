/*
 * Keeps a pool of child objects around the bus by moving those too far away to a random spot near
 * it. One endless routine awaits pass after pass, so passes never overlap, and every way out of a
 * pass goes through the footPathDelay wait. Within a pass replaceIfFar() handles one child at a
 * time and reports whether it moved it, which decides if the routine pauses before the next. The
 * bus is looked up again after each wait because it may have gone meanwhile.
 */
#include "game/traffic/traffic_recycler.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_agent.h"

#include <glm/geometric.hpp>

namespace game {

void TrafficRecycler::onStart() {
    footPathDelay = DelayForFootPathTraffic;
    startRoutine(recycleForever());
}

eng::Routine TrafficRecycler::recycleForever() {
    for (;;) {
        co_await ManageFootPathTraffic();
    }
}

eng::Routine TrafficRecycler::ManageFootPathTraffic() {
    ++m_passes;
    eng::GameObject* bus = currentVehicle.get();
    if (!bus) {
        // Logged once per component, but each pass looks again, so a bus that is set later is
        // picked up.
        if (!m_warnedNoBus) {
            m_warnedNoBus = true;
            eng::logError("{} on '{}': currentVehicle is not set; the pool is left where it is", typeName(),
                          gameObject().path());
        }
        co_await eng::wait(footPathDelay);
        co_return;
    }
    beginPass(*bus);
    // The count is read afresh each round, since the pool can change during the waits.
    for (size_t i = 0; i < transform().childCount(); ++i) {
        eng::Transform* child = transform().child(i);
        // The bus may be gone after a wait; the pass then ends where it is.
        bus = currentVehicle.get();
        if (!child || !bus) {
            break;
        }
        // Only moved children cost time: ten of them at 0.15 s add 1.5 s to the pass.
        if (replaceIfFar(child->gameObject(), *bus)) {
            co_await eng::wait(tempDelay);
        }
    }
    co_await eng::wait(footPathDelay);
}

bool TrafficRecycler::replaceIfFar(eng::GameObject& child, eng::GameObject& bus) {
    const glm::vec3 busPosition = bus.transform().position();
    // Height counts in this distance, so a child still down at kDropHeight normally measures as
    // far and is tried again next pass.
    if (glm::distance(child.transform().position(), busPosition) <= distanceBWFootPathTrafficAndVehicle) {
        return false;
    }
    auto* agent = child.getComponent<eng::NavAgent>();
    // Child and agent are switched off before the move and on again after it, so the agent starts
    // from the new spot.
    child.setActive(false);
    if (agent) {
        agent->setEnabled(false);
    }
    eng::Random& random = engine().random();
    const int quadrant = random.intRange(0, 99999) % 4;
    // With the default 20 m each offset is 10 to 19 m, so the spot is at least about 14 m from the
    // bus. The setting must be at least 11 m to keep the range in order.
    const float farthest = distanceBWFootPathTrafficAndVehicle - 1.0f;
    const float a = static_cast<float>(random.floatRange(10.0, farthest));
    const float b = static_cast<float>(random.floatRange(10.0, farthest));
    static constexpr float kSigns[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    child.transform().setPosition(
        {busPosition.x + kSigns[quadrant][0] * a, kDropHeight, busPosition.z + kSigns[quadrant][1] * b});
    if (agent) {
        agent->setEnabled(true);
    }
    child.setActive(true);
    ++m_replaced;
    if (!agent) {
        eng::logError("{}: pool member '{}' has no NavAgent; it stays where it was put", typeName(),
                      child.path());
    } else if (child.transform().position().y > 0.0f) {
        // Reached only if the agent has already lifted the child by the time setActive() returns.
        landed(child, *agent);
    }
    return true;
}

// Keeps x and z and leaves both child and agent off; replaceIfFar() switches them on again.
void TrafficRecycler::setAside(eng::GameObject& child) {
    auto* agent = child.getComponent<eng::NavAgent>();
    child.setActive(false);
    if (agent) {
        agent->setEnabled(false);
    }
    glm::vec3 at = child.transform().position();
    at.y = kDropHeight;
    child.transform().setPosition(at);
}

void TrafficRecycler::onLateUpdate() {
    // Scaled by frame time: a 0.02 s frame moves a child 0.01 m on each of its three axes.
    const float step = kDriftPerSecond * static_cast<float>(engine().time().deltaTime());
    for (eng::Transform* child : transform().children()) {
        child->translate(glm::vec3(step));
    }
}

void TrafficRecycler::describe(eng::TypeBuilder<TrafficRecycler>& t) {
    t.name("TrafficRecycler").field("currentVehicle", &TrafficRecycler::currentVehicle);
    // Changing this after the start has no effect on the running passes, which use the copy in
    // footPathDelay; the distance below is read for each child and applies at once.
    t.field("DelayForFootPathTraffic", &TrafficRecycler::DelayForFootPathTraffic);
    t.field("distanceBWFootPathTrafficAndVehicle", &TrafficRecycler::distanceBWFootPathTrafficAndVehicle);
    t.op("replacedCount", &TrafficRecycler::replacedCount).op("passCount", &TrafficRecycler::passCount);
}

} // namespace game

/*
 * Answers questions about a path by reading the object's children afresh on each call, and passes
 * on the events of a waypoint that a walker has reached.
 */
#include "engine/motion/waypoint_path.h"

#include <algorithm>

namespace eng {

GameObject* WaypointPath::waypoint(int index) const {
    if (index < 0 || index >= waypointCount()) {
        return nullptr;
    }
    return gameObject().child(static_cast<size_t>(index));
}

glm::vec3 WaypointPath::waypointPosition(int index) const {
    int n = waypointCount();
    // Must come before the clamp, whose upper bound would be -1 on an empty path.
    if (n == 0) {
        return transform().position();
    }
    return gameObject().child(static_cast<size_t>(std::clamp(index, 0, n - 1)))->transform().position();
}

std::vector<glm::vec3> WaypointPath::positions() const {
    std::vector<glm::vec3> out;
    out.reserve(gameObject().childCount());
    for (Transform* c : transform().children()) {
        out.push_back(c->position());
    }
    return out;
}

float WaypointPath::polylineLength() const {
    std::vector<glm::vec3> p = positions();
    float total = 0.0f;
    for (size_t i = 1; i < p.size(); ++i) {
        total += glm::distance(p[i - 1], p[i]);
    }
    // With two points the closing segment would only retrace the first. A looping square of side 2
    // gives 6 + 2 = 8.
    if (loop && p.size() > 2) {
        total += glm::distance(p.back(), p.front());
    }
    return total;
}

void WaypointPath::fireWaypointEvent(int index, GameObject& walker) {
    if (index >= 0 && index < static_cast<int>(events.size()) &&
        !events[static_cast<size_t>(index)].empty()) {
        walker.sendMessage(events[static_cast<size_t>(index)]);
    }
    onWaypointEvent(index, walker);
}

} // namespace eng

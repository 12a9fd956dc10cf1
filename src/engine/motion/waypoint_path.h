#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/callback_list.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng {

/// A waypoint path: the children of its object, in order, are the waypoints. Positions are the
/// children's world positions at the moment they are asked for, so a path that is a child of a moving
/// object (a bus's seat paths) moves with it.
class WaypointPath : public Component {
public:
    /// The path is a closed ring: after the last waypoint a walk goes on to the first one.
    bool loop = false;
    /// Optional per-waypoint events, by waypoint index: the named operation is sent (as a message with
    /// no arguments) to the object that reaches that waypoint. Empty or missing entries send nothing.
    std::vector<std::string> events;
    /// C++ per-waypoint hook: (waypoint index, the object that reached it). Runs after `events` and
    /// before the mover's own listeners.
    CallbackList<int, GameObject&> onWaypointEvent;

    int waypointCount() const { return static_cast<int>(gameObject().childCount()); }
    /// The waypoint object at index, or null when out of range.
    GameObject* waypoint(int index) const;
    /// World position of waypoint `index` (clamped into range); the path object's own position when
    /// it has no waypoints.
    glm::vec3 waypointPosition(int index) const;
    /// World positions of every waypoint, in order.
    std::vector<glm::vec3> positions() const;
    /// Length of the straight polyline through the waypoints (closing segment included when looping).
    float polylineLength() const;

    /// Runs this path's own event for waypoint `index` reached by `walker`.
    void fireWaypointEvent(int index, GameObject& walker);

    static void describe(TypeBuilder<WaypointPath>& t) {
        t.name("WaypointPath").field("loop", &WaypointPath::loop).field("events", &WaypointPath::events);
        t.op("waypointCount", &WaypointPath::waypointCount);
    }
};

} // namespace eng

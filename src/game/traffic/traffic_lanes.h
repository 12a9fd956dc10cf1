#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <vector>

namespace game {

/// One direction of travel on one road segment.
struct LaneRef {
    int segment = -1;
    /// +1: along the segment's axis, -1: against it.
    int direction = 1;
    bool valid() const { return segment >= 0; }
    bool operator==(const LaneRef&) const = default;
};

/// The lanes of the roads, read from the scene's road NavSurfaces the first time they are asked
/// for: a rectangle clearly longer than it is wide is a road segment with one lane each way (right-
/// hand traffic, a quarter of the road's width right of its centre line); any other road rectangle
/// is a junction. A lane ends where its segment meets a junction, and goes on in the lanes that leave
/// that junction. Traffic vehicles use it to keep to their lane and pick a way at junctions.
class TrafficLanes : public eng::Component {
public:
    /// The lane a vehicle at `position` is in: the segment it stands on, and the direction of the
    /// half of the road it is on (its heading decides near the centre line). Invalid off segments.
    LaneRef laneAt(const glm::vec3& position, const glm::vec3& heading) const;
    /// The lane whose centre line passes nearest to `position`; of two about as near, the one that
    /// runs the way of `heading` (for a vehicle put down in a junction). Invalid without lanes.
    LaneRef nearestLane(const glm::vec3& position, const glm::vec3& heading) const;
    /// Point on the lane's centre line `along` metres from the lane's start.
    glm::vec3 point(LaneRef lane, float along) const;
    /// Metres from the lane's start to the point's projection onto the lane (negative before it).
    float along(LaneRef lane, const glm::vec3& position) const;
    float length(LaneRef lane) const;
    /// Unit direction of travel.
    glm::vec3 direction(LaneRef lane) const;
    /// The lanes that go on from the junction at the lane's end, U-turns left out.
    const std::vector<LaneRef>& exits(LaneRef lane) const;
    size_t segmentCount() const;

    static void describe(eng::TypeBuilder<TrafficLanes>& t);

private:
    struct Rect {
        glm::vec3 centre{0.0f};
        glm::vec3 axis{0.0f, 0.0f, 1.0f}; ///< unit, along the long side for segments
        glm::vec3 side{1.0f, 0.0f, 0.0f}; ///< unit, across
        float halfLength = 0.0f;
        float halfWidth = 0.0f;
        bool contains(const glm::vec3& p, float margin) const;
    };
    void build() const;
    void linkExits() const;
    const Rect* segment(LaneRef lane) const;

    mutable bool m_built = false;
    mutable std::vector<Rect> m_segments;
    mutable std::vector<Rect> m_junctions;
    mutable std::vector<std::vector<LaneRef>> m_exits; // per segment * 2 + (direction < 0)
};

} // namespace game

#pragma once
#include "app/autopilot_roads.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/traffic/component_lookup.h"

#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng {
class BoxCollider;
class CapsuleCollider;
class Engine;
class NavAgent;
class SplineMover;
} // namespace eng

namespace app {

/// What the autopilot sees of the traffic: every traffic vehicle's solid hull (objects tagged
/// "VehicleTraffic"), every pedestrian of the pool (tagged "Pedestrian") and the level's fail zones,
/// as footprints on the ground plane with a velocity, and whether the bus's way along a path is
/// blocked by one of them now or within a moment. A member of a traffic pool moves as its navigation
/// agent does (its own drift and the agent's corrections are not its speed), a vehicle on a path as its
/// spline mover walks it; other traffic's velocity is measured over a few physics steps.
class TrafficView {
public:
    struct Obstacle {
        glm::vec2 position{0.0f};
        glm::vec2 forward{0.0f, 1.0f};
        glm::vec2 velocity{0.0f};
        float halfLength = 1.0f;
        float halfWidth = 1.0f;
        bool pedestrian = false;
        /// A fail zone (it never moves; the bus must never enter it).
        bool failZone = false;
        eng::ObjectRef object;
    };
    /// The first obstacle in the way along a path.
    struct Block {
        const Obstacle* obstacle = nullptr;
        /// Metres from the bus's front to the obstacle along the path.
        float gap = 0.0f;
        /// The obstacle's speed along the path, m/s (negative: coming towards the bus).
        float speedAlong = 0.0f;
        /// The obstacle is in the way only later (it is crossing the path).
        bool predicted = false;
    };

    /// Takes a fresh look at the traffic. What is far above or below the bus's height `busY` (pool members
    /// waiting below the town for a place on the navmesh) is left out.
    void survey(eng::Engine& engine, double now, float busY);
    const std::vector<Obstacle>& obstacles() const { return m_obstacles; }

    /// The first obstacle within `maxDistance` of the bus's front along `path` (which starts at the
    /// bus's centre) that is closer to the path than the bus's half width and a margin, now or, for
    /// one that moves across the path, by the time the bus (at `busSpeedMps`) gets there. `ignore`
    /// is left out; without `predictPedestrians` pedestrians count only where they are now.
    std::optional<Block> firstBlock(const std::vector<glm::vec2>& path, float busHalfWidth, float busFront,
                                    float maxDistance, float busSpeedMps, const Obstacle* ignore = nullptr,
                                    bool predictPedestrians = true) const;

private:
    /// Where an object was seen at the start of its current measuring window, and the velocity
    /// measured over the last window.
    struct Track {
        glm::vec2 position{0.0f};
        double since = 0.0;
        glm::vec2 velocity{0.0f};
        /// The navigation agent of the pool member it belongs to (none outside the pools).
        eng::Ref<eng::NavAgent> poolAgent;
        bool pooled = false;
        /// The spline mover that walks it along a path, facing the way it goes (none for others).
        eng::Ref<eng::SplineMover> mover;
        /// The last look that saw it.
        uint64_t look = 0;
    };
    static Track startTrack(eng::GameObject& o, glm::vec2 position, double now);
    static glm::vec2 velocityOf(Track& track, glm::vec2 position, double now);

    std::vector<Obstacle> m_obstacles;
    std::vector<Obstacle> m_zones;
    bool m_zonesFound = false;
    std::unordered_map<uint64_t, Track> m_tracks;
    uint64_t m_looks = 0;
    game::ComponentLookup<eng::BoxCollider> m_boxes;
    game::ComponentLookup<eng::CapsuleCollider> m_capsules;
};

/// Where a point lies relative to a polyline: metres along it and signed metres to its left.
struct PathPlace {
    float along = 0.0f;
    float left = 0.0f;
    glm::vec2 tangent{0.0f, 1.0f};
};
PathPlace placeOnPath(const std::vector<glm::vec2>& path, glm::vec2 p);

/// A sideways move of the bus's way round something standing in it: from `begin` metres along the
/// path it moves `width` metres to the left, is fully over by `full`, goes back from `release` and
/// is back on the path by `end`.
struct Swerve {
    float begin = 0.0f;
    float full = 0.0f;
    float release = 0.0f;
    float end = 0.0f;
    float width = 0.0f;
};
/// The path with the swerve, resampled every `step` metres up to its end.
std::vector<glm::vec2> swervedPath(const std::vector<glm::vec2>& path, const Swerve& swerve,
                                   float step = 2.0f);

/// How the autopilot drives in traffic: slower behind something in its way along the path and to a
/// stand short of it, following one that moves on; after a while behind something that stands it
/// swerves past on the left where the road is wide enough and the way is clear, or backs off from a
/// path-following vehicle that waits for the bus.
class TrafficCaution {
public:
    struct Advice {
        /// The way to steer along (the path, or the path round the obstacle).
        std::vector<glm::vec2> path;
        /// Fastest speed now, km/h (unlimited without traffic in the way).
        float speedLimitKmh = 1e9f;
        /// Back off for a moment: something waits for the bus to move away.
        bool backOff = false;
        /// What is in the way ("" when nothing is).
        std::string blocker;
    };

    void setBusSize(float halfWidth, float halfLength);
    /// Whether the bus may back `metres` further without any part of it entering a fail zone.
    bool roomBehind(float metres) const;
    /// The level's roads, for the room to swerve (may be null; it must outlive this object).
    void setRoads(const route::RoadMap* roads) { m_roads = roads; }
    /// Looks at the traffic; once per frame before advise().
    void look(eng::Engine& engine, double now, glm::vec2 busPosition, glm::vec2 busForward, float busY);
    /// The way and the speed along `path` (from the bus's centre) at the bus's speed `speedKmh`.
    Advice advise(std::vector<glm::vec2> path, float speedKmh, double now);
    const TrafficView& view() const { return m_view; }
    /// Some traffic is within `metres` of the bus's front, in front of it.
    bool trafficAhead(float metres) const;
    /// The traffic nearest to the bus's front within `metres` in front of it, and how far from the
    /// front it is; nothing when there is none.
    std::optional<std::pair<std::string, float>> nearestAhead(float metres) const;
    struct Touch {
        std::string pedestrian; ///< the pedestrian's path
        /// Right in front of the bus the way it moves (run into), not grazed by its side.
        bool inTheWay = false;
    };
    /// The pedestrians whose footprint the bus's overlaps at this look while the bus moves at
    /// `speedKmh`, each told once until the two are apart again: what the bus must never do.
    std::vector<Touch> pedestriansTouched(float speedKmh);

private:
    std::optional<Swerve> planSwerve(const std::vector<glm::vec2>& path, const TrafficView::Block& block,
                                     float speedMps) const;

    TrafficView m_view;
    const route::RoadMap* m_roads = nullptr;
    float m_halfWidth = 1.3f;
    float m_halfLength = 6.0f;
    glm::vec2 m_busPosition{0.0f};
    glm::vec2 m_busForward{0.0f, 1.0f};
    double m_waitingSince = -1.0;
    double m_pedestrianSince = -1.0;
    /// Kept waiting long by pedestrians who keep coming into its way, the bus edges on through them
    /// until then, minding only where they are (they step out of a moving bus's way).
    double m_edgeOnUntil = -1.0;
    /// Where the obstacle being passed stands, and how far left the bus goes round it.
    std::optional<glm::vec2> m_passing;
    float m_passWidth = 0.0f;
    float m_passLength = 0.0f;
    /// The pedestrians the bus's footprint overlaps now.
    std::unordered_set<uint64_t> m_touching;
};

} // namespace app

#pragma once
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/registry.h"
#include "game/traffic/component_lookup.h"

#include <glm/glm.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace eng {
class BoxCollider;
}

namespace game {

/// What moves on the roads that pedestrians have to keep out of the way of: the player's bus (the
/// object tagged "Player") and every traffic vehicle's solid collider (tagged "VehicleTraffic"), as
/// footprints with a speed and a rate of turn. The list is gathered at most once per physics step, on the
/// first question of that step, so a crowd of pedestrians shares one survey.
class RoadHazards : public eng::Component {
public:
    struct Hazard {
        glm::vec3 position{0.0f};
        glm::vec3 forward{0.0f, 0.0f, 1.0f}; ///< unit, horizontal
        float halfLength = 1.0f;
        float halfWidth = 1.0f;
        float speed = 0.0f;   ///< m/s along forward (negative when reversing)
        float yawRate = 0.0f; ///< turning, radians per second about +Y
        bool bus = false;
        eng::Handle object; ///< the collider's object
    };
    /// Where somebody at a point should step to get out of a hazard's way.
    struct Escape {
        glm::vec3 direction{0.0f}; ///< unit, horizontal: sideways away from the hazard's path
        float metres = 0.0f;       ///< how far to go that way
    };

    /// What a vehicle of this footprint is about to run into: the front half of the footprint and the
    /// stretch it covers `aheadMetres` on, with `sideMetres` of room at each side. What is behind its
    /// middle is left out, so a bus that has run into its back cannot hold it for good.
    static Hazard sweptAhead(Hazard footprint, float aheadMetres, float sideMetres);

    /// Half size of the bus's footprint, metres (its colliders are not read).
    glm::vec2 busHalfSize{1.3f, 6.1f};
    /// Seconds of a hazard's travel that count as its path.
    float lookAheadSeconds = 2.5f;
    /// Room kept around a footprint, metres.
    float clearanceMetres = 1.0f;

    /// The hazard whose path the point is in or about to be in, and the way out of it; none when the
    /// point is clear. A moving hazard's path is its footprint carried along the arc it drives now
    /// for `lookAheadSeconds`; one standing still keeps the room just in front of it clear.
    std::optional<Escape> escapeFor(const glm::vec3& point);

    const std::vector<Hazard>& hazards();
    /// The bus's entry of hazards(), none while there is no active bus.
    const Hazard* bus();
    /// Some hazard is within `metres` of the point.
    bool near(const glm::vec3& point, float metres);
    /// The first hazard but the one of `self` whose footprint, grown by `margin`, overlaps `probe`'s.
    const Hazard* overlapping(const Hazard& probe, float margin, eng::Handle self);
    /// Whether the bus's footprint, grown by `margin`, overlaps `probe`'s.
    bool busOverlaps(const Hazard& probe, float margin);
    /// Where somebody of `radius` standing at `point` goes when a vehicle has come right up against
    /// them: the nearest spot just outside that vehicle's footprint; none when nothing touches.
    std::optional<glm::vec3> pushedOut(const glm::vec3& point, float radius);
    /// Whether the bus, carried along the arc it drives now for `lookAheadSeconds`, comes over the
    /// footprint `probe` (grown by `margin`).
    bool busSweepsOver(const Hazard& probe, float margin);
    /// Whether the footprint `probe` stands in the bus's way while the bus stands (or creeps): in front
    /// of its nose within `reach` metres and across its width. What stays there holds the bus up.
    bool inFrontOfStandingBus(const Hazard& probe, float reach) {
        return outOfStandingBusWay(probe, reach).has_value();
    }
    /// For a footprint in the standing bus's way (as above): the way out of it sideways.
    std::optional<Escape> outOfStandingBusWay(const Hazard& probe, float reach);
    /// Whether the standing bus stands in the way of the vehicle footprint `vehicle`, within `reach`
    /// metres of its front, heading across its way or towards it (not simply ahead of it the same way,
    /// where the vehicle queues behind it): the two wait on each other.
    bool standingBusAcross(const Hazard& vehicle, float reach);
    /// Whether the point is within `reach` metres of the standing bus's footprint (pressed against it).
    bool againstStandingBus(const glm::vec3& point, float reach);
    /// Either of the two: the footprint of a standing traffic vehicle holds the standing bus up.
    bool holdsUpStandingBus(const Hazard& vehicle, float busWayMetres, float ownWayMetres) {
        return inFrontOfStandingBus(vehicle, busWayMetres) || standingBusAcross(vehicle, ownWayMetres);
    }

    static void describe(eng::TypeBuilder<RoadHazards>& t);

private:
    void survey();
    /// How far the path of a moving hazard reaches from where it is now, metres.
    float pathReach(const Hazard& h) const;
    /// Per hazard of this survey: farther off than this a point cannot be in its path (escapeFor).
    const std::vector<float>& pathReaches();

    /// A place along a moving hazard's arc (escapeFor): where it is then and its axes on the ground.
    struct ArcPlace {
        glm::vec3 at{0.0f};
        glm::vec3 forward{0.0f};
        glm::vec3 right{0.0f};
    };
    /// The places along hazard i's arc (one for a hazard standing still), followed once per survey and
    /// kept for the other points asked about: they do not depend on the point.
    const ArcPlace* arcOf(size_t i);

    std::vector<Hazard> m_hazards;
    int m_busIndex = -1;
    std::vector<float> m_halfDiagonals; ///< per hazard
    ComponentLookup<eng::BoxCollider> m_boxes;
    std::vector<float> m_reaches;
    std::vector<ArcPlace> m_arcs; ///< kArcSamples per hazard, valid where m_arcKnown is set
    std::vector<char> m_arcKnown;
    int64_t m_reachesTick = -1;
    glm::vec2 m_reachesFor{0.0f}; ///< lookAheadSeconds and clearanceMetres they were measured with
    int64_t m_surveyedTick = -1;
    double m_surveyedTime = 0.0;
    eng::ObjectRef m_bus;
    struct Seen {
        glm::vec3 position{0.0f};
        glm::vec3 forward{0.0f};
        glm::vec2 halfSize{0.0f}; ///< half width and half length
        float halfDiagonal = 0.0f;
    };
    /// What the last survey saw of the vehicle with object key `key` at place `place` of its pass:
    /// the vehicles come in about the same order every step, so the same place is looked at first.
    const Seen* lastSeen(uint64_t key, size_t place);

    /// Where each vehicle was at the last survey, by object key in the order of that survey, and this
    /// survey's list; the last one's keys sorted (with their places) once a vehicle is not found at its
    /// own place.
    std::vector<std::pair<uint64_t, Seen>> m_last;
    std::vector<std::pair<uint64_t, Seen>> m_seen;
    std::vector<std::pair<uint64_t, size_t>> m_lastByKey;
    bool m_lastByKeySorted = false;
};

/// Times how long something has stood in the bus's way: `holds(inWay, now)` is true once it has
/// been in the way without a break for `seconds`.
struct StandoffClock {
    double since = -1.0;

    bool holds(bool inWay, double now, double seconds) {
        if (!inWay) {
            since = -1.0;
            return false;
        }
        if (since < 0.0) {
            since = now;
        }
        return now - since >= seconds;
    }
    void reset() { since = -1.0; }
};

} // namespace game

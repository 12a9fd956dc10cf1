#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace game {

/// What moves on the roads that pedestrians have to keep out of the way of: the player's bus (the
/// object tagged "Player") and every traffic vehicle's solid collider (tagged "VehicleTraffic"), as
/// footprints with a velocity. The list is gathered at most once per physics step, on the first
/// question of that step, so a crowd of pedestrians shares one survey.
class RoadHazards : public eng::Component {
public:
    struct Hazard {
        glm::vec3 position{0.0f};
        glm::vec3 forward{0.0f, 0.0f, 1.0f}; ///< unit, horizontal
        float halfLength = 1.0f;
        float halfWidth = 1.0f;
        float speed = 0.0f; ///< m/s along forward (negative when reversing)
    };
    /// Where somebody at a point should step to get out of a hazard's way.
    struct Escape {
        glm::vec3 direction{0.0f}; ///< unit, horizontal: sideways away from the hazard's path
        float metres = 0.0f;       ///< how far to go that way
    };

    /// Half size of the bus's footprint, metres (its colliders are not read).
    glm::vec2 busHalfSize{1.3f, 6.1f};
    /// Seconds of a hazard's travel that count as its path.
    float lookAheadSeconds = 1.8f;
    /// Room kept around a footprint, metres.
    float clearanceMetres = 0.9f;

    /// The hazard whose path the point is in or about to be in, and the way out of it; none when the
    /// point is clear. A hazard standing still threatens only its own footprint.
    std::optional<Escape> escapeFor(const glm::vec3& point);

    const std::vector<Hazard>& hazards();

    static void describe(eng::TypeBuilder<RoadHazards>& t);

private:
    void survey();

    std::vector<Hazard> m_hazards;
    int64_t m_surveyedTick = -1;
    double m_surveyedTime = 0.0;
    eng::ObjectRef m_bus;
    std::unordered_map<uint64_t, glm::vec3> m_lastPositions;
};

} // namespace game

#pragma once
#include <glm/vec2.hpp>

#include <vector>

namespace app {

/// Plane geometry of the autopilot: the order in which a level's checkpoints and bus stops are
/// visited, pure-pursuit steering towards a look-ahead point, and a speed governor. Points are on
/// the ground plane as (world x, world z).
namespace route {

/// Something the bus has to reach: a checkpoint gate or a bus stop.
struct Target {
    enum class Kind { Checkpoint, Stop };
    Kind kind = Kind::Checkpoint;
    glm::vec2 position{0.0f};
    /// Position in its own chain (0 = first checkpoint / first stop).
    int chainIndex = 0;
};

/// Orders both chains into one route from `start`. Checkpoints keep their order and so do stops;
/// each stop goes into the leg where it adds the least distance, after the previous stop, and never
/// behind the last checkpoint (entering it ends the level). Without checkpoints the stops simply
/// follow one another.
std::vector<Target> mergeChains(glm::vec2 start, const std::vector<glm::vec2>& checkpoints,
                                const std::vector<glm::vec2>& stops);

/// The point `distance` metres along the polyline `path` (from its first point); beyond its end it
/// goes on along the last segment. A path of one point gives that point.
glm::vec2 pointAlong(const std::vector<glm::vec2>& path, float distance);

/// Turn angle at `corner` between the segments from `from` and towards `to`, radians (0 straight on,
/// pi a full U-turn).
float turnAngle(glm::vec2 from, glm::vec2 corner, glm::vec2 to);

/// Steering input -1 (full left) .. 1 (full right) that puts the rear axle at `rearAxle`, heading
/// `forward` (unit), on a circle through `goal`: pure pursuit with the bus's wheelbase and the
/// steering limit in force at its speed.
float pursuitSteer(glm::vec2 rearAxle, glm::vec2 forward, glm::vec2 goal, float wheelbaseMetres,
                   float maxSteerDegrees);

/// A place on the path ahead where the bus must be at most `speedKmh`.
struct SpeedPoint {
    float distanceMetres = 0.0f;
    float speedKmh = 0.0f;
};

/// The highest speed now from which every speed point ahead can still be met braking at
/// `decelerationMps2`, capped at `cruiseKmh`.
float governedSpeedKmh(const std::vector<SpeedPoint>& points, float cruiseKmh, float decelerationMps2);

/// Speed for a turn of `angleRadians` at a corner: the cruise speed up to gentle bends, down to
/// `slowKmh` for a right angle and sharper.
float cornerSpeedKmh(float angleRadians, float cruiseKmh, float slowKmh);

/// Throttle and brake pedals, 0..1.
struct Pedals {
    float throttle = 0.0f;
    float brake = 0.0f;
};

/// Pedals that bring the forward speed to the target: throttle with a base for the rolling
/// resistance when below, coasting in a small band above, the brake beyond it.
Pedals speedPedals(float speedKmh, float targetKmh);

} // namespace route
} // namespace app

/*
 * Turns points on the ground plane into a visiting order, a steering input and pedal positions.
 * The functions keep no state between calls, so each result depends only on the arguments. Their
 * units fit together: the angle from turnAngle suits cornerSpeedKmh, its speeds can become the
 * points of governedSpeedKmh, and that result can be the target of speedPedals.
 */
#include "app/autopilot_route.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app::route {

namespace {
constexpr float kPi = 3.14159265358979f;
}

// Greedy insertion: a stop once placed is not moved again, so the route is not necessarily the
// shortest overall.
std::vector<Target> mergeChains(glm::vec2 start, const std::vector<glm::vec2>& checkpoints,
                                const std::vector<glm::vec2>& stops) {
    std::vector<Target> route;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        route.push_back({Target::Kind::Checkpoint, checkpoints[i], static_cast<int>(i)});
    }
    // Legs are numbered by the route index they end at; leg 0 starts at `start`.
    size_t firstLeg = 0;
    for (size_t s = 0; s < stops.size(); ++s) {
        const Target stop{Target::Kind::Stop, stops[s], static_cast<int>(s)};
        const size_t checkpointsLeft = route.size();
        if (checkpoints.empty()) {
            route.push_back(stop);
            continue;
        }
        // The last entry is still a checkpoint here, so firstLeg is a valid index and at least one
        // leg is tried.
        size_t best = firstLeg;
        float bestCost = std::numeric_limits<float>::max();
        // Only legs that end at a route point qualify, so no stop lands behind the last checkpoint.
        for (size_t leg = firstLeg; leg < checkpointsLeft; ++leg) {
            const glm::vec2 from = leg == 0 ? start : route[leg - 1].position;
            const glm::vec2 to = route[leg].position;
            // Extra metres for the detour: from (0,0) to (8,0) by way of (4,3) it is 5 + 5 - 8 =
            // 2.
            const float cost = glm::distance(from, stop.position) + glm::distance(stop.position, to) -
                               glm::distance(from, to);
            // The small margin lets the earlier leg win a tie, so a stop lying on a checkpoint
            // goes before it.
            if (cost < bestCost - 1e-4f) {
                bestCost = cost;
                best = leg;
            }
        }
        route.insert(route.begin() + static_cast<std::ptrdiff_t>(best), stop);
        // The stop now sits at index best; starting behind it keeps the stops in order.
        firstLeg = best + 1;
    }
    return route;
}

glm::vec2 pointAlong(const std::vector<glm::vec2>& path, float distance) {
    if (path.empty()) {
        return glm::vec2(0.0f);
    }
    float left = std::max(0.0f, distance);
    for (size_t i = 1; i < path.size(); ++i) {
        const glm::vec2 seg = path[i] - path[i - 1];
        const float len = glm::length(seg);
        if (len < 1e-4f) {
            continue;
        }
        // On the last segment the ratio may exceed 1, which extends the line: 15 m along a 10 m
        // path gives 1.5.
        if (left <= len || i + 1 == path.size()) {
            return path[i - 1] + seg * (left / len);
        }
        left -= len;
    }
    return path.back();
}

float turnAngle(glm::vec2 from, glm::vec2 corner, glm::vec2 to) {
    const glm::vec2 a = corner - from;
    const glm::vec2 b = to - corner;
    const float la = glm::length(a);
    const float lb = glm::length(b);
    if (la < 1e-4f || lb < 1e-4f) {
        return 0.0f;
    }
    // Rounding can push the cosine just past 1, where acos returns NaN.
    return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f));
}

float pursuitSteer(glm::vec2 rearAxle, glm::vec2 forward, glm::vec2 goal, float wheelbaseMetres,
                   float maxSteerDegrees) {
    // The object's right is its -X axis; on the (x, z) plane that is (-forward.z, forward.x).
    const glm::vec2 right(-forward.y, forward.x);
    const glm::vec2 d = goal - rearAxle;
    const float ahead = glm::dot(d, forward);
    const float aside = glm::dot(d, right);
    const float lookAhead = std::max(glm::length(d), 1.0f);
    const float alpha = std::atan2(aside, ahead);
    // Behind the bus the circle degenerates: turn fully towards the goal's side.
    if (std::fabs(alpha) > kPi / 2) {
        return alpha > 0 ? 1.0f : -1.0f;
    }
    // With a 6 m wheelbase and a goal 10 m away at 30 degrees this is atan(0.6), about 31 degrees.
    const float angle = std::atan(2.0f * wheelbaseMetres * std::sin(alpha) / lookAhead);
    const float degrees = angle * 180.0f / kPi;
    return std::clamp(degrees / std::max(maxSteerDegrees, 1.0f), -1.0f, 1.0f);
}

float governedSpeedKmh(const std::vector<SpeedPoint>& points, float cruiseKmh, float decelerationMps2) {
    float best = cruiseKmh / 3.6f;
    for (const SpeedPoint& p : points) {
        const float v = std::max(0.0f, p.speedKmh) / 3.6f;
        const float d = std::max(0.0f, p.distanceMetres);
        // From v² + 2ad: a halt 25 m ahead at 2 m/s² allows 10 m/s now, or 36 km/h.
        best = std::min(best, std::sqrt(v * v + 2.0f * decelerationMps2 * d));
    }
    return best * 3.6f;
}

float cornerSpeedKmh(float angleRadians, float cruiseKmh, float slowKmh) {
    constexpr float kGentle = 15.0f * kPi / 180.0f;
    constexpr float kRight = 90.0f * kPi / 180.0f;
    const float t = std::clamp((angleRadians - kGentle) / (kRight - kGentle), 0.0f, 1.0f);
    return cruiseKmh + (slowKmh - cruiseKmh) * t;
}

Pedals speedPedals(float speedKmh, float targetKmh) {
    const float error = targetKmh - speedKmh;
    Pedals p;
    if (targetKmh <= 0.0f) {
        // The brake reaches its cap at 10 km/h and lets go at 0.5 km/h.
        p.brake = speedKmh > 0.5f ? std::clamp(0.3f + 0.05f * speedKmh, 0.0f, 0.8f) : 0.0f;
        return p;
    }
    // At the target the throttle is 0.25; from 1 to 3 km/h above it both pedals stay at zero.
    if (error > -1.0f) {
        p.throttle = std::clamp(0.25f + 0.08f * error, 0.0f, 1.0f);
    } else if (error < -3.0f) {
        p.brake = std::clamp(-0.05f * error, 0.0f, 0.8f);
    }
    return p;
}

} // namespace app::route

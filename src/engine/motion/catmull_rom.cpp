/*
 * Evaluates a centripetal Catmull-Rom segment and measures it by arc length. The constructor
 * samples the curve once into points and running distances; after that, parameterAt turns metres
 * into a curve parameter by searching those distances, and both pointAt and tangentAt go through
 * it. The tables are never refreshed, so changed control points need a new ArcLengthSegment.
 */
#include "engine/motion/catmull_rom.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
float knotStep(const glm::vec3& a, const glm::vec3& b) {
    // sqrt of the distance (alpha 0.5); a floor keeps coincident points from dividing by zero.
    return std::max(std::sqrt(glm::distance(a, b)), 1e-4f);
}
} // namespace

glm::vec3 catmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                     float u) {
    if (glm::distance(p1, p2) < 1e-6f) {
        return p1;
    }
    // Barry-Goldman pyramid on the knots t0..t3.
    float t0 = 0.0f;
    float t1 = t0 + knotStep(p0, p1);
    float t2 = t1 + knotStep(p1, p2);
    float t3 = t2 + knotStep(p2, p3);
    // Maps u onto the middle knot span: gaps of 1, 4 and 1 metres give knots 0, 1, 3, 4, so u =
    // 0.5 gives t = 2.
    float t = t1 + (t2 - t1) * std::clamp(u, 0.0f, 1.0f);
    glm::vec3 a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1;
    glm::vec3 a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2;
    glm::vec3 a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3;
    glm::vec3 b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
    glm::vec3 b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
    return (t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2;
}

ArcLengthSegment::ArcLengthSegment(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                                   const glm::vec3& p3)
    : m_p{p0, p1, p2, p3} {
    m_cumulative[0] = 0.0f;
    m_samples[0] = p1;
    for (int i = 1; i <= kSamples; ++i) {
        // The last sample is p2 itself, so the polyline ends on the waypoint without rounding
        // error.
        m_samples[i] = i == kSamples ? p2 : point(static_cast<float>(i) / kSamples);
        m_cumulative[i] = m_cumulative[i - 1] + glm::distance(m_samples[i - 1], m_samples[i]);
    }
}

glm::vec3 ArcLengthSegment::pointAt(float distance) const {
    float u = parameterAt(distance) * kSamples;
    // At the far end u is 32; the clamp picks span 31 and the mix factor becomes 1, giving the
    // last sample.
    int i = std::clamp(static_cast<int>(u), 0, kSamples - 1);
    return glm::mix(m_samples[i], m_samples[i + 1], u - static_cast<float>(i));
}

float ArcLengthSegment::parameterAt(float distance) const {
    float total = length();
    if (total <= 0.0f || distance <= 0.0f) {
        return 0.0f;
    }
    if (distance >= total) {
        return 1.0f;
    }
    const float* end = m_cumulative + kSamples + 1;
    const float* it = std::upper_bound(m_cumulative, end, distance);
    // Steps back from the first entry beyond the distance to the span holding it: with entries 0,
    // 1, 3, distance 2 gives i = 1 and f = 0.5.
    int i = static_cast<int>(it - m_cumulative) - 1;
    i = std::clamp(i, 0, kSamples - 1);
    float span = m_cumulative[i + 1] - m_cumulative[i];
    float f = span > 0.0f ? (distance - m_cumulative[i]) / span : 0.0f;
    return (static_cast<float>(i) + f) / kSamples;
}

glm::vec3 ArcLengthSegment::tangentAt(float distance) const {
    float u = parameterAt(distance);
    constexpr float h = 0.5f / kSamples;
    float a = std::max(0.0f, u - h);
    float b = std::min(1.0f, u + h);
    return point(b) - point(a);
}

} // namespace eng

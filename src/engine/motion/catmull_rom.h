#pragma once
#include <glm/glm.hpp>

namespace eng {

/// Point on the centripetal Catmull-Rom segment from p1 to p2 (p0 and p3 are the neighbours) at
/// u in [0, 1]. The centripetal form keeps the curve from overshooting or looping where waypoints are
/// unevenly spaced, which the uniform form does around tight corners.
glm::vec3 catmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                     float u);

/// The four control points of one segment: the curve runs from p1 to p2.
struct SegmentControls {
    glm::vec3 p0{0.0f}, p1{0.0f}, p2{0.0f}, p3{0.0f};
    bool operator==(const SegmentControls&) const = default;
};

/// A Catmull-Rom segment sampled by arc length, so a walker can cover it at a constant speed.
class ArcLengthSegment {
public:
    static constexpr int kSamples = 32;

    ArcLengthSegment(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3);
    float length() const { return m_cumulative[kSamples]; }
    /// Curve parameter at `distance` metres from the segment's start (clamped to the segment).
    float parameterAt(float distance) const;
    /// Point `distance` metres along the segment. Taken on the fine polyline of samples, so equal
    /// distances give equal steps (the polyline keeps within millimetres of the curve).
    glm::vec3 pointAt(float distance) const;
    glm::vec3 point(float u) const { return catmullRom(m_p[0], m_p[1], m_p[2], m_p[3], u); }
    /// Direction of travel at `distance` (not normalised; zero on a degenerate segment).
    glm::vec3 tangentAt(float distance) const;

private:
    glm::vec3 m_p[4];
    float m_cumulative[kSamples + 1];
    glm::vec3 m_samples[kSamples + 1];
};

} // namespace eng

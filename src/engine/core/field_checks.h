#pragma once
#include <cmath>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng::field_checks {

/// Checks of field values for TypeBuilder::field and ::property: each returns what is wrong with the
/// value, or an empty text. The same rules a component applies at run time, so that a file the run
/// time would refuse is refused when it is loaded and by validation.

inline bool isPositive(float v) {
    return std::isfinite(v) && v > 0.0f;
}

inline bool isPositive(const glm::vec3& v) {
    return isPositive(v.x) && isPositive(v.y) && isPositive(v.z);
}

/// Above 0 (and finite).
inline std::string positive(const float& v) {
    return isPositive(v) ? "" : "must be above 0";
}

/// Above 0 on every axis.
inline std::string positiveAxes(const glm::vec3& v) {
    return isPositive(v) ? "" : "must be above 0 on every axis";
}

/// Every entry above 0 on every axis.
inline std::string positiveAxesEach(const std::vector<glm::vec3>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (!isPositive(list[i])) {
            return "[" + std::to_string(i) + "] must be above 0 on every axis";
        }
    }
    return "";
}

} // namespace eng::field_checks

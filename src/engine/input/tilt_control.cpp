#include "engine/input/tilt_control.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float kMinReadingLength = 1e-4f;
}

glm::vec3 TiltControl::toScreenAxes(const glm::vec3& d, ScreenOrientation orientation) {
    switch (orientation) {
    case ScreenOrientation::PortraitUpsideDown:
        return {-d.x, -d.y, d.z};
    case ScreenOrientation::LandscapeLeft:
        // Device turned a quarter counter-clockwise: its top points left, its right edge up.
        return {-d.y, d.x, d.z};
    case ScreenOrientation::LandscapeRight:
        // Device turned a quarter clockwise: its top points right, its left edge up.
        return {d.y, -d.x, d.z};
    case ScreenOrientation::Portrait:
    case ScreenOrientation::Unknown:
        break;
    }
    return d;
}

float TiltControl::rightEdgeDipDegrees(const glm::vec3& s) {
    float length = glm::length(s);
    if (!(length > kMinReadingLength)) {
        return 0.0f;
    }
    // The reading points up; the screen's +X axis dips when the reading leans towards -X.
    float sine = std::clamp(-s.x / length, -1.0f, 1.0f);
    return glm::degrees(std::asin(sine));
}

void TiltControl::setReading(const glm::vec3& deviceReading) {
    float length = glm::length(deviceReading);
    if (!std::isfinite(length) || length < kMinReadingLength) {
        return;
    }
    m_hasSensor = true;
    m_lastReading = deviceReading;
    float degrees = rightEdgeDipDegrees(toScreenAxes(deviceReading, m_orientation));
    if (m_calibratePending) {
        m_neutralDegrees = degrees;
        m_calibratePending = false;
    }
    m_sensorValue = shape(degrees - m_neutralDegrees);
}

void TiltControl::clearSensor() {
    m_hasSensor = false;
    m_sensorValue = 0.0f;
}

void TiltControl::calibrate() {
    if (!m_hasSensor) {
        m_calibratePending = true;
        return;
    }
    m_neutralDegrees = rightEdgeDipDegrees(toScreenAxes(m_lastReading, m_orientation));
    m_calibratePending = false;
    m_sensorValue = 0.0f;
}

float TiltControl::shape(float degreesFromNeutral) const {
    float full = m_settings.fullTiltDegrees > 0.1f ? m_settings.fullTiltDegrees : 0.1f;
    float raw = degreesFromNeutral / full;
    float dead = std::clamp(m_settings.deadZone, 0.0f, 0.95f);
    float magnitude = std::fabs(raw);
    if (magnitude <= dead) {
        return 0.0f;
    }
    float outside = (magnitude - dead) / (1.0f - dead);
    return std::clamp(std::copysign(outside * m_settings.sensitivity, raw), -1.0f, 1.0f);
}

void TiltControl::updateEmulation(float target, float deltaSeconds) {
    if (m_hasSensor || !(deltaSeconds > 0.0f)) {
        return;
    }
    target = std::clamp(target, -1.0f, 1.0f);
    // Moving away from 0 (or across it) uses the rise rate; easing back towards 0 the return rate.
    bool returning = std::fabs(target) < std::fabs(m_emulatedValue) && target * m_emulatedValue >= 0.0f;
    float rate = returning ? m_settings.emulationReturnPerSecond : m_settings.emulationRisePerSecond;
    float step = std::max(rate, 0.0f) * deltaSeconds;
    float diff = target - m_emulatedValue;
    m_emulatedValue = std::fabs(diff) <= step ? target : m_emulatedValue + std::copysign(step, diff);
}

} // namespace eng

#pragma once
#include "engine/platform/app_services.h"

#include <glm/glm.hpp>

namespace eng {

/// How accelerometer readings turn into a steering value.
struct TiltSettings {
    /// Tilt (relative to the calibrated pose) that gives full lock, in degrees.
    float fullTiltDegrees = 30.0f;
    /// Part of the range around the calibrated pose that reads as 0, as a fraction of full tilt
    /// (0..1). Applied before the sensitivity, so a higher sensitivity does not shrink it.
    float deadZone = 0.05f;
    /// Multiplier on the tilt outside the dead zone; the result is clamped to -1..1.
    float sensitivity = 1.0f;
    /// Emulated tilt (no sensor): how fast it moves towards a held direction, in units per second.
    float emulationRisePerSecond = 2.5f;
    /// Emulated tilt: how fast it returns to 0 once nothing is held, in units per second.
    float emulationReturnPerSecond = 4.0f;
};

/// Turns accelerometer readings into a normalized steering value -1 (left) .. 1 (right), or
/// emulates one from a digital or analog steering input when the device has no sensor.
///
/// Readings follow the SDL/Android convention: device axes in the device's natural (portrait)
/// orientation, +X right, +Y up, +Z out of the screen; at rest the reading points away from the
/// ground. The sensor's axes do not turn with the screen, so readings are first remapped to the
/// screen's axes by the display orientation. The steering angle is how far the screen's right
/// edge has dipped below the horizontal, which does not depend on how far the device is reclined;
/// calibration stores the angle the player holds the device at and measures from there.
class TiltControl {
public:
    /// Device-axis reading expressed in the axes of the screen as currently shown.
    static glm::vec3 toScreenAxes(const glm::vec3& deviceReading, ScreenOrientation orientation);
    /// Dip of the screen's right edge below the horizontal, in degrees (positive: tilted right).
    static float rightEdgeDipDegrees(const glm::vec3& screenReading);

    void setSettings(const TiltSettings& settings) { m_settings = settings; }
    const TiltSettings& settings() const { return m_settings; }
    void setOrientation(ScreenOrientation orientation) { m_orientation = orientation; }
    ScreenOrientation orientation() const { return m_orientation; }

    /// A new sensor reading (any unit; only its direction matters). Near-zero or non-finite
    /// readings are ignored and the last value is kept.
    void setReading(const glm::vec3& deviceReading);
    /// Forgets the sensor: the value is emulated from now on.
    void clearSensor();
    bool hasSensor() const { return m_hasSensor; }
    /// Makes the current pose the neutral one (or the next reading's, when none arrived yet).
    void calibrate();
    /// Neutral angle in degrees set by the last calibration.
    float calibratedDegrees() const { return m_neutralDegrees; }

    /// Advances the emulation towards `target` (-1..1) by `deltaSeconds`; ignored with a sensor.
    void updateEmulation(float target, float deltaSeconds);
    /// The steering value, -1..1.
    float value() const { return m_hasSensor ? m_sensorValue : m_emulatedValue; }

private:
    float shape(float degreesFromNeutral) const;

    TiltSettings m_settings;
    ScreenOrientation m_orientation = ScreenOrientation::Portrait;
    glm::vec3 m_lastReading{0.0f};
    bool m_hasSensor = false;
    bool m_calibratePending = false;
    float m_neutralDegrees = 0.0f;
    float m_sensorValue = 0.0f;
    float m_emulatedValue = 0.0f;
};

} // namespace eng

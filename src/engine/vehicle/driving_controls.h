#pragma once
#include "engine/core/registry.h"
#include "engine/ui/pointer_events.h"
#include "engine/ui/ui_image.h"

#include <vector>

namespace eng {

/// An on-screen steering wheel: grab its image and turn it around its centre. The angle follows the
/// pointer's turn (clockwise on screen is to the right), limited to +-maxAngleDegrees, and springs
/// back to the centre at returnSpeedDegreesPerSecond once released. Its image turns with it.
class SteeringWheelControl : public Component, public PointerHandler, public DragListener {
public:
    float maxAngleDegrees = 450.0f;
    float returnSpeedDegreesPerSecond = 540.0f;
    /// The image that turns; empty means the Image on this object.
    Ref<UiImage> wheelImage;

    /// -1 (full left) .. 1 (full right).
    float output() const { return maxAngleDegrees > 0.0f ? m_angleDegrees / maxAngleDegrees : 0.0f; }
    float angleDegrees() const { return m_angleDegrees; }
    bool held() const { return m_held; }

    void onPointerDown(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;
    void onDrag(const PointerEvent& event) override;
    void onUpdate() override;
    void onDisabled() override;

    static void describe(TypeBuilder<SteeringWheelControl>& t);

private:
    void applyRotation();
    float m_angleDegrees = 0.0f;
    float m_lastPointerDegrees = 0.0f;
    int m_pointerId = -1;
    bool m_held = false;
};

/// A button that reads 1 while a pointer holds it down (left/right steering, hand brake). Several
/// fingers may hold it; it is released when the last comes up or the object is hidden. While held,
/// its Image is tinted by heldColor.
class HoldButtonControl : public Component, public PointerHandler {
public:
    Color heldColor{0.75f, 0.75f, 0.75f, 1.0f};

    bool held() const { return !m_pointers.empty() || m_forced; }
    float value() const { return held() ? 1.0f : 0.0f; }
    /// Holds or releases it from code (automation, tests), independently of pointers.
    void setHeld(bool held);

    void onPointerDown(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;
    void onDisabled() override;

    static void describe(TypeBuilder<HoldButtonControl>& t);

protected:
    void applyTint();
    std::vector<int> m_pointers;
    bool m_forced = false;
};

enum class PedalKind { Accelerator, Brake };

/// The accelerator or brake pedal: 1 while held.
class PedalControl : public HoldButtonControl {
public:
    PedalKind pedal = PedalKind::Accelerator;
    static void describe(TypeBuilder<PedalControl>& t);
};

enum class ControlScheme { TouchButtons, Tilt, SteeringWheel };

/// The mobile driving controls on the HUD: it shows the controls of the current scheme (the wheel for
/// SteeringWheel, the left/right buttons for TouchButtons, neither for Tilt; pedals and hand brake
/// always) and turns them into the values a vehicle reads: steer() -1..1, throttle() and brake()
/// 0..1, handBrake(). Tilt is the engine's Input tilt (-1..1; emulated from the arrow keys without a
/// sensor), or the value given to setTilt() once that has been called.
class MobileDrivingControls : public Component {
public:
    ControlScheme scheme = ControlScheme::SteeringWheel;
    Ref<SteeringWheelControl> steeringWheel;
    Ref<HoldButtonControl> steerLeftButton;
    Ref<HoldButtonControl> steerRightButton;
    Ref<PedalControl> acceleratorPedal;
    Ref<PedalControl> brakePedal;
    Ref<HoldButtonControl> handBrakeButton;
    /// Multiplier on the tilt reading in the Tilt scheme.
    float tiltSensitivity = 1.0f;

    void setScheme(ControlScheme value);
    ControlScheme getScheme() const { return scheme; }
    /// Holds the hand brake from code (doors open at a stop) until releaseHandBrake().
    void pressHandBrake() { m_handBrakeForced = true; }
    void releaseHandBrake() { m_handBrakeForced = false; }
    void setTilt(float tilt) {
        m_tilt = tilt;
        m_tiltOverride = true;
    }

    float steer() const;
    float throttle() const;
    float brake() const;
    bool handBrake() const;

    void onEnabled() override { applyScheme(); }
    void onUpdate() override;

    static void describe(TypeBuilder<MobileDrivingControls>& t);

private:
    void applyScheme();
    bool m_handBrakeForced = false;
    float m_tilt = 0.0f;
    bool m_tiltOverride = false;
};

} // namespace eng

/*
 * Turns pointer events on HUD widgets into the steering, throttle and brake values a vehicle
 * reads. The wheel adds up the pointer's turn into an angle, while a button or pedal keeps the ids
 * of the pointers on it plus a flag set from code. The driving controls hold no copy of these
 * values: steer(), throttle(), brake() and handBrake() ask the referenced widgets at each call,
 * and an absent widget reads as zero. Each frame the scheme decides which steering widgets are
 * active.
 */
#include "engine/vehicle/driving_controls.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Angle of the pointer as seen from the centre of the event's rectangle: 0 to the right of it, 90
// straight below, -90 straight above.
float pointerDegrees(const PointerEvent& e) {
    const glm::vec2 centre{e.rect.x + e.rect.width * 0.5f, e.rect.y + e.rect.height * 0.5f};
    const glm::vec2 d = e.position - centre;
    return glm::degrees(std::atan2(d.y, d.x)); // window y is down, so this grows clockwise
}

// The dead zone's radius is a tenth of the shorter side: a 200 by 300 rectangle gives 20.
bool nearCentre(const PointerEvent& e) {
    const glm::vec2 centre{e.rect.x + e.rect.width * 0.5f, e.rect.y + e.rect.height * 0.5f};
    return glm::length(e.position - centre) < 0.1f * std::min(e.rect.width, e.rect.height);
}

// Runs every frame through applyScheme(), so setActive() is called only on a real change. A null
// component is skipped.
void setActiveIf(Component* c, bool active) {
    if (c && c->gameObject().activeSelf() != active) {
        c->gameObject().setActive(active);
    }
}
} // namespace

// --- steering wheel ------------------------------------------------------------------------------

void SteeringWheelControl::onPointerDown(const PointerEvent& event) {
    if (m_held) {
        return; // one hand on the wheel
    }
    // The grab only records where the pointer is; the wheel's angle stays, so it does not jump to
    // the finger and a wheel still springing back is caught where it is.
    m_held = true;
    m_pointerId = event.pointerId;
    m_lastPointerDegrees = pointerDegrees(event);
}

void SteeringWheelControl::onPointerUp(const PointerEvent& event) {
    // Another finger lifting must not let go of the wheel, so the id has to match the one that
    // grabbed it.
    if (m_held && event.pointerId == m_pointerId) {
        m_held = false;
        m_pointerId = -1;
    }
}

void SteeringWheelControl::onDrag(const PointerEvent& event) {
    if (!m_held || event.pointerId != m_pointerId) {
        return;
    }
    const float now = pointerDegrees(event);
    // Close to the centre the angle is noise: follow it without turning the wheel.
    if (!nearCentre(event)) {
        // The raw difference jumps where atan2 wraps: from 179 to -179 it is -358, which
        // remainder() turns into the real turn of 2 degrees.
        const float turn = std::remainder(now - m_lastPointerDegrees, 360.0f);
        // Turn past the stop is dropped, not stored, so the wheel answers at once when the pointer
        // turns back.
        m_angleDegrees = std::clamp(m_angleDegrees + turn, -maxAngleDegrees, maxAngleDegrees);
        applyRotation();
    }
    // Also updated inside the dead zone; otherwise leaving it would add the whole angle swept
    // there in one jump.
    m_lastPointerDegrees = now;
}

void SteeringWheelControl::onUpdate() {
    if (!m_held && m_angleDegrees != 0.0f) {
        // Unscaled time keeps the return speed independent of the game's time scale. At 540
        // degrees per second a 1/60 s frame gives a step of 9.
        const float step =
            returnSpeedDegreesPerSecond * static_cast<float>(engine().time().unscaledDeltaTime());
        // The last step lands exactly on 0 instead of swinging past it: with a step of 9, -20
        // becomes -11, then -2, then 0.
        m_angleDegrees =
            std::abs(m_angleDegrees) <= step ? 0.0f : m_angleDegrees - std::copysign(step, m_angleDegrees);
        applyRotation();
    }
}

// Drops the grab and centres without the spring, so output() reads 0 and no old pointer id is left
// when the wheel is shown again.
void SteeringWheelControl::onDisabled() {
    m_held = false;
    m_pointerId = -1;
    m_angleDegrees = 0.0f;
    applyRotation();
}

// Follows each change of m_angleDegrees to keep the picture in step with output(). Without an
// image the wheel still steers.
void SteeringWheelControl::applyRotation() {
    UiImage* img = wheelImage.get();
    if (!img) {
        img = getComponent<UiImage>();
    }
    if (img) {
        img->rotationDegrees = m_angleDegrees;
    }
}

void SteeringWheelControl::describe(TypeBuilder<SteeringWheelControl>& t) {
    t.name("SteeringWheelControl").field("maxAngleDegrees", &SteeringWheelControl::maxAngleDegrees);
    t.field("returnSpeedDegreesPerSecond", &SteeringWheelControl::returnSpeedDegreesPerSecond);
    t.field("wheelImage", &SteeringWheelControl::wheelImage);
    t.op("output", &SteeringWheelControl::output).op("angleDegrees", &SteeringWheelControl::angleDegrees);
}

// --- hold buttons and pedals ---------------------------------------------------------------------

void HoldButtonControl::setHeld(bool held) {
    // Kept apart from the pointers: setHeld(false) does not release a button that a finger still
    // holds.
    m_forced = held;
    applyTint();
}

void HoldButtonControl::onPointerDown(const PointerEvent& event) {
    // Each pointer is listed once. With fingers 1 and 2 down, lifting 1 leaves the button held by
    // 2.
    if (std::find(m_pointers.begin(), m_pointers.end(), event.pointerId) == m_pointers.end()) {
        m_pointers.push_back(event.pointerId);
    }
    applyTint();
}

void HoldButtonControl::onPointerUp(const PointerEvent& event) {
    std::erase(m_pointers, event.pointerId);
    applyTint();
}

// Clears the hold set from code as well, so setHeld(true) has to be repeated after the button was
// hidden.
void HoldButtonControl::onDisabled() {
    m_pointers.clear();
    m_forced = false;
    applyTint();
}

void HoldButtonControl::applyTint() {
    if (UiImage* img = getComponent<UiImage>()) {
        // Release sets plain white rather than restoring an earlier tint.
        img->setTint(held() ? heldColor : Color{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void HoldButtonControl::describe(TypeBuilder<HoldButtonControl>& t) {
    t.name("HoldButtonControl").field("heldColor", &HoldButtonControl::heldColor);
    t.op("held", &HoldButtonControl::held).op("setHeld", &HoldButtonControl::setHeld);
}

// throttle() and brake() choose their pedal by reference, not by this kind.
void PedalControl::describe(TypeBuilder<PedalControl>& t) {
    t.name("PedalControl").base<HoldButtonControl>().field("pedal", &PedalControl::pedal);
}

// --- the driving controls ------------------------------------------------------------------------

void MobileDrivingControls::setScheme(ControlScheme value) {
    // Applied at once, so the right widgets are active before the next onUpdate().
    scheme = value;
    applyScheme();
}

void MobileDrivingControls::applyScheme() {
    setActiveIf(steeringWheel.get(), scheme == ControlScheme::SteeringWheel);
    setActiveIf(steerLeftButton.get(), scheme == ControlScheme::TouchButtons);
    setActiveIf(steerRightButton.get(), scheme == ControlScheme::TouchButtons);
}

void MobileDrivingControls::onUpdate() {
    // Every frame, so references set after the component was enabled and direct writes of the
    // field (scene overrides, the console) take effect too.
    applyScheme();
}

float MobileDrivingControls::steer() const {
    switch (scheme) {
    case ControlScheme::SteeringWheel: {
        const SteeringWheelControl* w = steeringWheel.get();
        // The clamp matters when maxAngleDegrees is lowered while the wheel is turned: 450 over a
        // new limit of 300 would read 1.5.
        return w ? std::clamp(w->output(), -1.0f, 1.0f) : 0.0f;
    }
    case ControlScheme::TouchButtons: {
        const HoldButtonControl* l = steerLeftButton.get();
        const HoldButtonControl* r = steerRightButton.get();
        // Both buttons held cancel out: 1 - 1 = 0.
        return (r ? r->value() : 0.0f) - (l ? l->value() : 0.0f);
    }
    case ControlScheme::Tilt: {
        const float tilt = m_tiltOverride ? m_tilt : InputSystem::of(engine()).tilt();
        // clamp() would let NaN through, so a reading that is not finite counts as no steering. A
        // tilt of 0.6 at sensitivity 2 gives 1.2, limited to 1.
        return std::isfinite(tilt) ? std::clamp(tilt * tiltSensitivity, -1.0f, 1.0f) : 0.0f;
    }
    }
    // Reached only when the field holds a value outside the enumerators.
    return 0.0f;
}

float MobileDrivingControls::throttle() const {
    const PedalControl* p = acceleratorPedal.get();
    return p ? p->value() : 0.0f;
}

float MobileDrivingControls::brake() const {
    const PedalControl* p = brakePedal.get();
    return p ? p->value() : 0.0f;
}

bool MobileDrivingControls::handBrake() const {
    const HoldButtonControl* b = handBrakeButton.get();
    // Two independent holds: releaseHandBrake() does not undo a pressed button, nor does lifting
    // the finger undo pressHandBrake().
    return m_handBrakeForced || (b && b->held());
}

void MobileDrivingControls::describe(TypeBuilder<MobileDrivingControls>& t) {
    t.name("MobileDrivingControls").field("scheme", &MobileDrivingControls::scheme);
    t.field("steeringWheel", &MobileDrivingControls::steeringWheel);
    t.field("steerLeftButton", &MobileDrivingControls::steerLeftButton);
    t.field("steerRightButton", &MobileDrivingControls::steerRightButton);
    t.field("acceleratorPedal", &MobileDrivingControls::acceleratorPedal);
    t.field("brakePedal", &MobileDrivingControls::brakePedal);
    t.field("handBrakeButton", &MobileDrivingControls::handBrakeButton);
    t.field("tiltSensitivity", &MobileDrivingControls::tiltSensitivity);
    t.op("setScheme", &MobileDrivingControls::setScheme).op("getScheme", &MobileDrivingControls::getScheme);
    t.op("pressHandBrake", &MobileDrivingControls::pressHandBrake);
    t.op("releaseHandBrake", &MobileDrivingControls::releaseHandBrake);
    t.op("setTilt", &MobileDrivingControls::setTilt).op("steer", &MobileDrivingControls::steer);
    t.op("throttle", &MobileDrivingControls::throttle).op("brake", &MobileDrivingControls::brake);
    t.op("handBrake", &MobileDrivingControls::handBrake);
}

} // namespace eng

/*
 * Drives a vehicle's lamps, horn and indicator tick from keys, calls and the state of the
 * DrivableVehicle on the same object. Each update reads the keys, derives braking, reversing and
 * the turn made since signalling, then paints the lamps and starts or stops the tick. These steps
 * share the indicator side and the lamp flags, so their order matters. The sound objects are made
 * on first use and kept.
 */
#include "engine/vehicle/vehicle_lights.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/render/mesh_renderer.h"
#include "engine/vehicle/drivable_vehicle.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace eng {

namespace {

// Positions in m_sounds; they must match the order of the clip names in sound().
constexpr size_t kHorn = 0;
constexpr size_t kTick = 1;
// Brake input up to this value does not count as standing on the brake.
constexpr float kBrakePressed = 0.1f;
/// Standing on the brake below this speed lights the brake lights too.
constexpr float kStandingKmh = 2.0f;

void paintLamps(const std::vector<ObjectRef>& lamps, const Color& color) {
    for (const ObjectRef& ref : lamps) {
        if (GameObject* lamp = ref.get()) {
            // Painting runs every frame, so the colour is set only when it differs. Empty
            // references and objects without a MeshRenderer are skipped.
            if (auto* r = lamp->getComponent<MeshRenderer>(); r && !(r->color() == color)) {
                r->setColor(color);
            }
        }
    }
}

// Brings a difference of two headings into -180..180: from 179 to -179 is -358, which becomes a
// turn of 2 degrees.
float wrapDegrees(float d) {
    while (d > 180.0f) {
        d -= 360.0f;
    }
    while (d < -180.0f) {
        d += 360.0f;
    }
    return d;
}

} // namespace

void VehicleLights::onStart() {
    // Without this the first update would measure a turn from heading 0.
    m_lastHeading = headingDegrees();
    paint();
}

void VehicleLights::onDisabled() {
    // The tick loops, so it has to be stopped here. The indicator itself stays selected, and
    // updateTick() starts the sound again once updates resume.
    if (AudioSource* tick = sound(kTick); tick && tick->isPlaying()) {
        tick->Stop();
    }
}

float VehicleLights::headingDegrees() const {
    // The forward axis (+Z) seen from above: 0 when facing +Z, 90 when facing +X.
    const glm::vec3 f = transform().rotation() * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

// Each change restarts the blink in its lit half and the turn count at 0, so turning done before
// the signal cannot cancel it.
void VehicleLights::setIndicator(int side) {
    m_indicator = side;
    m_indicatorSince = engine().time().time();
    m_turnedDegrees = 0.0f;
}

void VehicleLights::ToggleLeftIndicator() {
    // Asking for the lit side again switches it off; asking for the other side changes over
    // directly.
    setIndicator(m_indicator == -1 ? 0 : -1);
}

void VehicleLights::ToggleRightIndicator() {
    setIndicator(m_indicator == 1 ? 0 : 1);
}

void VehicleLights::CancelIndicators() {
    setIndicator(0);
}

void VehicleLights::ToggleHeadlights() {
    m_headlights = !m_headlights;
}

void VehicleLights::Horn() {
    // Counted before the sound check, so the count also rises while sounds are disabled.
    ++m_hornCount;
    if (!VehicleSettings::isSoundEnabled()) {
        return;
    }
    if (AudioSource* horn = sound(kHorn)) {
        // Sources are created at volume 0, so the volume has to be set before playing; this also
        // picks up a changed hornVolume.
        horn->setVolume(hornVolume);
        horn->Play();
    }
}

bool VehicleLights::indicatorLit() const {
    if (m_indicator == 0) {
        return false;
    }
    // The lower limit keeps fmod() from getting a zero or negative period.
    const double period = std::max(0.1f, blinkPeriodSeconds);
    const double phase = std::fmod(engine().time().time() - m_indicatorSince, period);
    // Lit for the first half: with a period of 0.7, 0.8 s after signalling the phase is 0.1, below
    // 0.35, so the lamps are lit.
    return phase < period / 2;
}

void VehicleLights::readKeys() {
    if (!useKeys) {
        return;
    }
    const Input& input = InputSystem::of(engine());
    static const KeyId q = Input::keyId("q"), e = Input::keyId("e"), l = Input::keyId("l"),
                       h = Input::keyId("h");
    // These act on the press, not while held, or a held key would toggle on every frame.
    if (input.keyDown(q)) {
        ToggleLeftIndicator();
    }
    if (input.keyDown(e)) {
        ToggleRightIndicator();
    }
    if (input.keyDown(l)) {
        ToggleHeadlights();
    }
    if (input.keyDown(h)) {
        Horn();
    }
}

void VehicleLights::followVehicle() {
    const float heading = headingDegrees();
    const float delta = wrapDegrees(heading - m_lastHeading);
    // Stored on every call, even with no indicator on or no vehicle, so the next difference covers
    // one update only.
    m_lastHeading = heading;
    DrivableVehicle* vehicle = getComponent<DrivableVehicle>();
    if (!vehicle) {
        // Without a vehicle there is no steering to judge, so an indicator stays on until it is
        // switched off by hand.
        m_braking = m_reversing = false;
        return;
    }
    const VehicleState s = vehicle->drivingState();
    const VehicleInput& in = vehicle->lastInput();
    // With the engine off the reversing lights stay dark even if a reverse gear is engaged.
    m_reversing = s.engineRunning && s.gear < 0;
    // Brake input of 0.5 at 1 km/h lights the lamps even if the simulation reports no braking; at
    // 10 km/h only its report counts. In reverse the input is ignored here.
    m_braking =
        s.braking || (in.brake > kBrakePressed && !m_reversing && std::fabs(s.speedKmh) < kStandingKmh);
    if (m_indicator != 0) {
        // Self-cancelling: once the vehicle has turned far enough and the wheel is back near centre.
        m_turnedDegrees += std::fabs(delta);
        // Turns to either side add up: 30 degrees right and 30 left make 60, enough for the
        // default 45. The signal still waits until the steering is within straightSteer.
        if (m_turnedDegrees >= cancelAfterDegrees && std::fabs(in.steer) <= straightSteer) {
            setIndicator(0);
        }
    }
}

void VehicleLights::paint() {
    // Asked once so that both sides are painted from the same moment of the blink.
    const bool lit = indicatorLit();
    paintLamps(leftIndicators, m_indicator == -1 && lit ? indicatorOn : indicatorOff);
    paintLamps(rightIndicators, m_indicator == 1 && lit ? indicatorOn : indicatorOff);
    paintLamps(brakeLights, m_braking ? brakeOn : brakeOff);
    paintLamps(reversingLights, m_reversing ? reversingOn : reversingOff);
    paintLamps(headlights, m_headlights ? headlightOn : headlightOff);
}

AudioSource* VehicleLights::sound(size_t index) {
    // An empty list means the sounds were not made yet; later calls reuse them.
    if (m_sounds.empty()) {
        GameObject* root = engine().createObject("SignalSounds", &gameObject());
        for (const char* clip : {"bus_horn", "bus_indicator"}) {
            GameObject* o = engine().createObject(clip, root);
            AudioSource* a = o->addComponent<AudioSource>();
            a->setClip(AudioClipLibrary::get(clip));
            // Comparing with a string_view compares the text; two plain char pointers would
            // compare addresses. Only the tick loops.
            a->setLoop(clip == std::string_view("bus_indicator"));
            a->setVolume(0.0f);
            m_sounds.emplace_back(a);
        }
    }
    return index < m_sounds.size() ? m_sounds[index].get() : nullptr;
}

void VehicleLights::updateTick() {
    const bool wanted = m_indicator != 0 && VehicleSettings::isSoundEnabled();
    // Avoids creating the sound objects just to find nothing to stop.
    if (!wanted && m_sounds.empty()) {
        return;
    }
    AudioSource* tick = sound(kTick);
    if (!tick) {
        return;
    }
    // Started only when silent, or the loop would restart every frame. A changed tickVolume is
    // therefore heard from the next start.
    if (wanted && !tick->isPlaying()) {
        tick->setVolume(tickVolume);
        tick->Play();
    } else if (!wanted && tick->isPlaying()) {
        tick->Stop();
    }
}

void VehicleLights::onUpdate() {
    readKeys();
    // Before paint() and updateTick(), so a signal that cancels itself goes dark and silent in the
    // same frame.
    followVehicle();
    paint();
    updateTick();
}

void VehicleLights::describe(TypeBuilder<VehicleLights>& t) {
    t.name("VehicleLights").field("leftIndicators", &VehicleLights::leftIndicators);
    t.field("rightIndicators", &VehicleLights::rightIndicators)
        .field("brakeLights", &VehicleLights::brakeLights);
    t.field("reversingLights", &VehicleLights::reversingLights)
        .field("headlights", &VehicleLights::headlights);
    t.field("indicatorOn", &VehicleLights::indicatorOn).field("indicatorOff", &VehicleLights::indicatorOff);
    t.field("brakeOn", &VehicleLights::brakeOn).field("brakeOff", &VehicleLights::brakeOff);
    t.field("reversingOn", &VehicleLights::reversingOn).field("reversingOff", &VehicleLights::reversingOff);
    t.field("headlightOn", &VehicleLights::headlightOn).field("headlightOff", &VehicleLights::headlightOff);
    t.field("blinkPeriodSeconds", &VehicleLights::blinkPeriodSeconds);
    t.field("cancelAfterDegrees", &VehicleLights::cancelAfterDegrees);
    t.field("straightSteer", &VehicleLights::straightSteer).field("useKeys", &VehicleLights::useKeys);
    t.field("hornVolume", &VehicleLights::hornVolume).field("tickVolume", &VehicleLights::tickVolume);
    t.op("ToggleLeftIndicator", &VehicleLights::ToggleLeftIndicator);
    t.op("ToggleRightIndicator", &VehicleLights::ToggleRightIndicator);
    t.op("CancelIndicators", &VehicleLights::CancelIndicators);
    t.op("ToggleHeadlights", &VehicleLights::ToggleHeadlights).op("Horn", &VehicleLights::Horn);
    // indicator gives the chosen side throughout, while indicatorLit turns false in the dark half
    // of each blink.
    t.op("indicator", &VehicleLights::indicator).op("indicatorLit", &VehicleLights::indicatorLit);
    t.op("headlightsOn", &VehicleLights::headlightsOn).op("brakeLightsOn", &VehicleLights::brakeLightsOn);
    t.op("reversingLightsOn", &VehicleLights::reversingLightsOn).op("hornCount", &VehicleLights::hornCount);
}

} // namespace eng

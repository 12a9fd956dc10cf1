/*
 * Ties a component to one vehicle in the physics system's VehicleSim. Each physics step
 * ensureVehicle makes or renews the vehicle, the step's events are stored, and gatherInput merges
 * the input sources into m_lastInput for the simulation. Each update then reads the vehicle's
 * state to place the wheels and drive the sounds, and empties the stored events. The engine wish,
 * the tuning and the last input live in the component, so a vehicle rebuilt on another body takes
 * them over.
 */
#include "engine/vehicle/drivable_vehicle.h"

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/driving_controls.h"
#include "engine/vehicle/driving_keys.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace eng {

namespace {

// Returns the value further from zero with its sign kept: 0.2 and -0.7 give -0.7. On equal
// strength the first argument wins.
float stronger(float a, float b) {
    return std::fabs(a) >= std::fabs(b) ? a : b;
}

// NaN and infinity become 0, since std::clamp would let a NaN through to the simulation.
float clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// As clamp01, for -1 to 1: a value that is not finite steers straight ahead.
float clampSteer(float v) {
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

struct SoundSpec {
    const char* object;
    const char* clip;
    bool loop;
};
// Rows must stand in the order of the Sound enum, because ensureSounds creates the sources row by
// row and soundSource indexes them by enum value. A row left out would still compile, with null
// names.
constexpr std::array<SoundSpec, size_t(DrivableVehicle::Sound::Count)> kSounds{{
    {"EngineSound", "bus_engine", true},
    {"BrakeSound", "bus_brake", false},
    {"ReverseBeep", "bus_reverse_beep", true},
    {"GearSound", "bus_gear", false},
    {"TurboSound", "bus_turbo", false},
    {"CrashSound", "bus_crash", false},
}};

/// The controls are looked for again at most this often while the scene has none.
constexpr double kControlsSearchSeconds = 1.0;
/// Below this speed the brake hiss stays quiet (holding a standing bus is silent).
constexpr float kBrakeHissMinKmh = 5.0f;
/// Turbo blow-off: the throttle drops from above kTurboFromThrottle to below kTurboToThrottle while
/// the engine turns faster than kTurboRpmFraction of its range.
constexpr float kTurboFromThrottle = 0.6f;
constexpr float kTurboToThrottle = 0.1f;
constexpr float kTurboRpmFraction = 0.7f;

// The comparison is exact: zero position with identity rotation (w = 1) counts as a pose nobody
// has written, and the smallest offset counts as real.
bool defaultPose(const PhysicsPose& p) {
    return p.position == glm::vec3(0.0f) && p.rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

// --- lifecycle -----------------------------------------------------------------------------------

void DrivableVehicle::onCreated() {
    if (PhysicsSystem* s = PhysicsSystem::find(engine())) {
        s->attachClient(*this);
    }
}

void DrivableVehicle::onEnabled() {
    // The vehicle itself is made at the next physics step, once the fields set after adding the
    // component are in place.
    if (!physicsSystem()) {
        // Second chance to attach, for a component created before there was a physics system.
        if (PhysicsSystem* s = PhysicsSystem::find(engine())) {
            s->attachClient(*this);
        }
    }
}

void DrivableVehicle::onDisabled() {
    // The vehicle stays in the world, held by its hand brake, until the component comes back; its
    // sounds stop, since nothing would keep them in line with the sound switch meanwhile.
    m_lastInput = parkedInput();
    // Sent at once, because the stored input alone would reach the simulation only with a later
    // setInput.
    if (physicsSystem() && !m_vehicle.isNull()) {
        physicsSystem()->vehicles().setInput(m_vehicle, m_lastInput);
    }
    for (const Ref<AudioSource>& r : m_sounds) {
        if (AudioSource* a = r.get()) {
            a->Stop();
        }
    }
}

VehicleInput DrivableVehicle::parkedInput() {
    VehicleInput parked;
    parked.handBrake = true;
    return parked;
}

void DrivableVehicle::onDestroyed() {
    if (PhysicsSystem* s = physicsSystem()) {
        s->detachClient(*this);
    }
}

// Drops the vehicle and both handles, so the next ensureVehicle starts afresh. physicsSystem()
// must still be set when this is called with a live vehicle. The engine wish and loaded tuning
// stay.
void DrivableVehicle::physicsReleased() {
    if (!m_vehicle.isNull()) {
        physicsSystem()->vehicles().destroyVehicle(m_vehicle);
    }
    m_vehicle = {};
    m_body = {};
}

// Builds m_tuning in layers: defaults, then the file, then the component's own `tuning` object,
// which is read last. A file that fails is logged and the remaining layers still apply.
void DrivableVehicle::loadTuning() {
    // Set before anything can fail, so a missing or broken file is not read and logged again for
    // each new vehicle; reloadTuning clears it.
    m_tuningLoaded = true;
    m_tuning = VehicleTuning{};
    if (!tuningFile.empty()) {
        std::string rel = "vehicles/" + tuningFile;
        // Both "bus" and "bus.json" lead to "vehicles/bus.json". The test is case-sensitive, so
        // "bus.JSON" would get a second ending.
        if (rel.size() < 5 || rel.compare(rel.size() - 5, 5, ".json") != 0) {
            rel += ".json";
        }
        std::string error;
        auto path = Assets::find(rel);
        auto text = path ? Assets::readText(*path, &error) : std::nullopt;
        if (!text) {
            logError("DrivableVehicle on '{}': cannot read {} ({}); using the default tuning",
                     gameObject().path(), rel, path ? error : "no such file");
        } else {
            // With exceptions switched off, a syntax error comes back as a discarded value, tested
            // next.
            Json j = Json::parse(*text, nullptr, false);
            if (j.is_discarded()) {
                logError("DrivableVehicle on '{}': {} is not valid JSON; using the default tuning",
                         gameObject().path(), rel);
            } else {
                readVehicleTuning(j, m_tuning, rel);
            }
        }
    }
    if (tuning.is_object() && !tuning.empty()) {
        readVehicleTuning(tuning, m_tuning, gameObject().path() + ": DrivableVehicle.tuning");
    }
}

// Returns true when a vehicle stands on the Rigidbody's current body, creating it if needed. On
// false there is nothing to drive in this step, and the next step tries again.
bool DrivableVehicle::ensureVehicle() {
    if (!physicsSystem()) {
        return false;
    }
    Rigidbody* rb = getComponent<Rigidbody>();
    const BodyId body = rb ? rb->bodyId() : BodyId{};
    VehicleSim& sim = physicsSystem()->vehicles();
    // The usual case. The body is compared too, because a Rigidbody can come back with a different
    // body while the old handle is still set.
    if (!m_vehicle.isNull() && sim.hasVehicle(m_vehicle) && body == m_body) {
        return true;
    }
    if (!m_vehicle.isNull()) {
        // The body went away (object deactivated, Rigidbody disabled) or was replaced.
        sim.destroyVehicle(m_vehicle);
        m_vehicle = {};
    }
    m_body = body;
    if (body.isNull()) {
        // Only a missing Rigidbody is an error, logged once per component. A Rigidbody without a
        // body just waits.
        if (!rb && !m_missingBodyLogged) {
            m_missingBodyLogged = true;
            logError("DrivableVehicle on '{}' needs a Rigidbody on the same object", gameObject().path());
        }
        return false;
    }
    if (!m_tuningLoaded) {
        loadTuning();
    }
    m_vehicle = sim.createVehicle(body, m_tuning);
    if (m_vehicle.isNull()) {
        return false;
    }
    // StartEngine may have been called before there was a vehicle; its wish is carried out here.
    if (m_engineWanted) {
        sim.startEngine(m_vehicle);
    }
    // A vehicle whose component starts disabled stands on its hand brake until it is enabled.
    sim.setInput(m_vehicle, isActiveAndEnabled() ? m_lastInput : parkedInput());
    return true;
}

// --- operations ----------------------------------------------------------------------------------

void DrivableVehicle::StartEngine() {
    // Remembered even without a vehicle, so that ensureVehicle can start the engine later.
    // gatherInput also reads it and holds the throttle at 0 while it is false.
    m_engineWanted = true;
    if (physicsSystem() && !m_vehicle.isNull()) {
        physicsSystem()->vehicles().startEngine(m_vehicle);
    }
}

void DrivableVehicle::StopEngine() {
    m_engineWanted = false;
    if (physicsSystem() && !m_vehicle.isNull()) {
        physicsSystem()->vehicles().stopEngine(m_vehicle);
    }
}

// Destroys the vehicle instead of changing it in place: the next physics step reads the tuning
// again and creates a new one. Until then state() returns default values.
void DrivableVehicle::reloadTuning() {
    m_tuningLoaded = false;
    if (physicsSystem() && !m_vehicle.isNull()) {
        physicsSystem()->vehicles().destroyVehicle(m_vehicle);
    }
    m_vehicle = {};
}

bool DrivableVehicle::engineRunning() const {
    // A start asked for is running from the caller's point of view: the simulation reports it after
    // its next step.
    return m_engineWanted;
}

// The values hold until the next call and are merged with the controls and keys, so a throttle of
// 0 here does not override a pressed pedal.
void DrivableVehicle::setInput(float throttle, float brake, float steer, bool handBrake) {
    m_codeInput.throttle = clamp01(throttle);
    m_codeInput.brake = clamp01(brake);
    m_codeInput.steer = clampSteer(steer);
    m_codeInput.handBrake = handBrake;
}

// Replaces code input, on-screen controls, tilt and keys instead of merging with them. The held
// hand brake, selected reverse, canBeDriven and the engine wish still apply. Mind the argument
// order: steer comes before brake, unlike in setInput.
void DrivableVehicle::setScriptedInput(float throttle, float steer, float brake) {
    VehicleInput in;
    in.throttle = clamp01(throttle);
    in.steer = clampSteer(steer);
    in.brake = clamp01(brake);
    m_scripted = in;
}

// A reverse gear still engaged counts as reverse selected. With the selection already off but gear
// -1, another call leaves it off; with gear 1 it turns on.
void DrivableVehicle::ToggleReverse() {
    m_reverseSelected = !(m_reverseSelected || gear() < 0);
}

// A stopped engine shows "N" whatever the gear; with it running, gear 3 gives "D" and -1 gives
// "R".
std::string DrivableVehicle::gearLetter() const {
    const VehicleState s = drivingState();
    if (!s.engineRunning || s.gear == 0) {
        return "N";
    }
    return s.gear < 0 ? "R" : "D";
}

VehicleState DrivableVehicle::state() const {
    if (!physicsSystem() || m_vehicle.isNull()) {
        return {};
    }
    return physicsSystem()->vehicles().state(m_vehicle);
}

// Source of speedKmh, rpm, gear and gearLetter, whereas onUpdate works from state(). Without a
// vehicle all of them report default values.
VehicleState DrivableVehicle::drivingState() const {
    if (!physicsSystem() || m_vehicle.isNull()) {
        return {};
    }
    return physicsSystem()->vehicles().drivingState(m_vehicle);
}

float DrivableVehicle::speedKmh() const {
    return drivingState().speedKmh;
}

float DrivableVehicle::rpm() const {
    return drivingState().engineRpm;
}

int DrivableVehicle::gear() const {
    return drivingState().gear;
}

// --- input ---------------------------------------------------------------------------------------

MobileDrivingControls* DrivableVehicle::controls() {
    // A live reference is returned even if its object is inactive; gatherInput checks that and may
    // fall back to tilt.
    if (MobileDrivingControls* c = mobileControls.get()) {
        return c;
    }
    // Unscaled time keeps the spacing of searches independent of the time scale.
    const double now = engine().time().unscaledTime();
    if (now >= m_nextControlsSearch) {
        m_nextControlsSearch = now + kControlsSearchSeconds;
        mobileControls = findControls();
    }
    return mobileControls.get();
}

MobileDrivingControls* DrivableVehicle::findControls() {
    // Which objects carry the controls changes only with the hierarchy (its revision counts added and
    // destroyed components and made, moved and freed objects); which of them is active is read now.
    if (m_controlsRevision != engine().hierarchyRevision()) {
        m_controlsRevision = engine().hierarchyRevision();
        // These are raw pointers, usable only while the revision is unchanged, so the list must be
        // rebuilt before it is read.
        m_controlsCarriers.clear();
        engine().forEachObject([&](GameObject& o) {
            if (auto* c = o.getComponent<MobileDrivingControls>()) {
                m_controlsCarriers.push_back(c);
            }
        });
    }
    for (MobileDrivingControls* c : m_controlsCarriers) {
        if (c->gameObject().activeInHierarchy()) {
            return c;
        }
    }
    return nullptr;
}

// Merges the sources: the larger pedal value, the stronger steering, and the hand brake if one
// source sets it. A code throttle of 0.3 with 0.5 from the controls gives 0.5. The limits for an
// undrivable vehicle or a stopped engine come last, so that no source gets past them.
VehicleInput DrivableVehicle::gatherInput() {
    VehicleInput in;
    bool onOffBrakeHeld = false;
    if (m_scripted) {
        in = *m_scripted;
    } else {
        in = m_codeInput;
        const Input& input = InputSystem::of(engine());
        MobileDrivingControls* mc = controls();
        if (mc && mc->isActiveAndEnabled()) {
            in.throttle = std::max(in.throttle, mc->throttle());
            // The on-screen brake counts as a switch: its value is dropped and onOffBrake decides
            // the strength.
            onOffBrakeHeld = mc->brake() > 0.0f;
            in.steer = stronger(in.steer, mc->steer());
            in.handBrake = in.handBrake || mc->handBrake();
        } else if (VehicleSettings::steerWithTilt) {
            in.steer = stronger(in.steer, input.tilt());
        }
        if (useKeys) {
            const DrivingKeys keys = DrivingKeys::read(input);
            in.throttle = std::max(in.throttle, keys.throttle);
            // The pad's brake is graded and joins directly, while the brake key goes through
            // onOffBrake.
            in.brake = std::max(in.brake, keys.padBrake);
            onOffBrakeHeld = onOffBrakeHeld || keys.brakeKey;
            in.steer = stronger(in.steer, keys.steer);
            in.handBrake = in.handBrake || keys.handBrake;
        }
    }
    // Called on scripted input too, with false, which resets the hold timer.
    in.brake = std::max(in.brake, onOffBrake(onOffBrakeHeld));
    in.handBrake = in.handBrake || m_handBrakeHeld;
    in.reverse = in.reverse || m_reverseSelected;
    in.throttle = clamp01(in.throttle);
    in.brake = clamp01(in.brake);
    in.steer = clampSteer(in.steer);
    // Brake, hand brake and reverse stay available, so a vehicle that cannot be driven can still
    // be stopped.
    if (!canBeDriven) {
        in.throttle = 0.0f;
        in.steer = 0.0f;
    }
    if (!m_engineWanted) {
        in.throttle = 0.0f;
    }
    return in;
}

// Turns a held switch into a growing brake. With serviceBrake 0.4, serviceBrakeSeconds 0.5 and
// fullBrakeRiseSeconds 1, it gives 0.4 up to 0.5 s, 0.7 at 1 s and 1 from 1.5 s. It advances the
// timer, so call it once per gathered input.
float DrivableVehicle::onOffBrake(bool held) {
    if (!held) {
        m_onOffBrakeSeconds = 0.0f;
        return 0.0f;
    }
    const float heldFor = m_onOffBrakeSeconds;
    m_onOffBrakeSeconds += static_cast<float>(engine().time().deltaTime());
    const float service = clamp01(serviceBrake);
    if (heldFor < serviceBrakeSeconds) {
        return service;
    }
    // A rise time of zero or less goes straight to full braking and avoids the division.
    const float rise =
        fullBrakeRiseSeconds > 0.0f ? (heldFor - serviceBrakeSeconds) / fullBrakeRiseSeconds : 1.0f;
    return service + (1.0f - service) * clamp01(rise);
}

void DrivableVehicle::onPhysicsStep() {
    if (!ensureVehicle()) {
        return;
    }
    VehicleSim& sim = physicsSystem()->vehicles();
    // Events of the step just taken, kept for the sounds of the next frame.
    const auto& events = sim.events(m_vehicle);
    for (const VehicleEvent& e : events) {
        // Counted before the list is trimmed, so dropped events still count as impacts.
        m_impacts += e.type == VehicleEventType::Impact ? 1 : 0;
    }
    m_pendingEvents.insert(m_pendingEvents.end(), events.begin(), events.end());
    // Bounds the list when many steps pass between updates. The oldest go first: of 70 events, the
    // first 6 are erased.
    if (m_pendingEvents.size() > 64) {
        m_pendingEvents.erase(m_pendingEvents.begin(), m_pendingEvents.end() - 64);
    }
    // Kept as well as sent: updateSounds reads its throttle, and ensureVehicle gives it to a
    // rebuilt vehicle.
    m_lastInput = gatherInput();
    sim.setInput(m_vehicle, m_lastInput);
}

void DrivableVehicle::onUpdate() {
    if (!physicsSystem() || m_vehicle.isNull()) {
        return;
    }
    static const KeyId reverseKey = Input::keyId("r");
    // Read once per update, not in the physics step, of which a frame may hold several or none.
    // Scripted input blocks the key.
    if (useKeys && !m_scripted && InputSystem::of(engine()).keyDown(reverseKey)) {
        ToggleReverse();
    }
    const VehicleState s = physicsSystem()->vehicles().state(m_vehicle);
    updateWheels(s);
    updateSounds(s);
    // Cleared even with sound off, so old events do not play when it is switched on.
    m_pendingEvents.clear();
}

void DrivableVehicle::updateWheels(const VehicleState& s) {
    if (!engine().presented()) {
        return; // the wheels are only drawn: nothing reads their objects
    }
    // Objects and simulated wheels pair up by index, so the order of wheelObjects matters; extras
    // on either side are ignored.
    const size_t n = std::min(wheelObjects.size(), s.wheels.size());
    for (size_t i = 0; i < n; ++i) {
        GameObject* w = wheelObjects[i].get();
        if (!w || defaultPose(s.wheels[i].pose)) {
            continue; // no simulation behind the wheel: leave it where the scene put it
        }
        w->transform().setPosition(s.wheels[i].pose.position);
        w->transform().setRotation(s.wheels[i].pose.rotation);
    }
}

// --- sounds --------------------------------------------------------------------------------------

AudioSource* DrivableVehicle::soundSource(Sound sound) const {
    const size_t i = size_t(sound);
    return i < m_sounds.size() ? m_sounds[i].get() : nullptr;
}

// Creates the sources on first need, under one child object. The list stays filled afterwards, so
// this happens once per component.
void DrivableVehicle::ensureSounds() {
    if (!m_sounds.empty()) {
        return;
    }
    GameObject* root = engine().createObject("VehicleSounds", &gameObject());
    for (const SoundSpec& spec : kSounds) {
        GameObject* o = engine().createObject(spec.object, root);
        AudioSource* a = o->addComponent<AudioSource>();
        a->setClip(AudioClipLibrary::get(spec.clip));
        a->setLoop(spec.loop);
        a->setVolume(0.0f);
        m_sounds.emplace_back(a);
    }
}

// Each sound has a single source: with two impacts in one update, the later one's volume remains
// set.
void DrivableVehicle::playOnce(Sound sound, float volume) {
    if (AudioSource* a = soundSource(sound)) {
        a->setVolume(volume);
        a->Play();
    }
}

// The engine and reverse loops follow the current state, while the one-shot sounds follow the
// events stored since the last update.
void DrivableVehicle::updateSounds(const VehicleState& s) {
    const bool on = VehicleSettings::isSoundEnabled();
    if (!on && m_sounds.empty()) {
        return; // nothing to silence, nothing to start
    }
    ensureSounds();
    // The floor of 1 prevents a division by zero when both limits are equal. With idle 600 and
    // maximum 2600, 1600 rpm gives a fraction of 0.5.
    const float rpmSpan = std::max(1.0f, m_tuning.maxRpm - m_tuning.idleRpm);
    const float rpmFraction = std::clamp((s.engineRpm - m_tuning.idleRpm) / rpmSpan, 0.0f, 1.0f);
    const float throttle = m_lastInput.throttle;

    if (AudioSource* a = soundSource(Sound::Engine)) {
        if (s.engineRunning) {
            a->setPitch(engineIdlePitch + (engineMaxPitch - engineIdlePitch) * rpmFraction);
            // Ranges from 55% of engineVolume with no throttle to 100% at full throttle. With
            // sound off, a loop already playing goes on at volume 0.
            a->setVolume(on ? engineVolume * (0.55f + 0.45f * throttle) : 0.0f);
            if (on && !a->isPlaying()) {
                a->Play();
            }
        } else if (a->isPlaying()) {
            a->Stop();
        }
    }
    if (AudioSource* a = soundSource(Sound::Reverse)) {
        if (s.reversing && s.engineRunning) {
            a->setVolume(on ? effectsVolume * 0.6f : 0.0f);
            if (on && !a->isPlaying()) {
                a->Play();
            }
        } else if (a->isPlaying()) {
            a->Stop();
        }
    }
    if (on) {
        for (const VehicleEvent& e : m_pendingEvents) {
            switch (e.type) {
            case VehicleEventType::BrakingStarted:
                if (std::abs(s.speedKmh) >= kBrakeHissMinKmh) {
                    playOnce(Sound::Brake, effectsVolume * 0.7f);
                }
                break;
            case VehicleEventType::GearChanged:
                playOnce(Sound::Gear, effectsVolume * 0.5f);
                break;
            case VehicleEventType::Impact: {
                // Full volume is reached at three times crashImpulseNs: with 1000, an impulse of
                // 1500 gives 0.5. Weak hits are raised to 0.3.
                const float hard = e.impulseNs / std::max(1.0f, m_tuning.crashImpulseNs * 3.0f);
                playOnce(Sound::Crash, effectsVolume * std::clamp(hard, 0.3f, 1.0f));
                break;
            }
            default:
                break;
            }
        }
        // Compares this update's throttle with the previous one's, so the drop must fall between
        // two updates: 0.8 to 0.05 qualifies, 0.8 to 0.4 to 0.05 does not.
        if (s.engineRunning && m_lastThrottle > kTurboFromThrottle && throttle < kTurboToThrottle &&
            rpmFraction > kTurboRpmFraction) {
            playOnce(Sound::Turbo, effectsVolume * 0.6f);
        }
    } else {
        // Silent while sound is off: whatever still plays goes to volume 0.
        for (size_t i = 0; i < m_sounds.size(); ++i) {
            if (AudioSource* a = m_sounds[i].get(); a && a->volume != 0.0f) {
                a->setVolume(0.0f);
            }
        }
    }
    // Must follow the turbo test; stored earlier, both throttles would be equal and the test could
    // not pass.
    m_lastThrottle = throttle;
}

// Names are written out by hand, so renaming a member leaves its registered name as it was.
void DrivableVehicle::describe(TypeBuilder<DrivableVehicle>& t) {
    t.name("DrivableVehicle").field("tuningFile", &DrivableVehicle::tuningFile);
    t.field("tuning", &DrivableVehicle::tuning).field("canBeDriven", &DrivableVehicle::canBeDriven);
    t.field("wheelObjects", &DrivableVehicle::wheelObjects);
    t.field("mobileControls", &DrivableVehicle::mobileControls).field("useKeys", &DrivableVehicle::useKeys);
    t.field("serviceBrake", &DrivableVehicle::serviceBrake);
    t.field("serviceBrakeSeconds", &DrivableVehicle::serviceBrakeSeconds);
    t.field("fullBrakeRiseSeconds", &DrivableVehicle::fullBrakeRiseSeconds);
    t.field("engineVolume", &DrivableVehicle::engineVolume);
    t.field("engineIdlePitch", &DrivableVehicle::engineIdlePitch);
    t.field("engineMaxPitch", &DrivableVehicle::engineMaxPitch);
    t.field("effectsVolume", &DrivableVehicle::effectsVolume);
    t.op("StartEngine", &DrivableVehicle::StartEngine).op("StopEngine", &DrivableVehicle::StopEngine);
    t.op("reloadTuning", &DrivableVehicle::reloadTuning);
    t.op("engineRunning", &DrivableVehicle::engineRunning);
    t.op("setInput", &DrivableVehicle::setInput).op("setScriptedInput", &DrivableVehicle::setScriptedInput);
    t.op("clearScriptedInput", &DrivableVehicle::clearScriptedInput);
    t.op("pressHandBrake", &DrivableVehicle::pressHandBrake);
    t.op("releaseHandBrake", &DrivableVehicle::releaseHandBrake);
    t.op("speedKmh", &DrivableVehicle::speedKmh).op("rpm", &DrivableVehicle::rpm);
    t.op("gear", &DrivableVehicle::gear).op("gearLetter", &DrivableVehicle::gearLetter);
    t.op("ToggleReverse", &DrivableVehicle::ToggleReverse).op("impactCount", &DrivableVehicle::impactCount);
    t.op("reverseSelected", &DrivableVehicle::reverseSelected);
}

} // namespace eng

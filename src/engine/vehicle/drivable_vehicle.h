#pragma once
#include "engine/core/registry.h"
#include "engine/physics/physics_client.h"
#include "engine/physics/vehicle_sim.h"
#include "engine/physics/vehicle_tuning.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class AudioSource;
class MobileDrivingControls;
class PhysicsSystem;
class Rigidbody;

/// Settings shared by every DrivableVehicle.
struct VehicleSettings {
    /// Steering comes from tilting the device (when no on-screen controls pick a scheme).
    static inline bool steerWithTilt = false;
    /// Steering comes from the on-screen wheel (when no on-screen controls pick a scheme).
    static inline bool steerWithWheel = true;
    /// Asked whenever a vehicle sound would sound; while it says no, every vehicle sound is silent.
    /// Empty counts as yes.
    static inline std::function<bool()> soundEnabled = [] { return true; };
    static bool isSoundEnabled() { return !soundEnabled || soundEnabled(); }
};

/// Field codec for free-form JSON fields (tuning overrides).
template <>
struct FieldCodec<Json> {
    static Json toJson(const Json& j) { return j; }
    static void fromJson(const Json& j, Json& v, LoadContext&) {
        if (!j.is_null() && !j.is_object()) {
            throw FieldError("expected an object");
        }
        v = j;
    }
};

/// A drivable vehicle on the root of an object with a Rigidbody: a raycast vehicle of the
/// PhysicsSystem's VehicleSim, tuned from assets/vehicles/<tuningFile>.json with the fields of
/// `tuning` on top, driven by the player's controls, with its own sounds.
///
/// Input, every physics step: the scripted input when one is set (the automation console), else the
/// on-screen MobileDrivingControls (its scheme picks the steering source; without on-screen controls
/// the VehicleSettings flags pick tilt or the keys) combined with the keyboard and pad (the stronger
/// wins) and with setInput's values. Throttle and steering are refused while !canBeDriven, and
/// throttle also until the engine runs. The hand brake is held while pressHandBrake() is in force or
/// any source asks for it. Steering is -1..1 of the simulation's speed-sensitive limit. The R key
/// (while `useKeys`) toggles the reverse selector.
///
/// While the component is disabled the vehicle stays in the world, standing on its hand brake.
///
/// Sounds: child objects under "VehicleSounds" with AudioSources, made on first use: engine loop
/// pitched by rpm, brake hiss, reverse beeper, gear change, turbo blow-off when the throttle is let go
/// at high rpm, crash on impact. Each asks VehicleSettings::soundEnabled whenever it would sound.
class DrivableVehicle final : public Component, public PhysicsClient {
public:
    /// Name of a tuning file in assets/vehicles/ (".json" optional); empty means the defaults.
    std::string tuningFile = "city_bus";
    /// Fields over the file's values (named like VehicleTuning's members).
    Json tuning;
    /// Throttle and steering are accepted only while true.
    bool canBeDriven = true;
    /// Objects drawn as the wheels, in the tuning's wheel order; turned and spun from the simulation.
    std::vector<ObjectRef> wheelObjects;
    /// The on-screen controls; found in the scene when empty.
    Ref<MobileDrivingControls> mobileControls;
    /// Read the keyboard and the game controller.
    bool useKeys = true;
    /// A brake that is all or nothing (a key, the on-screen pedal) brakes progressively, as a
    /// driver's foot does: at `serviceBrake` of the full force (a firm stop the passengers accept)
    /// for the first `serviceBrakeSeconds` held, then rising to the full brake over
    /// `fullBrakeRiseSeconds`. Scripted input and a pad's trigger are used as they are.
    float serviceBrake = 0.6f;
    float serviceBrakeSeconds = 4.0f;
    float fullBrakeRiseSeconds = 0.5f;
    float engineVolume = 0.8f;
    float engineIdlePitch = 0.7f;
    float engineMaxPitch = 1.8f;
    float effectsVolume = 1.0f;

    void StartEngine();
    void StopEngine();
    /// Reads the tuning again (file and overrides) and rebuilds the vehicle at the next physics step.
    void reloadTuning();
    bool engineRunning() const;
    /// Input from code, held until changed and combined with the player's controls.
    void setInput(float throttle, float brake, float steer, bool handBrake);
    /// Input that replaces every other source until changed or cleared.
    void setScriptedInput(float throttle, float steer, float brake);
    void clearScriptedInput() { m_scripted.reset(); }
    bool hasScriptedInput() const { return m_scripted.has_value(); }
    /// The gear selector (the R key): asks for reverse, or, when reversing, for drive again. In
    /// reverse the throttle drives backwards; at a standstill the throttle then selects first gear.
    void ToggleReverse();
    bool reverseSelected() const { return m_reverseSelected; }
    /// "D" in a forward gear, "R" in reverse, "N" in neutral (also with the engine off).
    std::string gearLetter() const;
    void pressHandBrake() { m_handBrakeHeld = true; }
    void releaseHandBrake() { m_handBrakeHeld = false; }

    float speedKmh() const;
    float rpm() const;
    int gear() const;
    VehicleState state() const;
    /// The state without the list of wheels (empty): speed, gear, engine, brakes, steering.
    VehicleState drivingState() const;
    const VehicleTuning& vehicleTuning() const { return m_tuning; }
    /// Crashes (impact events) since the vehicle was made.
    int impactCount() const { return m_impacts; }
    /// The input given to the simulation in the last physics step.
    const VehicleInput& lastInput() const { return m_lastInput; }
    VehicleId vehicleId() const { return m_vehicle; }
    /// The sound sources (made on first use): engine, brake, reverse, gear, turbo, crash.
    enum class Sound { Engine, Brake, Reverse, Gear, Turbo, Crash, Count };
    AudioSource* soundSource(Sound sound) const;

    void onCreated() override;
    void onEnabled() override;
    void onDisabled() override;
    void onDestroyed() override;
    void onPhysicsStep() override;
    void onUpdate() override;

    static void describe(TypeBuilder<DrivableVehicle>& t);

protected:
    void beforePhysicsStep() override { ensureVehicle(); }
    void physicsReleased() override;

private:
    bool ensureVehicle();
    static VehicleInput parkedInput();
    void loadTuning();
    VehicleInput gatherInput();
    float onOffBrake(bool held);
    MobileDrivingControls* controls();
    /// What Engine::findObjectOfType<MobileDrivingControls> answers, from a list of the objects that
    /// carry the controls kept while the hierarchy stays the same.
    MobileDrivingControls* findControls();
    void updateWheels(const VehicleState& s);
    void ensureSounds();
    void updateSounds(const VehicleState& s);
    void playOnce(Sound sound, float volume);

    VehicleId m_vehicle;
    BodyId m_body;
    VehicleTuning m_tuning;
    bool m_tuningLoaded = false;
    bool m_missingBodyLogged = false;
    bool m_engineWanted = false; // StartEngine called before the vehicle existed
    std::optional<VehicleInput> m_scripted;
    VehicleInput m_codeInput;
    VehicleInput m_lastInput;
    bool m_handBrakeHeld = false;
    float m_onOffBrakeSeconds = 0.0f; // how long an all-or-nothing brake has been held
    bool m_reverseSelected = false;
    int m_impacts = 0;
    double m_nextControlsSearch = 0.0;
    uint64_t m_controlsRevision = ~uint64_t(0);
    std::vector<MobileDrivingControls*> m_controlsCarriers;
    std::vector<VehicleEvent> m_pendingEvents;
    std::vector<Ref<AudioSource>> m_sounds;
    float m_lastThrottle = 0.0f;
};

} // namespace eng

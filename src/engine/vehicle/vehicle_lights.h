#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

#include <vector>

namespace eng {

class AudioSource;
class DrivableVehicle;

/// The lamps and signals of the DrivableVehicle on the same object: turn indicators that blink
/// (their lamps and a ticking sound) and switch themselves off once the vehicle has turned and the
/// wheel is straight again, headlights, brake lights lit while the brake pedal slows it, reversing
/// lights in reverse, and the horn.
///
/// Keys (while `useKeys`): Q left indicator, E right indicator, L headlights, H horn. The same
/// operations serve on-screen buttons. A lamp is an object with a MeshRenderer whose colour is set
/// to the lamp's lit or unlit colour.
class VehicleLights final : public Component {
public:
    std::vector<ObjectRef> leftIndicators;
    std::vector<ObjectRef> rightIndicators;
    std::vector<ObjectRef> brakeLights;
    std::vector<ObjectRef> reversingLights;
    std::vector<ObjectRef> headlights;
    Color indicatorOn{1.0f, 0.62f, 0.08f, 1.0f};
    Color indicatorOff{0.42f, 0.28f, 0.1f, 1.0f};
    Color brakeOn{1.0f, 0.08f, 0.06f, 1.0f};
    Color brakeOff{0.42f, 0.07f, 0.07f, 1.0f};
    Color reversingOn{1.0f, 1.0f, 1.0f, 1.0f};
    Color reversingOff{0.62f, 0.62f, 0.64f, 1.0f};
    Color headlightOn{1.0f, 0.98f, 0.8f, 1.0f};
    Color headlightOff{0.72f, 0.72f, 0.7f, 1.0f};
    /// One on-off cycle of the indicators, seconds.
    float blinkPeriodSeconds = 0.7f;
    /// How far the vehicle must turn, degrees, before an indicator switches itself off (when the
    /// steering is back within `straightSteer` of centre).
    float cancelAfterDegrees = 45.0f;
    float straightSteer = 0.15f;
    bool useKeys = true;
    float hornVolume = 0.9f;
    float tickVolume = 0.5f;

    void ToggleLeftIndicator();
    void ToggleRightIndicator();
    void CancelIndicators();
    void ToggleHeadlights();
    void Horn();

    /// -1 left, 1 right, 0 off.
    int indicator() const { return m_indicator; }
    /// The indicator lamps are lit in this moment of their blink.
    bool indicatorLit() const;
    bool headlightsOn() const { return m_headlights; }
    bool brakeLightsOn() const { return m_braking; }
    bool reversingLightsOn() const { return m_reversing; }
    /// Times the horn has sounded (for the console and tests).
    int hornCount() const { return m_hornCount; }

    void onStart() override;
    void onUpdate() override;
    void onDisabled() override;

    static void describe(TypeBuilder<VehicleLights>& t);

private:
    void setIndicator(int side);
    void readKeys();
    void followVehicle();
    void paint();
    AudioSource* sound(size_t index);
    void updateTick();
    float headingDegrees() const;

    int m_indicator = 0;
    double m_indicatorSince = 0.0;
    float m_headingAtSignal = 0.0f;
    float m_turnedDegrees = 0.0f;
    float m_lastHeading = 0.0f;
    bool m_headlights = false;
    bool m_braking = false;
    bool m_reversing = false;
    int m_hornCount = 0;
    std::vector<Ref<AudioSource>> m_sounds; // horn, tick
};

} // namespace eng

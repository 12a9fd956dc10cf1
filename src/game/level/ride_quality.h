#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "engine/vehicle/drivable_vehicle.h"

#include <string>

namespace game {

/// What the passengers feel of the driving: hard braking (slowing faster than
/// `hardBrakingMps2`), a collision, the doors opening while the bus still moves and the bus
/// mounting the sidewalk. Each incident counts against the ride and shows a short note on the HUD
/// for `noteSeconds`. The same kind of incident counts again only after `repeatSeconds`.
class RideQuality : public eng::Component {
public:
    enum class Incident { HardBraking, Collision, DoorsWhileMoving, Sidewalk };

    /// The player's bus; found by the tag "Player" when empty.
    eng::Ref<eng::DrivableVehicle> vehicle;
    /// The note's label; its parent is shown with it (the note's panel).
    eng::Ref<eng::Label> note;
    float noteSeconds = 2.5f;
    float repeatSeconds = 3.0f;
    float hardBrakingMps2 = 4.0f;
    /// A wheel this much higher than the other wheel of its axle stands on the kerb, metres.
    float kerbStepMetres = 0.09f;
    /// Below this speed nothing counts as moving (doors) and braking is not measured.
    float movingKmh = 2.0f;

    int incidents() const { return m_incidents; }
    int incidentsOf(Incident kind) const { return m_counts[static_cast<int>(kind)]; }
    /// The text shown for an incident.
    static std::string noteText(Incident kind);
    /// Counts an incident (when its kind is not still cooling down) and shows its note.
    void report(Incident kind);

    void onPhysicsStep() override;
    void onUpdate() override;
    static void describe(eng::TypeBuilder<RideQuality>& t);

private:
    eng::DrivableVehicle* bus();
    void watchBraking(const eng::VehicleState& s);
    void watchKerb(const eng::VehicleState& s);
    void showNote(const std::string& text);

    int m_incidents = 0;
    int m_counts[4] = {0, 0, 0, 0};
    double m_lastReport[4] = {-1e9, -1e9, -1e9, -1e9};
    float m_lastSpeedMps = 0.0f;
    float m_brakingWindow = 0.0f; // seconds of deceleration above the limit in a row
    int m_seenImpacts = 0;
    bool m_wasFrozen = false;
    bool m_onKerb = false;
    double m_noteUntil = -1.0;
};

} // namespace game

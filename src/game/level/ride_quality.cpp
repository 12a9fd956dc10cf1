/*
 * Watches the bus at each physics step and turns rough driving into counted incidents with a short
 * note. onPhysicsStep looks for the doors, impacts, braking and kerb cases, and all of them go
 * through report, which applies the repeat limit, counts and shows the note. onUpdate hides the
 * note when its time is over. The checks compare with values kept from the previous step, so their
 * order matters.
 */
#include "game/level/ride_quality.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"

#include <cmath>

namespace game {

namespace {
/// Deceleration above the limit must last this long to count (one bumpy step does not).
constexpr float kHardBrakingSeconds = 0.2f;
} // namespace

std::string RideQuality::noteText(Incident kind) {
    switch (kind) {
    case Incident::HardBraking:
        return "Hard braking! The passengers lurch forward";
    case Incident::Collision:
        return "Crash! The passengers are shaken";
    case Incident::DoorsWhileMoving:
        return "The doors opened while the bus was moving";
    case Incident::Sidewalk:
        return "The bus mounted the sidewalk";
    }
    return {};
}

eng::DrivableVehicle* RideQuality::bus() {
    if (!vehicle) {
        if (eng::GameObject* player = engine().findWithTag("Player")) {
            vehicle = eng::Ref<eng::DrivableVehicle>(player->getComponent<eng::DrivableVehicle>());
            if (eng::DrivableVehicle* v = vehicle.get()) {
                // Impacts from before the bus was found by its tag are taken as already seen and
                // do not count against the ride.
                m_seenImpacts = v->impactCount();
            }
        }
    }
    return vehicle.get();
}

void RideQuality::report(Incident kind) {
    const int i = static_cast<int>(kind);
    const double now = engine().time().time();
    // With repeatSeconds at 3, a report at 10.0 s blocks one at 12.9 s and lets one at 13.0 s
    // through. A blocked report does not restart the wait, and the large negative start values let
    // the first one pass.
    if (now - m_lastReport[i] < repeatSeconds) {
        return;
    }
    m_lastReport[i] = now;
    ++m_counts[i];
    ++m_incidents;
    eng::logInfo("Ride: {} (incident {} of this run)", noteText(kind), m_incidents);
    showNote(noteText(kind));
}

void RideQuality::showNote(const std::string& text) {
    eng::Label* label = note.get();
    if (!label) {
        return;
    }
    label->setText(text);
    if (eng::GameObject* panel = label->gameObject().parent()) {
        panel->setActive(true);
    }
    m_noteUntil = engine().time().time() + noteSeconds;
}

void RideQuality::watchBraking(const eng::VehicleState& s) {
    const float speed = s.speedKmh / 3.6f;
    const float step = static_cast<float>(engine().time().deltaTime());
    // Magnitudes are compared, so braking in reverse counts too. Going from 10 m/s to 9.9 m/s in a
    // 0.02 s step gives 5 m/s², above the default limit of 4.
    const float slowing = step > 0.0f ? (std::fabs(m_lastSpeedMps) - std::fabs(speed)) / step : 0.0f;
    // The product is zero or negative at a standstill or a change of direction, and such a step
    // ends the braking window.
    const bool sameWay = m_lastSpeedMps * speed > 0.0f;
    m_lastSpeedMps = speed;
    if (sameWay && std::fabs(s.speedKmh) >= movingKmh && slowing > hardBrakingMps2) {
        m_brakingWindow += step;
        // The window is not cleared after a report, so braking that goes on is reported again once
        // repeatSeconds has passed.
        if (m_brakingWindow >= kHardBrakingSeconds) {
            report(Incident::HardBraking);
        }
    } else {
        m_brakingWindow = 0.0f;
    }
}

void RideQuality::watchKerb(const eng::VehicleState& s) {
    bool onKerb = false;
    // Wheels come in axle pairs (left, right) in the tuning's order.
    for (size_t i = 0; i + 1 < s.wheels.size(); i += 2) {
        const auto& a = s.wheels[i];
        const auto& b = s.wheels[i + 1];
        if (a.inContact && b.inContact && std::fabs(a.pose.position.y - b.pose.position.y) > kerbStepMetres) {
            onKerb = true;
        }
    }
    // Only the step onto the kerb counts, not staying there. The state is stored below even when
    // the bus is too slow, so speeding up while already on the kerb adds nothing.
    if (onKerb && !m_onKerb && std::fabs(s.speedKmh) >= movingKmh * 0.5f) {
        report(Incident::Sidewalk);
    }
    m_onKerb = onKerb;
}

void RideQuality::onPhysicsStep() {
    eng::DrivableVehicle* v = bus();
    if (!v || !v->engineRunning()) {
        return;
    }
    const eng::VehicleState s = v->state();
    const auto* body = v->getComponent<eng::Rigidbody>();
    const bool frozen = body && body->isKinematic();
    // The last speed still comes from before the freeze, because frozen steps return before
    // watchBraking can overwrite it.
    if (frozen && !m_wasFrozen && std::fabs(m_lastSpeedMps * 3.6f) >= movingKmh) {
        report(Incident::DoorsWhileMoving); // the doors open as the bus is frozen at a stop
    }
    m_wasFrozen = frozen;
    if (frozen) {
        return;
    }
    if (v->impactCount() > m_seenImpacts) {
        // Catching up to the full count makes several impacts within one step a single report.
        m_seenImpacts = v->impactCount();
        report(Incident::Collision);
    }
    watchBraking(s);
    watchKerb(s);
}

void RideQuality::onUpdate() {
    // A negative time means that no note is waiting to be hidden. A newer note moves the time on,
    // so the panel stays up for it.
    if (m_noteUntil >= 0.0 && engine().time().time() >= m_noteUntil) {
        m_noteUntil = -1.0;
        if (eng::Label* label = note.get()) {
            if (eng::GameObject* panel = label->gameObject().parent()) {
                panel->setActive(false);
            }
        }
    }
}

void RideQuality::describe(eng::TypeBuilder<RideQuality>& t) {
    t.name("RideQuality").field("vehicle", &RideQuality::vehicle).field("note", &RideQuality::note);
    t.field("noteSeconds", &RideQuality::noteSeconds).field("repeatSeconds", &RideQuality::repeatSeconds);
    t.field("hardBrakingMps2", &RideQuality::hardBrakingMps2);
    t.field("kerbStepMetres", &RideQuality::kerbStepMetres).field("movingKmh", &RideQuality::movingKmh);
    t.op("incidents", &RideQuality::incidents);
}

} // namespace game

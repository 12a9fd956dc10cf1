#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "engine/vehicle/drivable_vehicle.h"

#include <cstdint>
#include <string>

namespace game {

/// The bus's instruments on the HUD: the speedometer (km/h), the gear (D, N or R), the passengers
/// riding against the seats ("3/8"), the indicator arrows blinking with the bus's indicator lamps
/// and the headlight tell-tale. Reads the bus every frame and writes only what changed.
class BusInstruments : public eng::Component {
public:
    /// The player's bus; found by the tag "Player" when empty.
    eng::Ref<eng::DrivableVehicle> vehicle;
    eng::Ref<eng::Label> speedText;
    eng::Ref<eng::Label> gearText;
    eng::Ref<eng::Label> passengersText;
    eng::Ref<eng::UiImage> leftArrow;
    eng::Ref<eng::UiImage> rightArrow;
    eng::Ref<eng::UiImage> headlightLamp;
    eng::Color lampOn{0.3f, 0.95f, 0.35f, 1.0f};
    eng::Color lampOff{1.0f, 1.0f, 1.0f, 0.18f};
    eng::Color headlightOn{0.35f, 0.7f, 1.0f, 1.0f};

    void onLateUpdate() override;

    /// Passengers inside the bus now (seated or on their way to a seat).
    int ridingPassengers() const;
    int seats() const;
    int shownSpeedKmh() const { return m_speed; }
    std::string shownGear() const { return m_gear; }

    static void describe(eng::TypeBuilder<BusInstruments>& t);

private:
    eng::DrivableVehicle* bus();

    /// The last count of riders, valid while the engine's hierarchy and the bus stay the same.
    struct RiderCount {
        const eng::DrivableVehicle* bus = nullptr;
        uint64_t revision = 0;
        int riders = -1;
    };
    mutable RiderCount m_riders;
    int m_speed = -1;
    std::string m_gear;
    std::string m_passengers;
};

} // namespace game

/*
 * Each late update finds the player's bus, reads its speed, gear, riders and lights, and passes
 * them to the HUD's labels and images, which are touched only when their value differs. bus()
 * fills the `vehicle` reference, while the const queries only read it, so seats() and
 * ridingPassengers() answer 0 until a bus has been found. The rider count comes from a walk of the
 * bus's whole subtree and is therefore cached between changes of the hierarchy.
 */
#include "game/level/bus_instruments.h"

#include "engine/core/engine.h"
#include "engine/vehicle/vehicle_lights.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/vehicle_controller.h"

#include <cmath>

namespace game {

namespace {

// Counts the object itself and then all its descendants, at whatever depth passengers are
// parented.
int countPassengers(const eng::GameObject& o) {
    int n = o.getComponent<PassengerArrival>() ? 1 : 0;
    for (eng::Transform* c : o.transform().children()) {
        n += countPassengers(c->gameObject());
    }
    return n;
}

void setText(const eng::Ref<eng::Label>& ref, const std::string& text) {
    if (eng::Label* label = ref.get(); label && label->text != text) {
        label->setText(text);
    }
}

void setColor(const eng::Ref<eng::UiImage>& ref, const eng::Color& color) {
    if (eng::UiImage* image = ref.get(); image && !(image->color == color)) {
        image->setColor(color);
    }
}

} // namespace

eng::DrivableVehicle* BusInstruments::bus() {
    // The search by tag is repeated on each update until the reference resolves, so a bus that
    // appears after the HUD is still picked up.
    if (!vehicle) {
        if (eng::GameObject* player = engine().findWithTag("Player")) {
            vehicle = eng::Ref<eng::DrivableVehicle>(player->getComponent<eng::DrivableVehicle>());
        }
    }
    return vehicle.get();
}

int BusInstruments::ridingPassengers() const {
    const eng::DrivableVehicle* v = vehicle.get();
    if (!v) {
        return 0;
    }
    // Riders are the passengers under the bus: the walk is needed only after the hierarchy changed.
    const uint64_t revision = engine().hierarchyRevision();
    // The count starts at -1, so the first call walks the tree even if the revision is still 0.
    if (m_riders.bus != v || m_riders.revision != revision || m_riders.riders < 0) {
        m_riders = {v, revision, countPassengers(v->gameObject())};
    }
    return m_riders.riders;
}

int BusInstruments::seats() const {
    const eng::DrivableVehicle* v = vehicle.get();
    const VehicleController* c = v ? v->getComponent<VehicleController>() : nullptr;
    return c ? c->seatCount() : 0;
}

void BusInstruments::onLateUpdate() {
    eng::DrivableVehicle* v = bus();
    if (!v) {
        return;
    }
    // Reversing shows a positive speed: -12.6 km/h becomes 13. Since m_speed starts at -1, which
    // no absolute value can equal, a standing bus still gets its first "0" written.
    const int speed = static_cast<int>(std::lround(std::fabs(v->speedKmh())));
    if (speed != m_speed) {
        m_speed = speed;
        setText(speedText, std::to_string(speed));
    }
    m_gear = v->gearLetter();
    setText(gearText, m_gear);
    const std::string passengers = std::to_string(ridingPassengers()) + "/" + std::to_string(seats());
    if (passengers != m_passengers) {
        m_passengers = passengers;
        setText(passengersText, passengers);
    }
    const auto* lights = v->getComponent<eng::VehicleLights>();
    const bool lit = lights && lights->indicatorLit();
    // The sign of indicator() picks the arrow, negative for left and positive for right. `lit` is
    // true only with a lights component, so the short circuit also guards the pointer.
    setColor(leftArrow, lit && lights->indicator() < 0 ? lampOn : lampOff);
    setColor(rightArrow, lit && lights->indicator() > 0 ? lampOn : lampOff);
    setColor(headlightLamp, lights && lights->headlightsOn() ? headlightOn : lampOff);
}

void BusInstruments::describe(eng::TypeBuilder<BusInstruments>& t) {
    t.name("BusInstruments").field("vehicle", &BusInstruments::vehicle);
    t.field("speedText", &BusInstruments::speedText).field("gearText", &BusInstruments::gearText);
    t.field("passengersText", &BusInstruments::passengersText);
    t.field("leftArrow", &BusInstruments::leftArrow).field("rightArrow", &BusInstruments::rightArrow);
    t.field("headlightLamp", &BusInstruments::headlightLamp);
    t.field("lampOn", &BusInstruments::lampOn).field("lampOff", &BusInstruments::lampOff);
    t.field("headlightOn", &BusInstruments::headlightOn);
    t.op("ridingPassengers", &BusInstruments::ridingPassengers).op("seats", &BusInstruments::seats);
    t.op("shownSpeedKmh", &BusInstruments::shownSpeedKmh).op("shownGear", &BusInstruments::shownGear);
}

} // namespace game

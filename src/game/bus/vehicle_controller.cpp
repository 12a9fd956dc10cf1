/*
 * Runs the bus's paint, its doors and the bookkeeping of its seats. The children of the seat path
 * object define how many seats there are, and a parallel list of flags, in the same order, records
 * which are taken. Both ways of taking a seat set the flag and hand back the path of that child,
 * so the order of the children and the flags must stay in step. Doors are moved by swapping the
 * controller on each door's animator.
 */
#include "game/bus/vehicle_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/waypoint_path.h"
#include "engine/render/mesh_renderer.h"
#include "game/state/game_contants.h"

namespace game {

void VehicleController::onStart() {
    applyBodyColor();
    const size_t seats = static_cast<size_t>(seatCount());
    if (ocupiedSeatList.size() < seats) {
        // A seat without a flag would be unreachable by the seat search; treat it as free.
        eng::logWarning(
            "VehicleController on '{}': {} seat flags for {} seat paths; the missing seats count as free",
            gameObject().path(), ocupiedSeatList.size(), seats);
        // Flags already set are kept, so seats marked as taken in the scene stay taken. A list
        // longer than the number of paths is left as it is, and the extra flags are not read by
        // the seat search.
        ocupiedSeatList.resize(seats, false);
    }
}

void VehicleController::applyBodyColor() {
    const int vehicle = GameContants::currentVehicle;
    // The negative test comes first because the cast to size_t would turn -1 into a huge number.
    // An index without a colour leaves body and glass as they are.
    if (vehicle < 0 || static_cast<size_t>(vehicle) >= VehicleBodyColors.size()) {
        eng::logError("VehicleController on '{}': no body colour for bus {} ({} colours); colour unchanged",
                      gameObject().path(), vehicle, VehicleBodyColors.size());
        return;
    }
    const eng::Color color = VehicleBodyColors[static_cast<size_t>(vehicle)].toColor();
    if (eng::MeshRenderer* body = BusBody.get()) {
        body->setColor(color);
    }
    if (eng::MeshRenderer* glass = BusGlass.get()) {
        glass->setColor(color);
    }
}

void VehicleController::OpenDoors() {
    switchDoors(0, 1);
}

void VehicleController::CloseDoors() {
    switchDoors(2, 3);
}

// Gives the doors of the first and second half their controllers by index into
// doorOpenCloseAnimatior. A door without an animator is logged and passed over, so the remaining
// doors still move.
void VehicleController::switchDoors(size_t firstHalfController, size_t secondHalfController) {
    if (doors.empty()) {
        return;
    }
    const size_t half = doors.size() / 2; // with an odd count the middle door joins the second half
    for (size_t i = 0; i < doors.size(); ++i) {
        eng::GameObject* door = doors[i].get();
        eng::Animator* animator = door ? door->getComponent<eng::Animator>() : nullptr;
        if (!animator) {
            eng::logWarning("VehicleController on '{}': door {} has no animator", gameObject().path(), i);
            continue;
        }
        // With three doors half is 1, so door 0 uses the first entry and doors 1 and 2 the second.
        // A single door gives half 0 and uses the second entry.
        const size_t entry = i < half ? firstHalfController : secondHalfController;
        if (entry < doorOpenCloseAnimatior.size()) {
            animator->setController(doorOpenCloseAnimatior[entry].get());
        } else {
            eng::logError("VehicleController on '{}': no door controller {} ({} given)", gameObject().path(),
                          entry, doorOpenCloseAnimatior.size());
        }
        // Enabled after the controller is set, so an animator that was switched off does not start
        // on the previous one. When the entry is missing, the animator keeps the controller it
        // had.
        animator->setEnabled(true);
    }
}

// Without a path object the count is 0, which also keeps the seat methods below from dereferencing
// a null reference.
int VehicleController::seatCount() const {
    eng::GameObject* paths = vehicleEneterencePaths.get();
    return paths ? static_cast<int>(paths->childCount()) : 0;
}

int VehicleController::freeSeatCount() const {
    int free = 0;
    const int seats = seatCount();
    for (int i = 0; i < seats; ++i) {
        // Adds 1 for a free seat and 0 for a taken one. A seat beyond the end of the flags counts
        // as free, just as the padding elsewhere treats it: five seats with the flags taken, free,
        // taken give 3.
        free += static_cast<size_t>(i) >= ocupiedSeatList.size() || !ocupiedSeatList[static_cast<size_t>(i)];
    }
    return free;
}

eng::WaypointPath* VehicleController::getInSideTheVehiclePath() {
    const int seats = seatCount();
    // Repeats the padding from onStart, so indexing the flags below stays in range even when a
    // seat is asked for before onStart has run.
    if (ocupiedSeatList.size() < static_cast<size_t>(seats)) {
        ocupiedSeatList.resize(static_cast<size_t>(seats), false);
    }
    std::vector<int> freeSeats;
    for (int i = 0; i < seats; ++i) {
        if (!ocupiedSeatList[static_cast<size_t>(i)]) {
            freeSeats.push_back(i);
        }
    }
    if (freeSeats.empty()) {
        // Searching on would never end: the passenger has to stay behind.
        eng::logWarning("VehicleController on '{}': no free seat left among {}", gameObject().path(), seats);
        return nullptr;
    }
    // One uniform draw among the free seats: the same choice as drawing seats until a free one
    // comes up, without an unbounded loop.
    const int draw = engine().random().intRange(0, 99999);
    // The draw selects a position in freeSeats, and the value stored there is the seat number.
    // With seats 1, 4 and 6 free, a draw of 50000 leaves remainder 2 and takes seat 6.
    randIndex = freeSeats[static_cast<size_t>(draw) % freeSeats.size()];
    ocupiedSeatList[static_cast<size_t>(randIndex)] = true;
    // The path object cannot be null here, because a null one means zero seats and the method has
    // already returned.
    eng::GameObject* pathObject = vehicleEneterencePaths->child(static_cast<size_t>(randIndex));
    eng::WaypointPath* path = pathObject ? pathObject->getComponent<eng::WaypointPath>() : nullptr;
    if (!path) {
        eng::logError("VehicleController on '{}': seat path {} has no WaypointPath", gameObject().path(),
                      randIndex);
    }
    return path;
}

// Unlike the random search, the caller names the seat, so nothing is drawn and randIndex keeps its
// value.
eng::WaypointPath* VehicleController::takeSeat(int index) {
    const int seats = seatCount();
    if (index < 0 || index >= seats) {
        eng::logError("VehicleController on '{}': no seat {} ({} seats)", gameObject().path(), index, seats);
        return nullptr;
    }
    if (ocupiedSeatList.size() < static_cast<size_t>(seats)) {
        ocupiedSeatList.resize(static_cast<size_t>(seats), false);
    }
    // A seat that is already taken only causes a warning; the caller still gets the path, and two
    // riders then share the seat.
    if (ocupiedSeatList[static_cast<size_t>(index)]) {
        eng::logWarning("VehicleController on '{}': seat {} is given twice", gameObject().path(), index);
    }
    ocupiedSeatList[static_cast<size_t>(index)] = true;
    eng::GameObject* pathObject = vehicleEneterencePaths->child(static_cast<size_t>(index));
    return pathObject->getComponent<eng::WaypointPath>();
}

// Looks only at the children of the root's children, in child order, and stops at the first one
// tagged "Vehicle". A tag on a direct child or deeper down is not found, and the root is returned
// if nothing matches.
eng::GameObject* VehicleController::riderAnchor() const {
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        eng::GameObject* group = gameObject().child(i);
        for (size_t j = 0; j < group->childCount(); ++j) {
            if (group->child(j)->compareTag("Vehicle")) {
                return group->child(j);
            }
        }
    }
    return &gameObject();
}

void VehicleController::describe(eng::TypeBuilder<VehicleController>& t) {
    t.name("VehicleController").field("VehicleBodyColors", &VehicleController::VehicleBodyColors);
    t.field("BusBody", &VehicleController::BusBody).field("BusGlass", &VehicleController::BusGlass);
    t.field("doorOpenCloseAnimatior", &VehicleController::doorOpenCloseAnimatior);
    t.field("doors", &VehicleController::doors);
    t.field("vehicleEneterencePaths", &VehicleController::vehicleEneterencePaths);
    t.field("ocupiedSeatList", &VehicleController::ocupiedSeatList)
        .field("randIndex", &VehicleController::randIndex);
    t.op("OpenDoors", &VehicleController::OpenDoors).op("CloseDoors", &VehicleController::CloseDoors);
    t.op("applyBodyColor", &VehicleController::applyBodyColor);
    t.op("seatCount", &VehicleController::seatCount).op("freeSeatCount", &VehicleController::freeSeatCount);
}

} // namespace game

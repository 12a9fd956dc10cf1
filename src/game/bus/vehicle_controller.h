#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/animation_library.h"
#include "game/state/bus_models.h"

#include <vector>

namespace eng {
class MeshRenderer;
class WaypointPath;
} // namespace eng

namespace game {

/// The player's bus: paints the body in the chosen bus's colour, opens and closes the doors by
/// handing their animators the door controllers, and gives boarding passengers a free seat's path.
class VehicleController final : public eng::Component {
public:
    std::vector<eng::Color32> VehicleBodyColors = busBodyColors();
    eng::Ref<eng::MeshRenderer> BusBody;
    eng::Ref<eng::MeshRenderer> BusGlass;
    /// 0: open, first half of the doors; 1: open, second half; 2: close, first half; 3: close, second.
    std::vector<eng::AnimatorControllerRef> doorOpenCloseAnimatior;
    std::vector<eng::ObjectRef> doors;
    /// Its direct children are the seat paths (door to seat), one per seat.
    eng::ObjectRef vehicleEneterencePaths;
    /// One flag per seat path, in child order; a taken seat stays taken for the whole level.
    std::vector<bool> ocupiedSeatList;
    int randIndex = 0;

    void onStart() override;

    /// Paints body and glass in VehicleBodyColors[GameContants::currentVehicle].
    void applyBodyColor();
    void OpenDoors();
    void CloseDoors();
    /// Takes a random free seat and returns its path from the door; null (logged) when every seat is
    /// taken, so the caller can leave that passenger where it is.
    eng::WaypointPath* getInSideTheVehiclePath();
    /// Takes seat `index` for a passenger who rides from the level's start and returns its path; null
    /// (logged) when there is no such seat.
    eng::WaypointPath* takeSeat(int index);
    /// The object riders are parented to: the first "Vehicle" collider object two levels below the
    /// root (the bus itself when there is none).
    eng::GameObject* riderAnchor() const;
    /// Number of seat paths under vehicleEneterencePaths.
    int seatCount() const;
    int freeSeatCount() const;

    static void describe(eng::TypeBuilder<VehicleController>& t);

private:
    void switchDoors(size_t firstHalfController, size_t secondHalfController);
};

} // namespace game

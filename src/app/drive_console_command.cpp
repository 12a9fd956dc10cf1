/*
 * Registers the console's drive command, which checks its arguments and passes them to the bus as
 * scripted input. An empty answer means success; any other text tells what was wrong, and the bus
 * is then left as it was.
 */
#include "app/drive_console_command.h"

#include "app/automation_console.h"
#include "engine/core/engine.h"
#include "engine/vehicle/drivable_vehicle.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace app {

namespace {

constexpr const char* kUsage = "usage: drive THROTTLE STEER [BRAKE] | drive release";

// The whole text must be a number: "0.5x" stops before the end and fails, as does an empty text.
// "nan" parses but is refused by isfinite.
bool parseIn(const std::string& text, float min, float max, float& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out) && out >= min && out <= max;
}

// Falls back to any vehicle in the scene when no object is tagged, or the tagged one has no
// DrivableVehicle.
eng::DrivableVehicle* playerBus(eng::Engine& engine) {
    if (eng::GameObject* player = engine.findWithTag("Player")) {
        if (auto* vehicle = player->getComponent<eng::DrivableVehicle>()) {
            return vehicle;
        }
    }
    return engine.findObjectOfType<eng::DrivableVehicle>();
}

} // namespace

void addDriveConsoleCommand(AutomationConsole& console, eng::Engine& engine) {
    console.addCommand("drive", [&engine](const std::vector<std::string>& args) -> std::string {
        // Looked up at each command, not once at registration, since the scene may have changed in
        // between.
        eng::DrivableVehicle* vehicle = playerBus(engine);
        if (args.size() == 1 && args[0] == "release") {
            if (vehicle) {
                vehicle->clearScriptedInput();
            }
            return "";
        }
        if (args.size() < 2 || args.size() > 3) {
            return kUsage;
        }
        // "drive 0.5 -1" has no third argument, so brake stays 0.
        float throttle = 0, steer = 0, brake = 0;
        if (!parseIn(args[0], 0, 1, throttle)) {
            return "THROTTLE must be a number from 0 to 1, not '" + args[0] + "'";
        }
        if (!parseIn(args[1], -1, 1, steer)) {
            return "STEER must be a number from -1 to 1, not '" + args[1] + "'";
        }
        if (args.size() == 3 && !parseIn(args[2], 0, 1, brake)) {
            return "BRAKE must be a number from 0 to 1, not '" + args[2] + "'";
        }
        if (!vehicle) {
            return "no bus to drive in this scene";
        }
        vehicle->setScriptedInput(throttle, steer, brake);
        return "";
    });
}

} // namespace app

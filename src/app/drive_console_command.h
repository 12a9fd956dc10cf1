#pragma once

namespace eng {
class Engine;
}

namespace app {

class AutomationConsole;

/// Adds `drive THROTTLE STEER [BRAKE]`: holds that input on the player's bus (the DrivableVehicle on
/// the object tagged "Player") until the next drive command; `drive release` gives the bus back to
/// the player's own controls. Throttle 0..1, steer -1..1 (right positive), brake 0..1; the bus's
/// gearbox backs up when the brake is held at a stand.
void addDriveConsoleCommand(AutomationConsole& console, eng::Engine& engine);

} // namespace app

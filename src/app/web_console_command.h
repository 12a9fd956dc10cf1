#pragma once

namespace eng {
class Engine;
}

namespace app {

class AutomationConsole;

/// Adds `web-wait [SECONDS]`: frames go on while web requests (the server time) are in flight, for at
/// most SECONDS (default 15) of wall-clock time, so that a script reads their outcome next; it fails
/// when requests are still pending then.
void addWebConsoleCommand(AutomationConsole& console, eng::Engine& engine);

} // namespace app

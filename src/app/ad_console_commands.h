#pragma once

namespace eng {
class Engine;
}

namespace app {

class AutomationConsole;

/// Prints every sandbox ad event as {"type":"event","event":"ad","network":...,"kind":...,
/// "what":...,"detail":...} and adds the `ad` command: `ad close` (closes the full-screen ad),
/// `ad skip` (skips a running video), `ad finish` (lets a running video reach its end) and
/// `ad state` (prints what is on screen). `close`, `skip` and `finish` fail when nothing fits.
void addAdConsoleCommands(AutomationConsole& console, eng::Engine& engine);

} // namespace app

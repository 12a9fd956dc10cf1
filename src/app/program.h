#pragma once

namespace eng {
class Registry;
}

namespace app {

/// The engine's and the game's component types, registered once for the process.
eng::Registry& programRegistry();

/// Runs busgame with its command line; returns the process exit code.
int runProgram(int argc, char** argv);

} // namespace app

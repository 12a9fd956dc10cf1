#pragma once

namespace app {

/// Runs busgame with its command line; returns the process exit code.
int runProgram(int argc, char** argv);

} // namespace app

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace app {

/// Latest game time a --screenshot may be taken at (a day).
constexpr double kMaxScreenshotAtSeconds = 86400.0;

/// Longest soak run, in minutes (a week).
constexpr double kMaxSoakMinutes = 7 * 24 * 60;

/// The command line of busgame.
struct Options {
    bool headless = false;
    std::string script;
    std::string dataDir;
    uint64_t seed = 1;
    double fps = 60.0;
    std::string screenshot;
    double screenshotAt = 0;
    std::string configFile;
    std::string assetsDir;
    std::optional<int> autoplayLevel;
    int autoplayBus = 0;
    /// The autopilot's level is played without the town's pedestrians and vehicles.
    bool noTraffic = false;
    /// Minutes of a soak run (0: none).
    double soakMinutes = 0;
    bool validateOnly = false;
    /// Print frame-time percentiles and the peak memory at the end of the run.
    bool stats = false;
    /// No web requests leave the program (the null web transport).
    bool offline = false;
    /// With validateOnly: where to record that the files passed (the build's own check).
    std::string validationStamp;
    /// A scene of the table to open once the start-up scene has set up what it keeps (empty: none).
    std::string scene;
};

/// Parses the command line. Returns nullopt when the program should exit with *exitCode (help,
/// or a bad option, already reported).
std::optional<Options> parseOptions(int argc, char** argv, int* exitCode);

/// The data folder: --data-dir, else $XDG_DATA_HOME/busgame, else ~/.local/share/busgame.
std::string resolveDataDir(const std::string& option);

} // namespace app

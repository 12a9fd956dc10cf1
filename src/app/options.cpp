/*
 * Turns the command line into an Options value with CLI11 and works out the data folder. Each
 * option is bound to a field of Options, so the defaults declared there hold for options that are
 * not given. Numbers pass through validators before they are stored, and two of these are written
 * here because the library's own checks accept too much.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace app {

namespace {
/// A finite number from lo to hi. CLI11's own range check lets "nan" through (every comparison
/// with NaN is false) and "inf" into open ranges.
CLI::Validator finiteIn(double lo, double hi) {
    const std::string range = fmt::format("from {} to {}", lo, hi);
    // The lambda keeps its own copies of the bounds and the range text, as CLI11 calls it during
    // parsing, after this function has returned.
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // "60fps" is refused because strtod stops at the "f". An empty text needs its own
            // test, since there the end is reached at once.
            if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
                return "Value " + text + " is not a number " + range;
            }
            // An empty string tells CLI11 that the value is accepted.
            return {};
        },
        "NUMBER " + range);
}
/// A whole number from 0 to 2^64 - 1, written without a sign: CLI11 alone reads "-1" as the largest
/// number and a number past the largest as the largest.
CLI::Validator unsignedWhole() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            uint64_t v = 0;
            const char* end = text.data() + text.size();
            // from_chars takes no minus sign for an unsigned type, so "-1" fails at its first
            // character. 18446744073709551616 is one too large and gives an out-of-range error,
            // and "12x" leaves ptr before the end.
            auto [ptr, ec] = std::from_chars(text.data(), end, v);
            if (text.empty() || ec != std::errc() || ptr != end) {
                return "Value " + text + " is not a whole number from 0 to 18446744073709551615";
            }
            return {};
        },
        "UINT64");
}
} // namespace

std::optional<Options> parseOptions(int argc, char** argv, int* exitCode) {
    Options o;
    CLI::App cli{"busgame - drive a city bus through the town, stop at bus stops, pick up passengers"};
    cli.add_flag("--headless", o.headless,
                 "Run without a window (also the fallback when there is no display)");
    cli.add_option("--script", o.script, "Run an automation script (see docs/automation.md)");
    cli.add_option("--data-dir", o.dataDir, "Folder of the saved progress and the log file");
    cli.add_option("--seed", o.seed, "Seed of the random source")->check(unsignedWhole());
    cli.add_option("--fps", o.fps, "Frame rate of a headless run")->check(finiteIn(1.0, 1000.0));
    cli.add_option("--screenshot", o.screenshot, "Write a PNG of the window at --at seconds, then exit");
    cli.add_option("--at", o.screenshotAt, "Game time of the screenshot in seconds")
        ->check(finiteIn(0.0, kMaxScreenshotAtSeconds));
    cli.add_option("--config", o.configFile, "Edition settings (JSON)");
    cli.add_option("--assets", o.assetsDir, "Folder of the game's data files");
    // The field is an optional, so level 0 can be told from no --autoplay at all.
    cli.add_option("--autoplay", o.autoplayLevel, "Let the autopilot drive this level (0-9)")
        ->check(CLI::Range(0, 9));
    cli.add_option("--bus", o.autoplayBus, "Bus for --autoplay (0-3)")->check(CLI::Range(0, 3));
    cli.add_flag("--no-traffic", o.noTraffic,
                 "With --autoplay: switch the pedestrians and traffic vehicles of the level off");
    cli.add_option("--soak", o.soakMinutes,
                   "Play every level in turn with the autopilot and random extra inputs for this many "
                   "minutes of real time (see scripts/soak)")
        ->check(finiteIn(0.0, kMaxSoakMinutes));
    cli.add_flag("--validate", o.validateOnly, "Check every scene and template file, then exit");
    cli.add_flag("--stats", o.stats,
                 "At the end, print frame-time percentiles (simulation, render submit, present) and the "
                 "peak memory");
    cli.add_flag("--offline", o.offline, "Send no web requests (the server time stays unknown)");
    // The build records its own check of the files, so that starts on them need not repeat it.
    cli.add_option("--validation-stamp", o.validationStamp)->group("");
    cli.add_option("--scene", o.scene,
                   "Open this scene of the scene table (by name) right after the start-up scene");
    // CLI11 also throws for --help. exit() prints the help or the error and returns the matching
    // code, 0 for help; *exitCode is written only on this path.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        *exitCode = cli.exit(e);
        return std::nullopt;
    }
    return o;
}

// The first source that is set wins, and an empty environment variable counts as unset. A given
// option is used as it stands, without "busgame" added, while XDG_DATA_HOME=/data gives
// /data/busgame. Only the path is built here; no folder is created.
std::string resolveDataDir(const std::string& option) {
    namespace fs = std::filesystem;
    if (!option.empty()) {
        return option;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return (fs::path(xdg) / "busgame").string();
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return (fs::path(home) / ".local" / "share" / "busgame").string();
    }
    // With neither variable set, the folder is relative to the current directory.
    return "busgame-data";
}

} // namespace app

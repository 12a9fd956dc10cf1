#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>

namespace app {

std::optional<Options> parseOptions(int argc, char** argv, int* exitCode) {
    Options o;
    CLI::App cli{"busgame - drive a city bus through the town, stop at bus stops, pick up passengers"};
    cli.add_flag("--headless", o.headless,
                 "Run without a window (also the fallback when there is no display)");
    cli.add_option("--script", o.script, "Run an automation script (see docs/automation.md)");
    cli.add_option("--data-dir", o.dataDir, "Folder of the saved progress and the log file");
    CLI::Option* seed = cli.add_option("--seed", o.seed, "Seed of the random source");
    cli.add_option("--fps", o.fps, "Frame rate of a headless run")->check(CLI::Range(1.0, 1000.0));
    cli.add_option("--screenshot", o.screenshot, "Write a PNG of the window at --at seconds, then exit");
    cli.add_option("--at", o.screenshotAt, "Game time of the screenshot in seconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--config", o.configFile, "Edition settings (JSON)");
    cli.add_option("--assets", o.assetsDir, "Folder of the game's data files");
    cli.add_option("--autoplay", o.autoplayLevel, "Let the autopilot drive this level (0-9)")
        ->check(CLI::Range(0, 9));
    cli.add_option("--bus", o.autoplayBus, "Bus for --autoplay (0-3)")->check(CLI::Range(0, 3));
    cli.add_flag("--no-traffic", o.noTraffic,
                 "With --autoplay: switch the pedestrians and traffic vehicles of the level off");
    cli.add_flag("--validate", o.validateOnly, "Check every scene and template file, then exit");
    cli.add_flag("--stats", o.stats,
                 "At the end, print frame-time percentiles (simulation, render submit, present) and the "
                 "peak memory");
    cli.add_flag("--offline", o.offline, "Send no web requests (the server time stays unknown)");
    // The build records its own check of the files, so that starts on them need not repeat it.
    cli.add_option("--validation-stamp", o.validationStamp)->group("");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        *exitCode = cli.exit(e);
        return std::nullopt;
    }
    o.seedGiven = seed->count() > 0;
    return o;
}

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
    return "busgame-data";
}

} // namespace app

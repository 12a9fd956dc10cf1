// The automation console's command line (--script): every line of the input is run as a command of a
// script, against the main menu scene of the game with in-memory preferences. Commands either work or
// answer with an error text; none may crash, hang or trip a sanitizer.
#include "fuzz_game.h"

#include "app/ad_console_commands.h"
#include "app/automation_console.h"
#include "app/drive_console_command.h"
#include "app/web_console_command.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

constexpr int kMaxLines = 64;

struct Game {
    eng::MemoryPreferences prefs;
    fuzz::GameWorld world{prefs};
    eng::Engine& engine = world.engine;

    Game() {
        if (!world.buildTableRead || !world.scenes->loadSceneNow("MainMenu")) {
            std::fprintf(stderr, "console fuzz: the main menu does not load\n");
            std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    // The console answers on standard output; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    app::AutomationConsole console(game.engine, 60.0, true);
    app::addDriveConsoleCommand(console, game.engine);
    app::addAdConsoleCommands(console, game.engine);
    app::addWebConsoleCommand(console, game.engine);
    std::istringstream lines{std::string(fuzz::text(data, size))};
    std::string line;
    for (int n = 0; n < kMaxLines && std::getline(lines, line); ++n) {
        console.execute(line);
    }
    return 0;
}

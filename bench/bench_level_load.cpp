// Loading times, headless on one core: start-up to the main menu (the program itself, a fresh
// process) and a level load from the main menu to the first frame of the playable level (the
// loading screen, the gameplay scene with the town, its physics and navmeshes, the level's content).
// Goals: start-up under 100 ms, level load under 50 ms of CPU.
#include "app/platform_setup.h"
#include "bench_support.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/navigation_system.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/state/game_contants.h"
#include "game/state/scene_names.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;

/// The program's headless set-up, in process: its systems, the stored navmeshes, the scene table
/// (its files checked at build time, so not here) and the main menu open.
struct HeadlessGame {
    HeadlessGame() {
        eng::Log::setConsoleEnabled(false);
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(bench::gameRegistry(), 7);
        engine->setPrefs(&prefs);
        platform = std::make_unique<app::PlatformSetup>(*engine, app::RunMode::Headless);
        platform->navigation().setMeshCache(&navMeshes);
        scenes = std::make_unique<eng::SceneManager>(*engine);
        eng::LoadError error;
        // No validateAll: it would read every template, the town's too, before the load.
        ok = scenes->loadBuildTable(&error) && scenes->loadSceneNow("MainMenu");
        engine->runFrame(kFrame);
    }
    ~HeadlessGame() {
        engine->unloadSceneObjects();
        scenes.reset();
        platform.reset();
        engine.reset();
        game::GameContants::resetToProcessStart();
        eng::Log::setConsoleEnabled(true);
    }

    eng::MemoryPreferences prefs;
    const eng::NavMeshCache navMeshes{{std::string(BUSGAME_GENERATED_DIR) + "/navmesh"}, ""};
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<app::PlatformSetup> platform;
    std::unique_ptr<eng::SceneManager> scenes;
    bool ok = false;
};

/// From the bus panel's choice (the loading screen opens and loads the gameplay scene in the
/// background) to the end of the level's first frame, in a game that has only shown its main menu
/// so far, as in a run of the program: its first level load reads the town's files.
void BM_LevelLoadFromMainMenu(benchmark::State& state) {
    bench::Samples cpu, activation;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<HeadlessGame>();
        if (!game->ok) {
            state.SkipWithError("the game's scenes did not load");
            return;
        }
        game::GameContants::currentLevel = static_cast<int>(state.range(0));
        state.ResumeTiming();
        const double start = bench::processCpuSeconds();
        game::GameContants::currentScene = game::SceneNames::kGameplayIndex;
        game->scenes->loadScene(game::SceneNames::kLoadingIndex);
        int frames = 0;
        double before = 0;
        while (game->scenes->current().name != "Gameplay" && frames < 600) {
            before = bench::processCpuSeconds();
            game->engine->runFrame(kFrame);
            ++frames;
        }
        game->engine->runFrame(kFrame);
        const double end = bench::processCpuSeconds();
        if (game->scenes->current().name != "Gameplay" ||
            !game->platform->navigation().hasNavMesh(eng::NavArea::Road)) {
            state.SkipWithError("the level did not load");
            return;
        }
        state.SetIterationTime(end - start);
        cpu.add(end - start);
        activation.add(end - before);
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    cpu.report(state, "cpu_ms", 1e3);
    activation.report(state, "activation_ms", 1e3);
}
BENCHMARK(BM_LevelLoadFromMainMenu)
    ->Arg(0)
    ->Arg(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

/// A fresh program process, pinned to this core, from its start until its main menu is loaded:
/// wall time until the menu's scene event, and the CPU time of the whole run (which quits there).
void BM_StartUpToMainMenu(benchmark::State& state) {
    const int cpu = std::max(0, sched_getcpu());
    const std::string tag = std::to_string(::getpid());
    const fs::path script = fs::temp_directory_path() / ("busgame-bench-startup-" + tag + ".txt");
    const fs::path data = fs::temp_directory_path() / ("busgame-bench-startup-" + tag);
    // The start-up scene opens the menu after 1.2 s of game time; headless frames cost next to nothing.
    std::ofstream(script) << "wait 1.25\nquit\n";
    bench::Samples wall, cpuTime;
    for (auto _ : state) {
        fs::remove_all(data);
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            bench::pinToCpu(cpu);
            dup2(out[1], STDOUT_FILENO);
            const int nullFd = open("/dev/null", O_WRONLY);
            dup2(nullFd, STDERR_FILENO);
            close(out[0]);
            execl(BUSGAME_BINARY, BUSGAME_BINARY, "--headless", "--data-dir", data.c_str(), "--script",
                  script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        double menuAt = -1;
        char line[4096];
        while (lines && std::fgets(line, sizeof line, lines)) {
            if (menuAt < 0 && std::string(line).find("\"name\":\"MainMenu\"") != std::string::npos) {
                menuAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        if (lines) {
            std::fclose(lines);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (menuAt < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not reach its main menu");
            break;
        }
        state.SetIterationTime(menuAt);
        wall.add(menuAt);
        cpuTime.add(bench::seconds(usage.ru_utime) + bench::seconds(usage.ru_stime));
    }
    fs::remove(script);
    fs::remove_all(data);
    wall.report(state, "wall_ms", 1e3);
    cpuTime.report(state, "run_cpu_ms", 1e3);
}
BENCHMARK(BM_StartUpToMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

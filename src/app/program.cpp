/*
 * Takes the process from parsed options to an exit code. A Program brings up the engine,
 * preferences, platform and scenes in setUp, then runLoop drives the frames, and tearDown takes
 * the parts down again even when setUp gave up halfway. Parts are linked by raw pointers and
 * references, so the order of creation and release matters. A console script, an autopilot or a
 * soak runner may act on the game, each getting its turn just before a frame. Failures travel as a
 * false return with the process code in m_exitCode.
 */
#include "app/program.h"

#include "app/ad_console_commands.h"
#include "app/automation_console.h"
#include "app/autopilot.h"
#include "app/drive_console_command.h"
#include "app/frame_stats.h"
#include "app/json_output.h"
#include "app/options.h"
#include "app/platform_setup.h"
#include "app/soak_runner.h"
#include "app/validation_stamp.h"
#include "app/web_console_command.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/audio/audio_device.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/input/input_system.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/navigation_system.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/game_types.h"
#include "game/state/saved_value_rules.h"
#include "game/state/scene_names.h"

#if BUSGAME_HAS_ENGINE_SQLITE
#include "engine/platform/sqlite/sqlite_preferences.h"
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace app {

namespace {

// Written by the signal handler and read by the loop condition, so a frame under way is finished
// before the run ends.
std::atomic<bool> g_stopRequested{false};

// A signal handler may do very little, so this one only raises the flag; logging, the final save
// and the release of the parts happen in the normal flow after the loop.
void onSignal(int) {
    g_stopRequested = true;
}

/// Largest edition settings file read (the shipped one is about a kilobyte).
constexpr size_t kMaxConfigBytes = 1u << 20;

// An empty `file` means the asset config/edition.json, and its absence is not reported. Text that
// cannot be read or is not a JSON object is logged. Each of these cases yields an empty object, so
// the caller can hand the result to the engine unchecked.
eng::Json loadConfig(const std::string& file) {
    eng::Json config = eng::Json::object();
    std::string path = file;
    if (path.empty()) {
        auto found = eng::Assets::find("config/edition.json");
        if (!found) {
            return config;
        }
        path = *found;
    }
    std::string error;
    auto text = eng::Assets::readText(path, &error, kMaxConfigBytes);
    if (!text) {
        eng::logError("Edition settings '{}' cannot be read ({}); using defaults", path, error);
        return config;
    }
    // With exceptions switched off, malformed text comes back as a discarded value. Valid JSON of
    // another kind, such as `[1]`, parses but is refused by the object test.
    eng::Json parsed = eng::Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        eng::logError("Edition settings '{}' are not a JSON object; using defaults", path);
        return config;
    }
    return parsed;
}

std::unique_ptr<eng::Preferences> openPreferences(const std::string& dataDir) {
#if BUSGAME_HAS_ENGINE_SQLITE
    return eng::SqlitePreferences::open((std::filesystem::path(dataDir) / "prefs.db").string());
#else
    (void)dataDir;
    eng::logWarning("No preferences store in this build: progress is kept in memory only");
    return std::make_unique<eng::MemoryPreferences>();
#endif
}

/// The pieces of a running game, built in order and torn down in reverse.
class Program {
public:
    explicit Program(Options options) : m_options(std::move(options)) {}

    int run();

private:
    // False means that no frame is to run. m_exitCode then tells an error from a normal end: it
    // stays 0 after a passed validate-only run or when start-up itself asked to quit.
    bool setUp();
    /// Checks every scene and template file, unless these very files passed before.
    bool checkSceneFiles();
    void addConsoleCommands(AutomationConsole& console);
    RunMode chooseMode() const;
    int runLoop();
    /// One frame, timed by its parts with --stats.
    void runFrame(double dt);
    void printStats() const;
    bool screenshotDue();
    void tearDown();

    Options m_options;
    std::string m_dataDir;
    std::unique_ptr<eng::Engine> m_engine;
    // The engine keeps a raw pointer to this store. tearDown saves it but does not release it, so
    // it lives until the Program object goes, after the engine.
    std::unique_ptr<eng::Preferences> m_prefs;
    std::unique_ptr<eng::SceneManager> m_scenes;
    std::unique_ptr<PlatformSetup> m_platform;
    std::shared_ptr<eng::AdSandbox> m_ads;
    // Lent to the platform's navigation by raw pointer, so it must outlive m_platform.
    std::unique_ptr<eng::NavMeshCache> m_navMeshes;
    std::unique_ptr<AutomationConsole> m_console;
    std::unique_ptr<Autopilot> m_autopilot;
    FrameStats m_frameStats;
    std::unique_ptr<SoakRunner> m_soak;
    // Zero means that no log listener was added, and tearDown then removes none.
    int m_logListener = 0;
    // Codes set here: 2 for component types or scene data, 3 for the automation script, 4 for a
    // screenshot, 7 for an unknown scene, 8 for a missing display module. An exception out of the
    // loop gives 5, set in run() instead.
    int m_exitCode = 0;
};

bool Program::setUp() {
    m_dataDir = resolveDataDir(m_options.dataDir);
    std::error_code ec;
    // The error_code overload keeps a failure from throwing. A log file that cannot be opened is
    // only a warning, and the run goes on.
    std::filesystem::create_directories(m_dataDir, ec);
    std::string logPath = (std::filesystem::path(m_dataDir) / "busgame.log").string();
    if (!eng::Log::openFile(logPath)) {
        eng::logWarning("Cannot write the log file {}", logPath);
    }
    // For a scripted run, log lines are also printed as JSON events among the others. Adding the
    // listener this early lets the messages of the remaining set-up steps through as well.
    if (!m_options.script.empty()) {
        m_logListener = eng::Log::addListener([](eng::LogLevel level, std::string_view text) {
            printJsonLine(
                {{"type", "event"}, {"event", "log"}, {"level", eng::logLevelName(level)}, {"text", text}});
        });
    }
    // Must come before loadConfig, which looks up the edition settings through Assets.
    eng::Assets::setDirectories(m_options.assetsDir.empty() ? BUSGAME_ASSETS_DIR : m_options.assetsDir,
                                BUSGAME_GENERATED_DIR);
    eng::logInfo("busgame starting; data in {}", m_dataDir);

    // The first call builds the registry, so a registration error surfaces here. No engine exists
    // at that point, which is one reason why tearDown tests its pointers.
    eng::Registry* registry = nullptr;
    try {
        registry = &programRegistry();
    } catch (const eng::RegistryError& e) {
        eng::logError("The component types cannot be registered: {}", e.what());
        m_exitCode = 2;
        return false;
    }
    m_engine = std::make_unique<eng::Engine>(*registry, m_options.seed);
    m_engine->setConfig(loadConfig(m_options.configFile));
    m_prefs = openPreferences(m_dataDir);
    // The saved values are conformed before the engine is given the store, so what is built after
    // this finds them already in order.
    game::conformSavedValues(*m_prefs);
    m_engine->setPrefs(m_prefs.get());
    // The mode asked for may not be the mode obtained, since a window can fall back to headless.
    // Later steps therefore ask m_platform->mode() and do not call chooseMode() again.
    m_platform = std::make_unique<PlatformSetup>(*m_engine, chooseMode(), m_options.offline);
    if (m_platform->displayMissing()) {
        // The setup is empty in this case and its accessors would dereference null pointers, so it
        // is dropped before anything can use it.
        m_platform.reset();
        m_exitCode = 8;
        return false;
    }
    // Navmeshes baked when the program was built come first; other bakes are kept beside the saves.
    m_navMeshes = std::make_unique<eng::NavMeshCache>(
        std::vector<std::string>{(std::filesystem::path(BUSGAME_GENERATED_DIR) / "navmesh").string()},
        (std::filesystem::path(m_dataDir) / "navmesh").string());
    m_platform->navigation().setMeshCache(m_navMeshes.get());
    if (auto overlay = m_platform->developerOverlay()) {
        m_platform->render().setImGuiCallback(std::move(overlay));
    }
    eng::AppServices& services = m_platform->appServices();
    services.setPlatformFlags(m_engine->configBool("platform/android", false), false);
    m_engine->setApp(&services);
    // A window runs on the wall clock, where frames never wait for other threads; headless and
    // offscreen runs use a fixed step and repeat exactly.
    m_engine->time().setRealTime(m_platform->mode() == RunMode::Windowed);
    m_engine->setPresented(m_platform->mode() != RunMode::Headless); // headless: nothing is ever drawn
    m_ads = eng::AdSandbox::install(*m_engine, eng::AdSandbox::configuredSettings(*m_engine));
    m_engine->setAndroidBridge(&m_platform->androidBridge());
    m_scenes = std::make_unique<eng::SceneManager>(*m_engine);
    m_engine->freezeSystems(); // every platform part is in place: the frame's table is fixed now
    // Added before the first scene is loaded, so the start-up scene is announced too.
    m_scenes->addLoadedListener([](const eng::SceneEntry& e) {
        eng::logInfo("Scene {} loaded", e.name);
        printJsonLine({{"type", "event"}, {"event", "scene"}, {"name", e.name}, {"index", e.index}});
    });

    if (!checkSceneFiles()) {
        m_exitCode = 2;
        return false;
    }
    // Returning false with m_exitCode still 0 makes run() skip the loop and report success.
    if (m_options.validateOnly) {
        eng::logInfo("Every scene and template file is valid");
        return false;
    }
    // Relies on checkSceneFiles having loaded the table of scenes. The error lists the known names
    // separated by commas, as in "A, B, C".
    if (!m_options.scene.empty() && !m_scenes->hasScene(m_options.scene)) {
        std::string known;
        for (const eng::SceneEntry& e : m_scenes->entries()) {
            known += (known.empty() ? "" : ", ") + e.name;
        }
        eng::logError("--scene {}: there is no such scene (the scenes are {})", m_options.scene, known);
        m_exitCode = 7;
        return false;
    }
    // The commands reach into m_platform when they run, so the console is made after the platform
    // and released before it.
    if (!m_options.script.empty()) {
        m_console = std::make_unique<AutomationConsole>(*m_engine, m_options.fps,
                                                        m_platform->mode() == RunMode::Headless);
        addConsoleCommands(*m_console);
        m_platform->audioDevice().setPlayListener([](eng::VoiceId, const eng::VoiceState& v) {
            printJsonLine({{"type", "event"},
                           {"event", "sound"},
                           {"clip", v.clip ? v.clip->name() : ""},
                           {"volume", v.volume},
                           {"loop", v.loop}});
        });
        if (!m_console->load(m_options.script)) {
            m_exitCode = 3;
            return false;
        }
    }
    // Autoplay wins over a soak when both are asked for, so at most one of the two plays the game;
    // a console script can run beside either.
    if (m_options.autoplayLevel) {
        m_autopilot = std::make_unique<Autopilot>(*m_engine, m_platform->ui(), *m_options.autoplayLevel,
                                                  m_options.autoplayBus);
        m_autopilot->setTraffic(!m_options.noTraffic);
    } else if (m_options.soakMinutes > 0) {
        m_soak = std::make_unique<SoakRunner>(*m_engine, m_platform->ui(), m_platform->input().input(),
                                              m_options.soakMinutes, m_options.seed);
    }
    if (!m_scenes->loadSceneNow(game::SceneNames::kStartUpIndex)) {
        m_exitCode = 2;
        return false;
    }
    if (!m_options.scene.empty()) {
        // The start-up scene creates what every scene keeps (sound, immersive mode, ...); the asked
        // scene replaces it at the end of the first frame, before its own forwarder fires.
        m_scenes->loadScene(m_options.scene);
    }
    // Loading the start-up scene may already have asked to quit; the loop is then not entered.
    return !m_engine->quitRequested();
}

bool Program::checkSceneFiles() {
    eng::LoadError error;
    // Runs even when the full check can be skipped, because the stamp only replaces validateAll.
    if (!m_scenes->loadBuildTable(&error)) {
        eng::logError("Broken scene data: {}", error.text());
        return false;
    }
    const ValidationStamp stamp(eng::Assets::assetsDir(), eng::Assets::generatedDir());
    const std::string built = (std::filesystem::path(BUSGAME_GENERATED_DIR) / "validated").string();
    const std::string saved = (std::filesystem::path(m_dataDir) / "validated").string();
    // A stamp in either place is enough: one beside the generated files, one in the data
    // directory. A validate-only run ignores both and does the full check.
    if (!m_options.validateOnly && stamp.recordedIn({built, saved})) {
        eng::logInfo("The scene and template files passed their check before; not checked again");
        return true;
    }
    if (!m_scenes->validateAll(&error)) {
        eng::logError("Broken scene data: {}", error.text());
        return false;
    }
    // The path from the options is used only in a validate-only run that names one. An ordinary
    // first run records in the data directory, where the next start finds it and skips the check.
    stamp.record(m_options.validateOnly && !m_options.validationStamp.empty() ? m_options.validationStamp
                                                                              : saved);
    return true;
}

// A handler returns an empty string on success and otherwise a message saying what went wrong. The
// handlers capture `this`, so the console must not outlive the Program's parts.
void Program::addConsoleCommands(AutomationConsole& console) {
    addDriveConsoleCommand(console, *m_engine);
    addAdConsoleCommands(console, *m_engine);
    addWebConsoleCommand(console, *m_engine);
    console.addCommand("press", [this](const std::vector<std::string>& args) -> std::string {
        if (args.size() != 1) {
            return "usage: press OBJECT/PATH";
        }
        eng::GameObject* o = m_engine->findByPath(args[0]);
        if (!o) {
            return "no object at path '" + args[0] + "'";
        }
        return m_platform->ui().click(*o);
    });
    console.addCommand("key", [this](const std::vector<std::string>& args) -> std::string {
        if (args.size() != 1) {
            return "usage: key NAME";
        }
        if (!m_platform->input().input().tapKey(args[0])) {
            return "unknown key '" + args[0] + "'";
        }
        return "";
    });
    console.addCommand("screenshot", [this](const std::vector<std::string>& args) -> std::string {
        if (args.size() != 1) {
            return "usage: screenshot FILE.png";
        }
        // The picture of the last frame drawn; a run without a renderer has none to give.
        if (!m_platform->render().screenshot(args[0])) {
            return "the screenshot '" + args[0] + "' could not be written";
        }
        return "";
    });
    for (bool down : {true, false}) {
        const std::string name = down ? "hold" : "release";
        // `name` and `down` are captured by value because both end with the loop pass, while the
        // handler is called much later.
        console.addCommand(name, [this, name, down](const std::vector<std::string>& args) -> std::string {
            if (args.size() != 1) {
                return "usage: " + name + " KEY";
            }
            eng::Input& input = m_platform->input().input();
            if (!(down ? input.pressKey(args[0]) : input.releaseKey(args[0]))) {
                return "unknown key '" + args[0] + "'";
            }
            return "";
        });
    }
}

// The order of the tests decides. A screenshot without a display goes offscreen even when headless
// was asked for; with a display, the headless option wins. Call this once, before the platform is
// built: the offscreen case sets SDL_VIDEODRIVER, which a second call would take for a display and
// answer Windowed.
RunMode Program::chooseMode() const {
    // A variable that is set but empty counts as absent, so `DISPLAY=` means no display.
    auto present = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // A video driver chosen by the user counts as a display, so the offscreen case below does not
    // overwrite it.
    bool display = present("DISPLAY") || present("WAYLAND_DISPLAY") || present("SDL_VIDEODRIVER");
    if (!m_options.screenshot.empty() && !display) {
        // A screenshot needs a real renderer but no display: SDL's offscreen driver gives one.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        return RunMode::Offscreen;
    }
    if (m_options.headless) {
        return RunMode::Headless;
    }
    if (!display) {
        eng::logInfo("No display: running headless");
        return RunMode::Headless;
    }
    return RunMode::Windowed;
}

bool Program::screenshotDue() {
    // The margin absorbs rounding in the frame time. With screenshotAt 1.0, a time of 0.9999999999
    // already counts as reached, where a bare comparison would wait one more frame.
    if (m_options.screenshot.empty() || m_engine->time().time() + 1e-9 < m_options.screenshotAt) {
        return false;
    }
    if (!m_platform->render().screenshot(m_options.screenshot)) {
        eng::logError("The screenshot {} could not be written", m_options.screenshot);
        m_exitCode = 4;
    } else {
        eng::logInfo("Screenshot written to {}", m_options.screenshot);
    }
    // True even when writing failed, so that the loop ends either way; the failure shows in the
    // exit code 4.
    return true;
}

void Program::runFrame(double dt) {
    if (!m_options.stats) {
        m_engine->runFrame(dt);
        return;
    }
    // `drawn` is a reference that is read again after the frame, so the old frame count has to be
    // copied now to tell whether anything was rendered.
    const eng::RenderSystemStats& drawn = m_platform->render().stats();
    const uint64_t framesBefore = drawn.frames;
    // Copied beforehand because the frame may switch scenes; its time is charged to the scene it
    // began in.
    const std::string scene = m_scenes->current().name;
    const auto start = std::chrono::steady_clock::now();
    m_engine->runFrame(dt);
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool rendered = drawn.frames != framesBefore;
    const double drawList = rendered ? drawn.buildMilliseconds : 0.0;
    // The third figure includes the second: 2 ms of building and 3 ms of rendering are passed as 2
    // and 5. A frame that rendered nothing passes zeros, since the figures in `drawn` would belong
    // to an earlier frame.
    m_frameStats.addFrame(scene, frameMs, drawList, rendered ? drawList + drawn.renderMilliseconds : 0.0,
                          rendered ? drawn.presentMilliseconds : 0.0);
}

void Program::printStats() const {
    if (!m_options.stats) {
        return;
    }
    printJsonLine(m_frameStats.summary());
    std::fprintf(stderr, "%s", m_frameStats.text().c_str());
}

// Each pass gives the console, the autopilot and the soak runner their turn, then runs the frame,
// then looks for a due screenshot. An error recorded by this class takes precedence over the
// engine's own exit code.
int Program::runLoop() {
    // Headless and offscreen runs use a fixed frame step, so they are reproducible; a window runs
    // on the real clock.
    const bool fixedStep = m_platform->mode() != RunMode::Windowed;
    // For example, 50 frames per second give a step of 0.02 s, however long a frame really takes.
    const double fixedDt = 1.0 / m_options.fps;
    // Started here so that the first frame of a windowed run does not count the set-up time as its
    // step.
    auto last = std::chrono::steady_clock::now();
    while (!m_engine->quitRequested() && !g_stopRequested) {
        // False ends the run before another frame; failed() separates a script that went wrong
        // from one that simply reached its end.
        if (m_console && !m_console->beforeFrame()) {
            if (m_console->failed()) {
                m_exitCode = 3;
            }
            break;
        }
        if (m_autopilot) {
            m_autopilot->beforeFrame();
        }
        if (m_soak) {
            m_soak->beforeFrame();
        }
        double dt = fixedDt;
        if (!fixedStep) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
        }
        runFrame(dt);
        if (screenshotDue()) {
            break;
        }
    }
    return m_exitCode != 0 ? m_exitCode : m_engine->exitCode();
}

// Also runs after a setUp that stopped early, so each part may still be null.
void Program::tearDown() {
    if (m_prefs) {
        m_prefs->save(); // a store that cannot save has said so itself
    }
    // These three hold references to the engine or to parts of the platform, so they go first.
    m_console.reset();
    m_autopilot.reset();
    m_soak.reset();
    if (m_engine) {
        // The scene's objects are unloaded while the systems are still in place, before
        // releaseSystems lets the platform parts go.
        m_engine->unloadSceneObjects();
        // The kept objects outlive the platform below; they must not reach its bridge any more.
        m_engine->setAndroidBridge(nullptr);
        m_engine->releaseSystems(); // the parts now leave one by one
    }
    m_ads.reset();
    if (m_scenes) {
        m_scenes->loader().keepTemplatesUntilExit();
    }
    m_scenes.reset();
    // PlatformSetup holds a reference to the engine, and its navigation was lent the mesh cache,
    // so it must go before both.
    m_platform.reset();
    m_navMeshes.reset();
    m_engine.reset();
    // Removed before the last message, which therefore reaches the log file but is not printed as
    // a JSON event.
    if (m_logListener) {
        eng::Log::removeListener(m_logListener);
    }
    eng::logInfo("busgame stopped");
    eng::Log::closeFile();
}

// The handlers are installed before setUp, so a signal during start-up lets setUp finish and then
// stops the loop before its first frame. Statistics are printed even when an exception ended the
// loop.
int Program::run() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int code = 0;
    if (setUp()) {
        // Game code's exceptions are caught by the engine at each hook; anything else that escapes a
        // frame ends the loop here, and the orderly end (with its final save) still runs.
        try {
            code = runLoop();
        } catch (const std::exception& e) {
            eng::logError("The frame loop stopped: {}", e.what());
            code = 5;
        } catch (...) {
            eng::logError("The frame loop stopped with an unknown exception");
            code = 5;
        }
        printStats();
    } else {
        code = m_exitCode;
    }
    tearDown();
    return code;
}

} // namespace

// The registry is a function-local static, built on the first call and shared afterwards. If
// registration throws, the static stays unbuilt and the exception reaches the caller; setUp relies
// on this to report it.
eng::Registry& programRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerEngineTypes(r);
        game::registerGameTypes(r);
        return r;
    }();
    return registry;
}

int runProgram(int argc, char** argv) {
    int exitCode = 0;
    auto options = parseOptions(argc, argv, &exitCode);
    // Without options the run ends here, with the exit code parseOptions left behind, 0 if it set
    // none.
    if (!options) {
        return exitCode;
    }
    Program program(std::move(*options));
    return program.run();
}

} // namespace app

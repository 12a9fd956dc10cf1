/*
 * Plays the game unattended until a wall-clock end, printing JSON lines about what it does.
 * beforeFrame is called ahead of each frame and steps through three phases: random presses in the
 * menu, a level driven by an Autopilot, and the way back to the menu. Advertisements are dealt
 * with ahead of the phase's own step. Waits between actions use the engine's unscaled time, while
 * the end of the soak uses the steady clock. Random choices come from one seeded generator, so
 * their order depends on the order of the calls.
 */
#include "app/soak_runner.h"

#include "app/json_output.h"
#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_system.h"
#include "game/level/hud.h"
#include "game/menus/main_menus.h"
#include "game/state/game_contants.h"
#include "game/state/scene_names.h"

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace app {

namespace {

constexpr int kLevels = 10;
constexpr int kBuses = 4;
/// Menu buttons a restless player may press between levels: panels, settings and sound, never one
/// that quits, leaves the menu for another scene or opens a web page.
constexpr const char* kMenuOps = "showSettingMenu closeSettingMenu MusicOnOffBTN SoundOnOffBTN "
                                 "ChangeVehicleControls SwitchMenuMode PrevLevel NextLevel PreviousVehicle "
                                 "NextVehicle SelectedLevelNo PlayGame BackKeyPressed";
/// Buttons of the level's HUD pressed now and then while driving.
constexpr const char* kPauseOps = "showLevelPausedDialogWithDelay";
constexpr const char* kHudToggleOps = "MusicOnOffBTN SoundOnOffBTN ChangeVehicleControls";
constexpr double kPokeSeconds = 1.0;
constexpr double kMenuPressSeconds = 0.4;
constexpr double kLeavingTimeoutSeconds = 30.0;
/// Share of levels left with the back key while driving.
constexpr double kBackKeyShare = 0.1;
/// Past the soak's end, a level still under way is given this long before the run stops anyway.
constexpr auto kGraceAfterEnd = std::chrono::minutes(5);

} // namespace

// The ratio of 60 lets fractional minutes through: 0.5 becomes 30 seconds. The time runs from
// construction, so loading the first scene counts towards it.
SoakRunner::SoakRunner(eng::Engine& engine, eng::UiSystem& ui, eng::Input& input, double minutes,
                       uint64_t seed)
    : m_engine(engine), m_ui(ui), m_input(input),
      m_end(std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double, std::ratio<60>>(minutes))),
      m_rng(seed) {}

SoakRunner::~SoakRunner() = default;

// The first two fields of statm are the total and the resident size in pages. With pages of 4096
// bytes, 25600 resident pages give 100 MB. Where the file cannot be read the result is 0.
double SoakRunner::residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) {
        return 0.0;
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double SoakRunner::now() const {
    return m_engine.time().unscaledTime();
}

// The number drawn lies in [0, 1), so p = 0 never succeeds and p = 1 always does. Each call
// advances the generator, even when the answer is no.
bool SoakRunner::chance(double p) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p;
}

// The scene's name alone is not enough: the menu object must exist and the preferences flag be set
// before buttons are pressed.
bool SoakRunner::inMainMenu() const {
    return m_engine.scenes().current().name == game::SceneNames::kMainMenu &&
           m_engine.findObjectOfType<game::MainMenus>() && game::GameContants::isPrefInitialized;
}

bool SoakRunner::inLevelSelection() const {
    return m_engine.scenes().current().name == game::SceneNames::kLevelSelection;
}

// Splits `ops` at spaces, gathers the usable buttons with at least one matching click action and
// clicks one of them at random. False means that no button matched or that the click returned a
// message.
bool SoakRunner::clickAny(const char* ops) {
    std::vector<std::string> wanted;
    std::istringstream words(ops);
    for (std::string w; words >> w;) {
        wanted.push_back(w);
    }
    std::vector<eng::GameObject*> candidates;
    m_engine.forEachObject([&](eng::GameObject& o) {
        const auto* b = o.activeInHierarchy() ? o.getComponent<eng::Button>() : nullptr;
        if (!b || !b->isInteractable() || !b->isActiveAndEnabled()) {
            return;
        }
        for (const eng::UiAction& a : b->onClick) {
            if (std::find(wanted.begin(), wanted.end(), a.op) != wanted.end()) {
                candidates.push_back(&o);
                // Leaves after the first match, so a button with two matching actions is not
                // listed twice and gets no better odds.
                return;
            }
        }
    });
    if (candidates.empty()) {
        return false;
    }
    eng::GameObject* pick =
        candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(m_rng)];
    printJsonLine({{"type", "soak"}, {"event", "press"}, {"path", pick->path()}});
    return m_ui.click(*pick).empty();
}

void SoakRunner::beforeFrame() {
    if (m_finished) {
        return;
    }
    const auto wall = std::chrono::steady_clock::now();
    // This bound is for a soak that does not get back to the menu: one of 60 minutes is cut off
    // after 65.
    if (wall > m_end + kGraceAfterEnd) {
        eng::logWarning("Soak: a level was still under way {} after the end; stopping",
                        std::chrono::duration_cast<std::chrono::minutes>(kGraceAfterEnd).count());
        summarise();
        return;
    }
    tendAds();
    switch (m_phase) {
    case Phase::Menu:
        inMenu();
        break;
    case Phase::Playing:
        whilePlaying();
        break;
    case Phase::Leaving:
        if (inMainMenu()) {
            m_phase = Phase::Menu;
            // The value -1 tells inMenu to draw a new number of presses.
            m_menuPressesLeft = -1;
        } else if (inLevelSelection() && now() - m_lastBackTap > kPokeSeconds) {
            // The back key leads from the level selection to the main menu, as it does for a player.
            m_lastBackTap = now();
            printJsonLine({{"type", "soak"}, {"event", "key"}, {"key", "escape"}});
            m_input.tapKey("escape");
        } else if (now() - m_phaseStart > kLeavingTimeoutSeconds) {
            eng::logWarning("Soak: no main menu {} s after leaving the level; opening it",
                            kLeavingTimeoutSeconds);
            m_engine.scenes().loadScene(game::SceneNames::kMainMenu);
            // Restarting the wait gives the requested load another 30 seconds before it is asked
            // for again.
            m_phaseStart = now();
        }
        break;
    }
}

// m_adSince is -1 while no full-screen ad is being watched. The first frame that sees one notes
// the time and draws a patience of 0.5 to 4 seconds; nothing is pressed until that has passed.
void SoakRunner::tendAds() {
    eng::AdSandbox* sandbox = eng::AdSandbox::find(m_engine);
    eng::AdOverlay* overlay = sandbox ? sandbox->overlay() : nullptr;
    if (!overlay || !overlay->fullScreenShown()) {
        m_adSince = -1.0;
        return;
    }
    if (m_adSince < 0) {
        // A player looks at the ad for a moment before closing it.
        m_adSince = now();
        m_adPatience = std::uniform_real_distribution<double>(0.5, 4.0)(m_rng);
        return;
    }
    if (now() - m_adSince < m_adPatience) {
        return;
    }
    const double way = std::uniform_real_distribution<double>(0.0, 1.0)(m_rng);
    // A draw of 0.10 tries Finish, 0.20 tries Skip and 0.50 goes straight to Close. An empty
    // answer from the first two also falls through to Close.
    std::string done = way < 0.15 ? overlay->Finish() : way < 0.3 ? overlay->Skip() : std::string();
    if (done.empty()) {
        done = overlay->Close();
    }
    printJsonLine({{"type", "soak"}, {"event", "ad"}, {"done", done}});
    m_adSince = -1.0;
}

void SoakRunner::inMenu() {
    if (!inMainMenu()) {
        m_phaseStart = now();
        return;
    }
    // The end is tested here, in the menu, so a level already started may be played out within the
    // grace period.
    if (std::chrono::steady_clock::now() >= m_end) {
        summarise();
        return;
    }
    if (m_menuPressesLeft < 0) {
        m_menuPressesLeft = std::uniform_int_distribution<int>(0, 3)(m_rng);
        m_nextPoke = now() + kMenuPressSeconds;
    }
    if (m_menuPressesLeft > 0) {
        if (now() >= m_nextPoke) {
            clickAny(kMenuOps);
            --m_menuPressesLeft;
            m_nextPoke = now() + kMenuPressSeconds;
        }
        return;
    }
    // The level advances each time and the bus after every ten levels: after 23 levels come level
    // 3 and bus 2, and after 40 both start again at 0.
    const int level = m_levels % kLevels;
    const int bus = (m_levels / kLevels) % kBuses;
    m_pilot = std::make_unique<Autopilot>(m_engine, m_ui, level, bus);
    m_pilot->setQuitWhenDone(false);
    m_backPressed = !chance(kBackKeyShare); // true: this level is not left with the back key
    m_sawHud = false;
    m_phase = Phase::Playing;
    m_phaseStart = now();
    m_nextPoke = now() + kPokeSeconds;
}

void SoakRunner::whilePlaying() {
    // The pilot moves first, and its result is collected before any random key or button press.
    m_pilot->beforeFrame();
    if (m_pilot->done()) {
        levelOver(m_pilot->result());
        return;
    }
    auto* hudObject = m_engine.findWithTag("HUD");
    auto* hud = hudObject ? hudObject->getComponent<game::HUD>() : nullptr;
    // Until the HUD has been seen, its absence only means that the level is still on its way.
    // Without this flag, the menu still showing at the start would be taken for a level that was
    // left.
    if (hud) {
        m_sawHud = true;
    } else if (m_sawHud && (inMainMenu() || inLevelSelection())) {
        levelOver("left"); // the back key took the level back to the level selection
        return;
    }
    if (!hud || !hud->isDriving() || hud->levelEnded() || now() < m_nextPoke) {
        return;
    }
    m_nextPoke = now() + kPokeSeconds;
    // At most one action is tried per poke. The later odds apply to what remains: once the back
    // key is ruled out, a pause has 3% and a HUD toggle 2% of the other 97%, about 1.9%.
    if (!m_backPressed && chance(0.1)) {
        m_backPressed = true;
        printJsonLine({{"type", "soak"}, {"event", "key"}, {"key", "escape"}});
        m_input.tapKey("escape");
    } else if (chance(0.03)) {
        clickAny(kPauseOps); // the autopilot resumes from the pause dialog
    } else if (chance(0.02)) {
        clickAny(kHudToggleOps);
    }
}

// `result` is taken by value because the pilot it came from is destroyed below.
void SoakRunner::levelOver(std::string result) {
    ++m_levels;
    m_completed += result == "completed";
    m_failed += result == "failed";
    m_timeouts += result == "timeout";
    m_left += result == "left";
    const double rss = residentMegabytes();
    // The memory use after the first level is the baseline, and the one after ten levels follows a
    // full round of them. A shorter soak does not set the second figure.
    if (m_levels == 1) {
        m_rssStart = rss;
    }
    if (m_levels == kLevels) {
        m_rssAfterFirstLoop = rss;
    }
    printJsonLine({{"type", "soak"},
                   {"event", "level"},
                   {"n", m_levels},
                   {"level", (m_levels - 1) % kLevels},
                   {"result", result},
                   {"rssMb", rss},
                   {"clock", now()}});
    m_pilot.reset();
    // A level that was left is already back at a menu, so there is no end dialog to answer.
    if (result != "left") {
        leaveLevel();
    }
    m_phase = Phase::Leaving;
    m_phaseStart = now();
}

void SoakRunner::leaveLevel() {
    // Home from the level's end dialog, as a player would; the menu directly where there is none.
    if (!clickAny("showHomeScreen")) {
        m_engine.scenes().loadScene(game::SceneNames::kMainMenu);
    }
}

// Setting m_finished makes later calls of beforeFrame return at once, so the summary is printed
// once even if more frames run before the quit takes effect.
void SoakRunner::summarise() {
    m_finished = true;
    printJsonLine({{"type", "soak"},
                   {"event", "summary"},
                   {"levels", m_levels},
                   {"completed", m_completed},
                   {"failed", m_failed},
                   {"timeouts", m_timeouts},
                   {"left", m_left},
                   {"rssStartMb", m_rssStart},
                   {"rssAfterFirstLoopMb", m_rssAfterFirstLoop},
                   {"rssEndMb", residentMegabytes()}});
    m_engine.requestQuit(0);
}

} // namespace app

#pragma once
#include "app/autopilot.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace eng {
class Engine;
class Input;
class UiSystem;
} // namespace eng

namespace app {

/// Plays every level in turn with the autopilot for a stretch of real time, the way a restless player
/// would: random presses of harmless menu buttons before each level, the pause button and the back key
/// now and then while driving, full-screen ads closed, skipped or watched after a moment, and home from
/// the dialog at the end. Level i is level i % 10 with bus
/// (i / 10) % 4. Prints one line {"type":"soak",...} per level with its result and the resident
/// memory, and a summary at the end, then quits with 0 (scripts/soak runs it and reads the lines).
class SoakRunner {
public:
    SoakRunner(eng::Engine& engine, eng::UiSystem& ui, eng::Input& input, double minutes, uint64_t seed);
    ~SoakRunner();

    /// Looks at the game and acts; call once before every frame.
    void beforeFrame();

    /// Resident memory of this process in MiB (0 where it cannot be read).
    static double residentMegabytes();

private:
    enum class Phase { Menu, Playing, Leaving };

    /// Closes (or skips, or watches to the end) a full-screen ad that has been up for a moment.
    void tendAds();
    void inMenu();
    void whilePlaying();
    void leaveLevel();
    void levelOver(std::string result); // by value: the pilot holding it goes away
    /// Clicks one active button of the current scene whose action is one of `ops` (space separated).
    bool clickAny(const char* ops);
    bool chance(double p);
    double now() const;
    bool inMainMenu() const;
    bool inLevelSelection() const;
    void summarise();

    eng::Engine& m_engine;
    eng::UiSystem& m_ui;
    eng::Input& m_input;
    std::chrono::steady_clock::time_point m_end;
    std::mt19937_64 m_rng;
    std::unique_ptr<Autopilot> m_pilot;
    Phase m_phase = Phase::Menu;
    double m_phaseStart = 0.0;
    double m_nextPoke = 0.0;
    double m_lastBackTap = -1.0e9;
    int m_menuPressesLeft = -1;
    bool m_backPressed = false;
    bool m_sawHud = false;
    double m_adSince = -1.0;
    double m_adPatience = 0.0;
    bool m_finished = false;

    int m_levels = 0;
    int m_completed = 0;
    int m_failed = 0;
    int m_timeouts = 0;
    int m_left = 0;
    double m_rssStart = 0.0;
    double m_rssAfterFirstLoop = 0.0;
};

} // namespace app

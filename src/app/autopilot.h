#pragma once
#include "app/autopilot_route.h"
#include "app/autopilot_traffic.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <glm/vec2.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Button;
class DrivableVehicle;
class Engine;
class UiSystem;
} // namespace eng

namespace game {
class HUD;
class Timer;
class ParkingController;
} // namespace game

namespace app {

/// Plays one level by itself with the inputs a player has. It waits for the main menu (which
/// restores the saved progress), chooses the level and the bus even where they are locked, goes
/// through the loading screen into the gameplay scene, closes the objective dialog and presses
/// start-engine through the UI, then steers, accelerates and brakes along the level's checkpoints
/// and bus stops, stands still in each stop until its doors have opened and closed, and ends the
/// run when the level ends. In traffic it slows and stops behind what is in its way, goes round
/// what stands there for long, and never runs into a pedestrian (TrafficCaution). Every milestone is one JSON
/// line {"type":"autoplay","event":...}.
///
/// The run quits with 0 when the level is completed, kExitFailed when it failed and kExitTimeout
/// when it went on far longer than the level's time limit.
class Autopilot {
public:
    static constexpr int kExitFailed = 1;
    static constexpr int kExitTimeout = 6;

    Autopilot(eng::Engine& engine, eng::UiSystem& ui, int level, int bus);

    /// With traffic off the pedestrian and vehicle pools and the level's path-following vehicles are
    /// switched off as the level starts.
    void setTraffic(bool on) { m_traffic = on; }

    /// Looks at the game and acts; call once before every frame.
    void beforeFrame();

    /// Whether the end of the level quits the program (the default) or only ends this run, which then
    /// reports done() (the soak plays one level after another).
    void setQuitWhenDone(bool quit) { m_quitWhenDone = quit; }
    /// True once the level has ended and its end has been shown for a moment.
    bool done() const { return m_done; }
    /// "completed", "failed" or "timeout" once the level has ended; empty before.
    const std::string& result() const { return m_result; }

private:
    enum class Phase { Menu, Loading, Objective, EngineStart, Driving, Ending };

    struct Checkpoint {
        eng::ObjectRef object;
        std::string name;
        glm::vec2 position{0.0f};
        bool passed = false;
    };
    struct Stop {
        eng::ObjectRef object;
        std::string name;
        glm::vec2 position{0.0f};
        glm::vec2 direction{0.0f, 1.0f}; ///< The way the bus drives through it.
        bool reached = false;
        bool opened = false;
        bool closed = false;
    };
    struct Coin {
        eng::ObjectRef object;
        std::string name;
    };
    struct Controls {
        float throttle = 0.0f;
        float steer = 0.0f;
        float brake = 0.0f;
        bool handBrake = false;
    };

    void chooseLevel();
    void surveyLevel();
    void planLegs(glm::vec2 start);
    void measureBus(const eng::DrivableVehicle& bus);
    void advanceLeg(size_t planIndex, glm::vec2 busPosition);
    /// Tells what the level's state shows has happened since the last frame.
    void reportProgress(game::HUD* hud, eng::DrivableVehicle* bus);
    void reportLevelEnd();
    Controls drive(eng::DrivableVehicle& bus);
    Controls approachStop(eng::DrivableVehicle& bus, size_t planIndex);
    std::optional<Controls> realignForStop(eng::DrivableVehicle& bus, double t);
    void backOffWhenBesideTheStop(const Stop& s, const game::ParkingController& pc, float before,
                                  float speedKmh);
    Controls followPath(eng::DrivableVehicle& bus, size_t planIndex);
    Controls hold(float speedKmh) const;
    void apply(eng::DrivableVehicle& bus, const Controls& c);
    void reportTrafficWait(const TrafficCaution::Advice& traffic, float speedKmh);
    bool clickButtonIn(const eng::ObjectRef& panel, const char* operation);
    void emit(const char* event, nlohmann::ordered_json fields);
    void finish(int exitCode, const char* result);

    game::HUD* hud() const;
    eng::DrivableVehicle* bus() const;
    float remainingSeconds();
    double now() const;
    bool stopDone(const Stop& s) const;
    std::vector<glm::vec2> pathFrom(size_t planIndex, glm::vec2 busPosition) const;

    eng::Engine& m_engine;
    eng::UiSystem& m_ui;
    int m_level;
    int m_bus;
    bool m_traffic = true;
    /// Traffic in the level as it starts: pool members and path-following vehicles.
    size_t m_pedestrians = 0;
    size_t m_vehicles = 0;
    Phase m_phase = Phase::Menu;
    double m_phaseStart = 0.0;
    double m_deadline = 0.0;
    int m_exitCode = 0;
    bool m_quitWhenDone = true;
    bool m_done = false;
    std::string m_result;

    std::vector<Checkpoint> m_checkpoints;
    std::vector<Stop> m_stops;
    std::vector<Coin> m_coins;
    std::vector<route::Target> m_plan;
    /// Per plan target: the way there along the roads (ending at the target), where it starts and
    /// the next of its points still ahead.
    std::vector<std::vector<glm::vec2>> m_legs;
    std::vector<glm::vec2> m_legStarts;
    std::vector<size_t> m_legNext;
    eng::Ref<game::Timer> m_timer;
    float m_timeLimit = 0.0f;
    float m_wheelbase = 6.0f;
    float m_rearAxle = -2.7f;

    // Getting unstuck: reverse until this time, with this steering.
    double m_reverseUntil = -1.0;
    float m_reverseSteer = 0.0f;
    double m_stuckSince = -1.0;
    glm::vec2 m_lastHeading{0.0f, 1.0f}; ///< the bus's heading on the ground this frame
    double m_besideStopSince = -1.0;
    std::optional<size_t> m_realignStop; ///< backing up to come into this stop's zone again
    double m_realignUntil = 0.0;         ///< since when the bus stands at a stop's line outside its zone
    bool m_backingIntoStop = false;
    float m_lastSteer = 0.0f;

    std::unique_ptr<route::RoadMap> m_roads;
    TrafficCaution m_caution;
    double m_trafficWaitSince = -1.0;
    std::string m_trafficWaitBlocker;
};

} // namespace app

#include "app/autopilot.h"

#include "app/autopilot_roads.h"
#include "app/json_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_surface.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_system.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "game/bus/parking_controller.h"
#include "game/level/check_point_controller.h"
#include "game/level/coins_collector.h"
#include "game/level/hud.h"
#include "game/level/timer.h"
#include "game/menus/main_menus.h"
#include "game/state/game_contants.h"
#include "game/state/scene_names.h"
#include "game/traffic/my_traffic_controller.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/vehicle_with_path_mover.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace app {

namespace {

constexpr float kCruiseKmh = 36.0f;
constexpr float kCornerKmh = 12.0f;
constexpr float kPlanningDecelerationMps2 = 1.5f;
constexpr float kStopDecelerationMps2 = 1.0f;
constexpr float kCreepKmh = 3.0f;
constexpr float kStandingKmh = 1.5f;
/// A stop is entered along its axis from this far before its centre.
constexpr float kApproachMetres = 14.0f;
/// Beyond this past a stop's centre the bus backs up into it.
constexpr float kOvershootMetres = 3.5f;
/// The bus aims to stand this far before a stop's centre line, metres.
constexpr float kStopLineMetres = 0.3f;
/// The way on from a stop starts this far past its centre.
constexpr float kLeaveStopMetres = 6.0f;
/// Farther than this off the way, the bus heads back onto it this far ahead.
constexpr float kOffTheWayMetres = 1.5f;
constexpr float kRejoinMetres = 9.0f;
/// ... straight there where that stays this many road cells from the road's edge.
constexpr int kRejoinClearance = 2;
/// A corner of the way counts as reached this close.
constexpr float kCornerReachedMetres = 5.0f;
constexpr float kReverseSeconds = 2.0f;
/// At a stop's line but outside its zone this long, the bus backs up, turning into the stop's way,
/// until it is this far before the line (or for at most this long), and comes in again.
constexpr double kBesideStopSeconds = 2.0;
constexpr float kRealignBeforeMetres = 14.0f;
constexpr double kRealignSeconds = 12.0;
/// Backing, the bus keeps this far from a fail zone behind it, metres.
constexpr float kReverseRoomMetres = 5.0f;
constexpr float kStuckSeconds = 2.5f;
constexpr float kStuckThrottle = 0.5f;
/// Traffic this near in front of a stuck bus is what it is stuck on.
constexpr float kTrafficNearMetres = 12.0f;
/// ... with its middle at most this far behind the bus's front; further back it is beside the bus.
constexpr float kAgainstTrafficMetres = 2.0f;
constexpr double kMenuPauseSeconds = 0.5;
/// Stands behind traffic at least this long are told as milestones.
constexpr double kReportedWaitSeconds = 3.0;
constexpr double kSetUpTimeoutSeconds = 60.0;
constexpr double kOverTimeSeconds = 60.0;
constexpr double kEndingSeconds = 2.0;

glm::vec2 ground(const glm::vec3& v) {
    return {v.x, v.z};
}

glm::vec2 unitOr(glm::vec2 v, glm::vec2 fallback) {
    const float len = glm::length(v);
    return len > 1e-4f ? v / len : fallback;
}

/// Centre of an object's trigger zone on the ground: its box collider's centre, else its position.
glm::vec2 zoneCentre(const eng::GameObject& o) {
    glm::vec3 centre = o.transform().position();
    if (const auto* box = o.getComponent<eng::BoxCollider>()) {
        centre += o.transform().rotation() * box->center;
    }
    return ground(centre);
}

/// Follows `next` links from the one object no other links to, in chain order. Objects outside
/// the chain (broken data) are appended so the run still sees them.
template <typename Component, typename NextOf>
std::vector<eng::GameObject*> chainOrder(const std::vector<eng::GameObject*>& objects, NextOf nextOf) {
    std::unordered_map<eng::GameObject*, eng::GameObject*> next;
    std::unordered_map<eng::GameObject*, bool> linked;
    for (eng::GameObject* o : objects) {
        eng::GameObject* n = nextOf(*o->getComponent<Component>());
        next[o] = n;
        if (n) {
            linked[n] = true;
        }
    }
    std::vector<eng::GameObject*> order;
    std::unordered_map<eng::GameObject*, bool> taken;
    for (eng::GameObject* head : objects) {
        if (linked.count(head) || taken.count(head)) {
            continue;
        }
        for (eng::GameObject* o = head; o && next.count(o) && !taken.count(o); o = next[o]) {
            taken[o] = true;
            order.push_back(o);
        }
    }
    for (eng::GameObject* o : objects) {
        if (!taken.count(o)) {
            order.push_back(o);
        }
    }
    return order;
}

} // namespace

Autopilot::Autopilot(eng::Engine& engine, eng::UiSystem& ui, int level, int bus)
    : m_engine(engine), m_ui(ui), m_level(level), m_bus(bus) {
    // From now: a run may start long after the program did (one level after another).
    m_phaseStart = now();
    m_deadline = now() + kSetUpTimeoutSeconds;
}

double Autopilot::now() const {
    // Unscaled: an advertisement over the game stops game time, but the run goes on.
    return m_engine.time().unscaledTime();
}

game::HUD* Autopilot::hud() const {
    eng::GameObject* o = m_engine.findWithTag("HUD");
    return o ? o->getComponent<game::HUD>() : nullptr;
}

eng::DrivableVehicle* Autopilot::bus() const {
    if (eng::GameObject* player = m_engine.findWithTag("Player")) {
        if (auto* vehicle = player->getComponent<eng::DrivableVehicle>()) {
            return vehicle;
        }
    }
    return m_engine.findObjectOfType<eng::DrivableVehicle>();
}

float Autopilot::remainingSeconds() {
    // Found once: a search through the whole town every frame would cost more than the driving.
    if (!m_timer) {
        m_timer = eng::Ref<game::Timer>(m_engine.findObjectOfType<game::Timer>());
    }
    const game::Timer* timer = m_timer.get();
    return timer ? timer->TimeToFinishThisLev : 0.0f;
}

void Autopilot::emit(const char* event, nlohmann::ordered_json fields) {
    nlohmann::ordered_json line{{"type", "autoplay"}, {"event", event}};
    for (auto& [key, value] : fields.items()) {
        line[key] = value;
    }
    printJsonLine(line);
}

void Autopilot::finish(int exitCode, const char* result) {
    m_exitCode = exitCode;
    m_result = result;
    m_phase = Phase::Ending;
    m_phaseStart = now();
    if (eng::DrivableVehicle* v = bus()) {
        v->setScriptedInput(0.0f, 0.0f, 0.0f);
        v->pressHandBrake();
    }
    const float remaining = remainingSeconds();
    emit("level_end", {{"level", m_level},
                       {"bus", m_bus},
                       {"result", result},
                       {"remaining", remaining},
                       {"timeLimit", m_timeLimit},
                       {"remainingShare", m_timeLimit > 0 ? remaining / m_timeLimit : 0.0f},
                       {"coins", game::GameContants::coinsInHand},
                       {"clock", m_engine.time().unscaledTime()}});
}

bool Autopilot::clickButtonIn(const eng::ObjectRef& panel, const char* operation) {
    eng::GameObject* root = panel.get();
    if (!root || !root->activeInHierarchy()) {
        return false;
    }
    eng::Button* found = nullptr;
    m_engine.forEachObject([&](eng::GameObject& o) {
        if (found || !o.activeInHierarchy()) {
            return;
        }
        bool inside = false;
        for (const eng::GameObject* p = &o; p; p = p->parent()) {
            inside = inside || p == root;
        }
        auto* b = inside ? o.getComponent<eng::Button>() : nullptr;
        if (!b) {
            return;
        }
        const bool matches =
            !operation || std::any_of(b->onClick.begin(), b->onClick.end(),
                                      [&](const eng::UiAction& a) { return a.op == operation; });
        if (matches) {
            found = b;
        }
    });
    if (!found) {
        return false;
    }
    const std::string error = m_ui.click(found->gameObject());
    if (!error.empty()) {
        eng::logWarning("Autopilot: pressing {} failed: {}", found->gameObject().path(), error);
        return false;
    }
    return true;
}

void Autopilot::beforeFrame() {
    if (m_phase != Phase::Ending && now() > m_deadline) {
        eng::logError("Autopilot: level {} was not finished in time (phase {})", m_level,
                      static_cast<int>(m_phase));
        finish(kExitTimeout, "timeout");
    }
    switch (m_phase) {
    case Phase::Menu:
        chooseLevel();
        break;
    case Phase::Loading:
        if (m_engine.scenes().current().index == game::SceneNames::kGameplayIndex && hud()) {
            m_phase = Phase::Objective;
        }
        break;
    case Phase::Objective:
        if (game::HUD* h = hud();
            h && h->levelObjectiveDialog && h->levelObjectiveDialog->activeInHierarchy()) {
            surveyLevel();
            if (clickButtonIn(h->levelObjectiveDialog, nullptr)) {
                m_phase = Phase::EngineStart;
            }
        }
        break;
    case Phase::EngineStart:
        if (game::HUD* h = hud(); h && h->startEngineBTN && h->startEngineBTN->activeInHierarchy()) {
            m_timeLimit = remainingSeconds();
            if (m_ui.click(*h->startEngineBTN.get()).empty()) {
                m_phase = Phase::Driving;
                m_deadline = now() + m_timeLimit + kOverTimeSeconds;
                emit("level_start", {{"level", m_level},
                                     {"bus", m_bus},
                                     {"timeLimit", m_timeLimit},
                                     {"checkpoints", m_checkpoints.size()},
                                     {"stops", m_stops.size()},
                                     {"coins", m_coins.size()},
                                     {"pedestrians", m_pedestrians},
                                     {"vehicles", m_vehicles}});
            }
        }
        break;
    case Phase::Driving: {
        // Looked up once a frame: reporting the progress changes nothing in the scene.
        game::HUD* h = hud();
        eng::DrivableVehicle* v = bus();
        reportProgress(h, v);
        if (h && h->levelEnded()) {
            const bool complete = h->levelCompleteDialog && h->levelCompleteDialog->activeInHierarchy();
            const bool failed = h->levelFailedDialog && h->levelFailedDialog->activeInHierarchy();
            if (complete || failed) {
                finish(complete ? 0 : kExitFailed, complete ? "completed" : "failed");
            }
            break;
        }
        if (h && h->paused()) {
            clickButtonIn(h->levelPausedDialog, "gameResumed"); // a lost window focus pauses the level
            break;
        }
        if (v) {
            apply(*v, drive(*v));
        }
        break;
    }
    case Phase::Ending:
        if (!m_done && now() - m_phaseStart >= kEndingSeconds) {
            m_done = true;
            if (m_quitWhenDone) {
                m_engine.requestQuit(m_exitCode);
            }
        }
        break;
    }
}

void Autopilot::chooseLevel() {
    auto* menus = m_engine.findObjectOfType<game::MainMenus>();
    if (!menus || !game::GameContants::isPrefInitialized) {
        m_phaseStart = now();
        return;
    }
    if (now() - m_phaseStart < kMenuPauseSeconds) {
        return;
    }
    using game::GameContants;
    eng::logInfo("Autopilot: level {} with bus {} (unlocked levels: {})", m_level, m_bus,
                 GameContants::UnlockedLevel);
    GameContants::currentLevel = m_level;
    GameContants::currentVehicle = m_bus;
    if (GameContants::UnlockedVehiclesStatus[static_cast<size_t>(m_bus)]) {
        menus->SelectVehicle();
    } else {
        // What selecting an owned bus does; a locked one would be offered for sale instead.
        GameContants::currentScene = game::SceneNames::kGameplayIndex;
        m_engine.scenes().loadScene(game::SceneNames::kLoadingIndex);
    }
    m_phase = Phase::Loading;
}

void Autopilot::surveyLevel() {
    if (!m_plan.empty() || !m_checkpoints.empty() || !m_stops.empty()) {
        return;
    }
    std::vector<eng::GameObject*> checkpoints, stops, traffic;
    m_engine.forEachObject([&](eng::GameObject& o) {
        if (o.isDestroyed()) {
            return;
        }
        // The pools (their members are their children) and the path-following vehicles.
        if (o.getComponent<game::MyTrafficController>()) {
            traffic.push_back(&o);
            m_pedestrians += o.transform().childCount();
        } else if (o.getComponent<game::MyVehicleTrafficController>()) {
            traffic.push_back(&o);
            m_vehicles += o.transform().childCount();
        } else if (o.getComponent<game::VehicleWithPathMover>()) {
            traffic.push_back(&o);
            ++m_vehicles;
        }
        if (o.getComponent<game::CheckPointController>()) {
            checkpoints.push_back(&o);
        }
        if (o.getComponent<game::ParkingController>()) {
            stops.push_back(&o);
        }
        if (o.getComponent<game::CoinsCollector>()) {
            m_coins.push_back({eng::ObjectRef(&o), o.name()});
        }
    });
    if (!m_traffic) {
        for (eng::GameObject* o : traffic) {
            o->setActive(false);
        }
        eng::logInfo("Autopilot: traffic switched off ({} pools and vehicles)", traffic.size());
        m_pedestrians = m_vehicles = 0;
    }
    for (eng::GameObject* o : chainOrder<game::CheckPointController>(
             checkpoints, [](game::CheckPointController& c) { return c.nextCheckPoint.get(); })) {
        m_checkpoints.push_back({eng::ObjectRef(o), o->name(), zoneCentre(*o)});
    }
    for (eng::GameObject* o : chainOrder<game::ParkingController>(
             stops, [](game::ParkingController& c) { return c.nextParkingLot.get(); })) {
        m_stops.push_back(
            {eng::ObjectRef(o), o->name(), zoneCentre(*o), unitOr(ground(o->transform().forward()), {0, 1})});
    }
    eng::DrivableVehicle* v = bus();
    const glm::vec2 start = v ? ground(v->transform().position()) : glm::vec2(0.0f);
    std::vector<glm::vec2> cp, st;
    for (const Checkpoint& c : m_checkpoints) {
        cp.push_back(c.position);
    }
    for (const Stop& s : m_stops) {
        st.push_back(s.position);
    }
    m_plan = route::mergeChains(start, cp, st);
    // A stop is driven through the way the route arrives at it.
    for (size_t i = 0; i < m_plan.size(); ++i) {
        if (m_plan[i].kind != route::Target::Kind::Stop) {
            continue;
        }
        Stop& s = m_stops[static_cast<size_t>(m_plan[i].chainIndex)];
        const glm::vec2 from = i == 0 ? start : m_plan[i - 1].position;
        if (glm::dot(s.position - from, s.direction) < 0) {
            s.direction = -s.direction;
        }
    }
    if (v) {
        measureBus(*v);
        float front = 0.0f, rear = 0.0f;
        int fronts = 0, rears = 0;
        for (const auto& w : v->vehicleTuning().wheels) {
            (w.steered ? front : rear) += w.position.z;
            (w.steered ? fronts : rears) += 1;
        }
        if (fronts > 0 && rears > 0) {
            m_rearAxle = rear / static_cast<float>(rears);
            m_wheelbase = std::max(1.0f, front / static_cast<float>(fronts) - m_rearAxle);
        }
    }
    planLegs(start);
    if (m_plan.empty()) {
        eng::logWarning("Autopilot: level {} has neither checkpoints nor bus stops", m_level);
    }
}

void Autopilot::measureBus(const eng::DrivableVehicle& bus) {
    // The footprint of the bus's "Vehicle" colliders, in its own frame.
    glm::vec2 lo(1e9f), hi(-1e9f);
    const eng::Transform& root = bus.transform();
    m_engine.forEachObject([&](eng::GameObject& o) {
        const auto* box = o.getComponent<eng::BoxCollider>();
        if (!box || !o.compareTag("Vehicle") || !o.transform().isChildOf(&root)) {
            return;
        }
        for (float sx : {-0.5f, 0.5f}) {
            for (float sz : {-0.5f, 0.5f}) {
                const glm::vec3 corner = box->center + box->size * glm::vec3(sx, 0.0f, sz);
                const glm::vec3 local = root.inverseTransformPoint(o.transform().transformPoint(corner));
                lo = glm::min(lo, glm::vec2(local.x, local.z));
                hi = glm::max(hi, glm::vec2(local.x, local.z));
            }
        }
    });
    if (lo.x < hi.x && lo.y < hi.y) {
        m_caution.setBusSize(std::max(-lo.x, hi.x), std::max(-lo.y, hi.y));
    }
}

void Autopilot::planLegs(glm::vec2 start) {
    std::vector<route::RoadMap::Triangle> roads;
    m_engine.forEachObject([&](eng::GameObject& o) {
        for (eng::NavSurface* surface : o.getComponents<eng::NavSurface>()) {
            if (surface->area != eng::NavArea::Road || !surface->isActiveAndEnabled()) {
                continue;
            }
            std::vector<eng::NavTriangle> triangles;
            surface->appendTriangles(triangles);
            for (const eng::NavTriangle& t : triangles) {
                roads.push_back({ground(t.a), ground(t.b), ground(t.c)});
            }
        }
    });
    m_roads = std::make_unique<route::RoadMap>(roads);
    m_caution.setRoads(m_roads.get());
    const route::RoadMap& map = *m_roads;
    glm::vec2 from = start;
    for (const route::Target& target : m_plan) {
        std::vector<glm::vec2> leg;
        if (target.kind == route::Target::Kind::Stop) {
            const Stop& s = m_stops[static_cast<size_t>(target.chainIndex)];
            leg = map.findWay(from, s.position - s.direction * kApproachMetres);
            leg.push_back(s.position);
            m_legStarts.push_back(from);
            from = s.position + s.direction * kLeaveStopMetres;
        } else {
            leg = map.findWay(from, target.position);
            m_legStarts.push_back(from);
            from = target.position;
        }
        m_legs.push_back(std::move(leg));
        m_legNext.push_back(0);
    }
    size_t corners = 0;
    for (const auto& leg : m_legs) {
        corners += leg.size();
    }
    eng::logInfo("Autopilot: a route of {} targets over {} way points ({})", m_plan.size(), corners,
                 map.empty() ? "straight, no road surfaces" : "along the roads");
}

void Autopilot::advanceLeg(size_t planIndex, glm::vec2 busPosition) {
    const std::vector<glm::vec2>& leg = m_legs[planIndex];
    size_t& next = m_legNext[planIndex];
    // The last point is the target itself; the ones before it count as passed once near or behind.
    while (next + 1 < leg.size()) {
        const glm::vec2 point = leg[next];
        const glm::vec2 before = next == 0 ? m_legStarts[planIndex] : leg[next - 1];
        const bool near = glm::distance(busPosition, point) < kCornerReachedMetres;
        const bool behind = glm::dot(busPosition - point, point - before) > 0.0f;
        if (!near && !behind) {
            break;
        }
        ++next;
    }
}

bool Autopilot::stopDone(const Stop& s) const {
    return s.closed;
}

void Autopilot::reportProgress(game::HUD* hud, eng::DrivableVehicle* v) {
    if (!hud) {
        return; // the level was left: its coins and checkpoints went with it, none was reached
    }
    const float remaining = remainingSeconds();
    const float elapsed = m_timeLimit - remaining;
    for (size_t i = 0; i < m_coins.size();) {
        eng::GameObject* o = m_coins[i].object.get();
        if (o && !o->isDestroyed()) {
            ++i;
            continue;
        }
        emit("coin",
             {{"name", m_coins[i].name}, {"coins", game::GameContants::coinsInHand}, {"time", elapsed}});
        m_coins.erase(m_coins.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Every checkpoint before the first active one of the chain has been passed.
    size_t active = m_checkpoints.size();
    for (size_t i = 0; i < m_checkpoints.size(); ++i) {
        eng::GameObject* o = m_checkpoints[i].object.get();
        if (o && o->activeInHierarchy()) {
            active = i;
            break;
        }
    }
    for (size_t i = 0; i < active; ++i) {
        if (!m_checkpoints[i].passed) {
            m_checkpoints[i].passed = true;
            emit("checkpoint", {{"name", m_checkpoints[i].name},
                                {"index", i},
                                {"last", i + 1 == m_checkpoints.size()},
                                {"time", elapsed},
                                {"remaining", remaining}});
        }
    }
    // The last checkpoint stays active when entered; the level end tells it was reached.
    if (hud->levelEnded() && active + 1 == m_checkpoints.size()) {
        if (v && glm::distance(ground(v->transform().position()), m_checkpoints[active].position) < 10.0f) {
            m_checkpoints[active].passed = true;
            emit("checkpoint", {{"name", m_checkpoints[active].name},
                                {"index", active},
                                {"last", true},
                                {"time", elapsed},
                                {"remaining", remaining}});
        }
    }
    const auto* body = v ? v->gameObject().getComponent<eng::Rigidbody>() : nullptr;
    for (size_t i = 0; i < m_stops.size(); ++i) {
        Stop& s = m_stops[i];
        eng::GameObject* o = s.object.get();
        auto* pc = o ? o->getComponent<game::ParkingController>() : nullptr;
        if (!pc) {
            continue;
        }
        if (!s.reached && (pc->isVehicleStayInParking || pc->stayCompleted())) {
            s.reached = true;
            emit("stop_reached",
                 {{"name", s.name}, {"index", i}, {"time", elapsed}, {"remaining", remaining}});
        }
        if (!s.opened && pc->stayCompleted()) {
            s.opened = true;
            emit("doors_opened", {{"name", s.name},
                                  {"index", i},
                                  {"boarding", pc->passengersUp.size()},
                                  {"alighting", pc->passengersDown.size()},
                                  {"time", elapsed},
                                  {"remaining", remaining}});
        }
        if (s.opened && !s.closed && (!o->activeInHierarchy() || (body && !body->isKinematic()))) {
            s.closed = true;
            emit("doors_closed", {{"name", s.name},
                                  {"index", i},
                                  {"boarded", pc->upCounter},
                                  {"alighted", pc->downCounter},
                                  {"time", elapsed},
                                  {"remaining", remaining}});
        }
    }
}

// --- driving ---

void Autopilot::reportTrafficWait(const TrafficCaution::Advice& traffic, float speedKmh) {
    // A stand behind traffic is one milestone, told when the bus drives on.
    const bool standing = std::fabs(speedKmh) < kStandingKmh && !traffic.blocker.empty();
    const double t = now();
    if (standing && m_trafficWaitSince < 0.0) {
        m_trafficWaitSince = t;
        m_trafficWaitBlocker = traffic.blocker;
    } else if (!standing && m_trafficWaitSince >= 0.0) {
        if (t - m_trafficWaitSince >= kReportedWaitSeconds) {
            emit("traffic_wait", {{"blocker", m_trafficWaitBlocker},
                                  {"seconds", t - m_trafficWaitSince},
                                  {"time", m_trafficWaitSince}});
        }
        m_trafficWaitSince = -1.0;
    }
}

void Autopilot::apply(eng::DrivableVehicle& bus, const Controls& c) {
    bus.setScriptedInput(c.throttle, c.steer, c.brake);
    if (c.handBrake) {
        bus.pressHandBrake();
    } else {
        bus.releaseHandBrake();
    }
    m_lastSteer = c.steer;
}

Autopilot::Controls Autopilot::hold(float speedKmh) const {
    Controls c;
    if (speedKmh > kStandingKmh) {
        c.brake = std::clamp(0.3f + 0.05f * speedKmh, 0.0f, 0.8f);
    } else {
        // Standing: the hand brake holds it, with the pedal off so the gearbox does not pick reverse.
        c.handBrake = true;
    }
    return c;
}

Autopilot::Controls Autopilot::drive(eng::DrivableVehicle& bus) {
    const double t = now();
    const float speed = bus.speedKmh();
    m_lastHeading = unitOr(ground(bus.transform().forward()), {0, 1});
    m_caution.look(m_engine, t, ground(bus.transform().position()),
                   unitOr(ground(bus.transform().forward()), {0, 1}), bus.transform().position().y);
    for (const TrafficCaution::Touch& touch : m_caution.pedestriansTouched(speed)) {
        emit("pedestrian_touched", {{"pedestrian", touch.pedestrian},
                                    {"inTheWay", touch.inTheWay},
                                    {"speedKmh", speed},
                                    {"time", m_timeLimit - remainingSeconds()}});
    }
    if (t < m_reverseUntil && !m_caution.roomBehind(kReverseRoomMetres)) {
        m_reverseUntil = t; // never back into a closed road or the water
    }
    if (m_realignStop) {
        if (auto c = realignForStop(bus, t)) {
            return *c;
        }
    }
    if (t < m_reverseUntil) {
        Controls c;
        c.brake = 0.6f; // standing, the brake pedal selects reverse and then drives backwards
        c.steer = m_reverseSteer;
        return c;
    }
    size_t current = 0;
    while (current < m_plan.size()) {
        const route::Target& target = m_plan[current];
        const bool done = target.kind == route::Target::Kind::Checkpoint
                              ? m_checkpoints[static_cast<size_t>(target.chainIndex)].passed
                              : stopDone(m_stops[static_cast<size_t>(target.chainIndex)]);
        if (!done) {
            break;
        }
        ++current;
    }
    if (current == m_plan.size()) {
        return hold(speed);
    }
    Controls c = m_plan[current].kind == route::Target::Kind::Stop ? approachStop(bus, current)
                                                                   : followPath(bus, current);
    // Throttle on but not moving: backed up against something; back off and try again. Inching
    // towards pedestrians (a light throttle) is not being stuck.
    if (c.throttle > kStuckThrottle && std::fabs(speed) < 1.0f && !c.handBrake) {
        if (m_stuckSince < 0) {
            m_stuckSince = t;
        } else if (t - m_stuckSince > kStuckSeconds) {
            // Pushing against traffic: straight back; against a kerb or a wall: steer out of it.
            const auto traffic = m_caution.nearestAhead(kTrafficNearMetres);
            eng::logInfo("Autopilot: the bus is stuck{}; backing off",
                         traffic ? fmt::format(" ({} {:.1f} m ahead)", traffic->first, traffic->second) : "");
            m_reverseUntil = t + kReverseSeconds;
            // Traffic beside the bus does not hold it; only what is at its front does.
            const bool againstTraffic = traffic && traffic->second > -kAgainstTrafficMetres;
            m_reverseSteer = againstTraffic ? 0.0f : m_lastSteer > 0 ? -1.0f : 1.0f;
            m_stuckSince = -1;
        }
    } else {
        m_stuckSince = -1;
    }
    return c;
}

std::vector<glm::vec2> Autopilot::pathFrom(size_t planIndex, glm::vec2 busPosition) const {
    std::vector<glm::vec2> path{busPosition};
    // Pushed off the way (round traffic, over a kerb), the bus heads back onto it a little ahead
    // instead of running beside it towards the next corner.
    if (const std::vector<glm::vec2>& leg = m_legs[planIndex]; m_legNext[planIndex] < leg.size()) {
        const size_t next = m_legNext[planIndex];
        const glm::vec2 before = next == 0 ? m_legStarts[planIndex] : leg[next - 1];
        const glm::vec2 along = leg[next] - before;
        const float length = glm::length(along);
        if (length > 1.0f) {
            const glm::vec2 dir = along / length;
            const float u = std::clamp(glm::dot(busPosition - before, dir), 0.0f, length);
            const glm::vec2 onWay = before + dir * u;
            if (glm::distance(busPosition, onWay) > kOffTheWayMetres && length - u > kRejoinMetres + 2.0f) {
                // Where the straight line back would leave the road (a checkpoint's zone reached
                // before a corner, the way on round the corner), go by the nearest point of the way
                // instead of over the kerb and the sidewalk of the corner.
                const glm::vec2 rejoin = onWay + dir * kRejoinMetres;
                if (m_roads && !m_roads->empty() &&
                    !m_roads->clearLine(busPosition, rejoin, kRejoinClearance)) {
                    path.push_back(onWay);
                }
                path.push_back(rejoin);
            }
        }
    }
    constexpr size_t kTargetsAhead = 4;
    for (size_t i = planIndex; i < m_plan.size() && i < planIndex + kTargetsAhead; ++i) {
        const std::vector<glm::vec2>& leg = m_legs[i];
        for (size_t k = i == planIndex ? m_legNext[i] : 0; k < leg.size(); ++k) {
            path.push_back(leg[k]);
        }
        if (m_plan[i].kind == route::Target::Kind::Stop) {
            // Through the stop straight on, never round the corner after it.
            const Stop& s = m_stops[static_cast<size_t>(m_plan[i].chainIndex)];
            path.push_back(s.position + s.direction * 20.0f);
            return path;
        }
    }
    // Past the last checkpoint the bus goes straight on.
    if (path.size() >= 2) {
        const glm::vec2 dir = unitOr(path.back() - path[path.size() - 2], {0, 1});
        path.push_back(path.back() + dir * 20.0f);
    }
    return path;
}

Autopilot::Controls Autopilot::followPath(eng::DrivableVehicle& bus, size_t planIndex) {
    const glm::vec2 position = ground(bus.transform().position());
    const glm::vec2 forward = unitOr(ground(bus.transform().forward()), {0, 1});
    const float speed = bus.speedKmh();
    advanceLeg(planIndex, position);
    const TrafficCaution::Advice traffic = m_caution.advise(pathFrom(planIndex, position), speed, now());
    const std::vector<glm::vec2>& path = traffic.path;
    reportTrafficWait(traffic, speed);
    if (traffic.backOff && std::fabs(speed) < kStandingKmh) {
        emit("traffic_back_off", {{"blocker", traffic.blocker}, {"time", now()}});
        m_reverseUntil = now() + kReverseSeconds;
        m_reverseSteer = 0.0f;
    }
    const auto& tuning = bus.vehicleTuning();
    const float blend = std::clamp(std::fabs(speed) / std::max(tuning.highSpeedSteerKmh, 1.0f), 0.0f, 1.0f);
    const float maxSteer = tuning.maxSteerLowSpeedDegrees +
                           blend * (tuning.maxSteerHighSpeedDegrees - tuning.maxSteerLowSpeedDegrees);
    const float lookAhead = std::clamp(4.0f + 0.55f * std::fabs(speed) / 3.6f, 6.0f, 13.0f);
    const glm::vec2 rearAxle = position + forward * m_rearAxle;
    Controls c;
    c.steer =
        route::pursuitSteer(rearAxle, forward, route::pointAlong(path, lookAhead), m_wheelbase, maxSteer);

    // Slower into corners and to a stand at a stop's centre.
    std::vector<route::SpeedPoint> limits;
    float distance = 0.0f;
    for (size_t k = 1; k < path.size(); ++k) {
        distance += glm::distance(path[k - 1], path[k]);
        if (k + 1 < path.size()) {
            limits.push_back(
                {distance, route::cornerSpeedKmh(route::turnAngle(path[k - 1], path[k], path[k + 1]),
                                                 kCruiseKmh, kCornerKmh)});
        }
    }
    // The heading error now counts as a corner right here.
    const float headingError =
        route::turnAngle(position - forward, position, route::pointAlong(path, lookAhead));
    limits.push_back({0.0f, route::cornerSpeedKmh(headingError, kCruiseKmh, kCornerKmh)});
    float target = std::min(route::governedSpeedKmh(limits, kCruiseKmh, kPlanningDecelerationMps2),
                            traffic.speedLimitKmh);
    const route::Target& t = m_plan[planIndex];
    if (t.kind == route::Target::Kind::Stop) {
        const Stop& s = m_stops[static_cast<size_t>(t.chainIndex)];
        const float before = -glm::dot(position - s.position, s.direction);
        const float stopping =
            std::sqrt(2.0f * kStopDecelerationMps2 * std::max(0.0f, before - kStopLineMetres)) * 3.6f;
        target = std::min(target, before > kStopLineMetres ? std::max(stopping, kCreepKmh) : 0.0f);
    }
    const route::Pedals pedals = route::speedPedals(speed, target);
    c.throttle = pedals.throttle;
    c.brake = pedals.brake;
    if (target <= 0.0f && std::fabs(speed) < kStandingKmh) {
        c = hold(speed);
    }
    return c;
}

Autopilot::Controls Autopilot::approachStop(eng::DrivableVehicle& bus, size_t planIndex) {
    Stop& s = m_stops[static_cast<size_t>(m_plan[planIndex].chainIndex)];
    auto* pc = s.object ? s.object->getComponent<game::ParkingController>() : nullptr;
    const float speed = bus.speedKmh();
    if (!pc) {
        return hold(speed);
    }
    // Doors open, or the stay timer running: stand still until the exchange is over.
    if (s.opened || pc->isVehicleStayInParking) {
        m_backingIntoStop = false;
        return hold(speed);
    }
    const glm::vec2 position = ground(bus.transform().position());
    const float past = glm::dot(position - s.position, s.direction);
    if (past > kOvershootMetres && std::fabs(speed) < kStandingKmh) {
        m_backingIntoStop = true;
    }
    if (m_backingIntoStop) {
        if (past <= 0.0f) {
            m_backingIntoStop = false;
            return hold(speed);
        }
        Controls c;
        if (speed > kStandingKmh) {
            return hold(speed);
        }
        c.brake = std::fabs(speed) < 4.0f ? 0.4f : 0.0f; // reversing, the brake pedal drives backwards
        return c;
    }
    backOffWhenBesideTheStop(s, *pc, -past, speed);
    return followPath(bus, planIndex);
}

std::optional<Autopilot::Controls> Autopilot::realignForStop(eng::DrivableVehicle& bus, double t) {
    const Stop& s = m_stops[*m_realignStop];
    const float before = -glm::dot(ground(bus.transform().position()) - s.position, s.direction);
    if (before >= kRealignBeforeMetres || t > m_realignUntil || !m_caution.roomBehind(kReverseRoomMetres)) {
        m_realignStop.reset();
        return std::nullopt;
    }
    // Backing up, the steering turns the nose the other way: steer against the heading's error.
    const float turn = m_lastHeading.x * s.direction.y - m_lastHeading.y * s.direction.x;
    Controls c;
    c.brake = 0.6f; // standing, the brake pedal selects reverse and then drives backwards
    c.steer = std::clamp(-2.0f * turn, -1.0f, 1.0f);
    return c;
}

void Autopilot::backOffWhenBesideTheStop(const Stop& s, const game::ParkingController& pc, float before,
                                         float speedKmh) {
    // Pushed off its lane on the way (backing off from traffic, swerving round it), the bus can reach
    // the stop's line beside the stop's zone; it would stand there for good. Back up and come in again.
    const bool atTheLine = before <= kStopLineMetres && std::fabs(speedKmh) < kStandingKmh;
    if (!atTheLine || s.opened || pc.isVehicleStayInParking) {
        m_besideStopSince = -1.0;
        return;
    }
    const double t = now();
    if (m_besideStopSince < 0.0) {
        m_besideStopSince = t;
    } else if (t - m_besideStopSince > kBesideStopSeconds) {
        eng::logInfo("Autopilot: the bus stands beside the zone of {}; backing up to come in again", s.name);
        m_realignStop = static_cast<size_t>(&s - m_stops.data());
        m_realignUntil = t + kRealignSeconds;
        m_besideStopSince = -1.0;
    }
}

} // namespace app

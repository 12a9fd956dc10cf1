// The autopilot plays every level that the gameplay scene lists with a complete template, headless
// with a fixed seed from a fresh data folder (so every level but the first, and every bus but the
// first, is still locked), and must finish it with at least a fifth of its time left.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct AutoplayRun {
    int exitCode = -1;
    std::vector<json> lines;

    std::vector<json> events(const std::string& name) const {
        std::vector<json> out;
        for (const json& j : lines) {
            if (j.value("type", "") == "autoplay" && j.value("event", "") == name) {
                out.push_back(j);
            }
        }
        return out;
    }
};

AutoplayRun autoplay(int level, int bus, int seed, int fps = 30, bool traffic = true) {
    const fs::path data =
        fs::temp_directory_path() / ("busgame-autoplay-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(level) + "-" + std::to_string(bus));
    fs::remove_all(data);
    fs::create_directories(data);
    const std::string cmd = std::string(BUSGAME_BINARY) + " --headless --fps " + std::to_string(fps) +
                            " --seed " + std::to_string(seed) + " --data-dir " + data.string() +
                            " --autoplay " + std::to_string(level) + " --bus " + std::to_string(bus) +
                            (traffic ? "" : " --no-traffic") + " 2>/dev/null";
    AutoplayRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        return run;
    }
    std::string raw;
    std::array<char, 8192> buf;
    while (fgets(buf.data(), buf.size(), p)) {
        raw += buf.data();
    }
    const int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < raw.size()) {
        const size_t end = raw.find('\n', start);
        json j = json::parse(raw.substr(start, end - start), nullptr, false);
        if (!j.is_discarded()) {
            run.lines.push_back(std::move(j));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    fs::remove_all(data);
    return run;
}

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in, nullptr, false);
}

bool hasComponent(const json& object, const std::string& type) {
    if (object.contains("components")) {
        for (const json& c : object["components"]) {
            if (c.value("type", "") == type) {
                return true;
            }
        }
    }
    if (object.contains("template") && object["template"].is_string()) {
        const json t = readJson(fs::path(BUSGAME_SOURCE_DIR) / "assets" / "templates" /
                                (object["template"].get<std::string>() + ".json"));
        if (!t.is_discarded() && t.contains("root") && hasComponent(t["root"], type)) {
            return true;
        }
    }
    if (object.contains("children")) {
        for (const json& child : object["children"]) {
            if (hasComponent(child, type)) {
                return true;
            }
        }
    }
    return false;
}

/// Levels of the gameplay scene's level loader whose template exists with a countdown and a route
/// (checkpoints or bus stops), and that have a start point.
std::vector<int> playableLevels() {
    const fs::path assets = fs::path(BUSGAME_SOURCE_DIR) / "assets";
    const json scene = readJson(assets / "scenes" / "gameplay.json");
    std::vector<int> levels;
    if (scene.is_discarded()) {
        return levels;
    }
    json templates = json::array();
    std::string positionsPath;
    std::function<void(const json&)> findLoader = [&](const json& o) {
        for (const json& c : o.value("components", json::array())) {
            if (c.value("type", "") == "LevelLoader") {
                templates = c.value("levelsArray", json::array());
                positionsPath = c.value("vehiclePositions", "");
            }
        }
        for (const json& child : o.value("children", json::array())) {
            findLoader(child);
        }
    };
    size_t startPoints = 0;
    for (const json& o : scene.value("objects", json::array())) {
        findLoader(o);
    }
    for (const json& o : scene.value("objects", json::array())) {
        if (o.value("name", "") == positionsPath) {
            startPoints = o.value("children", json::array()).size();
        }
    }
    for (size_t i = 0; i < templates.size() && i < startPoints; ++i) {
        const json level = readJson(assets / "templates" / (templates[i].get<std::string>() + ".json"));
        if (level.is_discarded() || !level.contains("root")) {
            continue;
        }
        const json& root = level["root"];
        if (hasComponent(root, "Timer") &&
            (hasComponent(root, "CheckPointController") || hasComponent(root, "ParkingController"))) {
            levels.push_back(static_cast<int>(i));
        }
    }
    return levels;
}

class AutoplayLevel : public ::testing::TestWithParam<int> {};

TEST_P(AutoplayLevel, CompletesWithAFifthOfItsTimeLeft) {
    const int level = GetParam();
    const AutoplayRun run = autoplay(level, 0, 7);
    ASSERT_EQ(run.exitCode, 0) << "the autopilot did not complete level " << level;

    const auto starts = run.events("level_start");
    ASSERT_EQ(starts.size(), 1u);
    // With the town's traffic: the pools and the level's own path-following vehicles.
    EXPECT_GE(starts[0]["pedestrians"].get<int>(), 20);
    EXPECT_GE(starts[0]["vehicles"].get<int>(), 12 + 2);
    const auto ends = run.events("level_end");
    ASSERT_EQ(ends.size(), 1u);
    const json& end = ends[0];
    EXPECT_EQ(end["level"], level);
    EXPECT_EQ(end["result"], "completed");
    const float limit = end["timeLimit"].get<float>();
    ASSERT_GT(limit, 0.0f);
    EXPECT_GE(end["remaining"].get<float>(), 0.2f * limit) << "too slow for level " << level;
    // It never runs into a pedestrian (a graze of its side by somebody at the kerb is told apart).
    for (const json& touch : run.events("pedestrian_touched")) {
        EXPECT_FALSE(touch["inTheWay"].get<bool>())
            << "ran into " << touch["pedestrian"] << " at " << touch["speedKmh"] << " km/h, " << touch["time"]
            << " s";
    }

    // Every stop of the chain was served, in chain order, each opening its doors before closing them.
    const size_t stops = starts[0]["stops"].get<size_t>();
    const auto reached = run.events("stop_reached");
    const auto opened = run.events("doors_opened");
    const auto closed = run.events("doors_closed");
    ASSERT_EQ(reached.size(), stops);
    ASSERT_EQ(opened.size(), stops);
    for (size_t i = 0; i < stops; ++i) {
        EXPECT_EQ(reached[i]["index"], i);
        EXPECT_EQ(opened[i]["index"], i);
        EXPECT_LE(reached[i]["time"].get<float>(), opened[i]["time"].get<float>());
    }
    // A last stop without passengers ends the level with its doors still open; every other stop
    // closes them once everybody has boarded and alighted.
    ASSERT_GE(closed.size() + 1, stops);
    for (size_t i = 0; i < closed.size(); ++i) {
        EXPECT_EQ(closed[i]["index"], i);
        EXPECT_EQ(closed[i]["boarded"], opened[i]["boarding"]);
        EXPECT_EQ(closed[i]["alighted"], opened[i]["alighting"]);
    }
    // Checkpoints are passed in chain order.
    const auto checkpoints = run.events("checkpoint");
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        EXPECT_EQ(checkpoints[i]["index"], i);
    }
    // Each coin picked up pays 20. Coins picked up in one frame are all told with the coins in hand
    // after that frame, so a run of equal counts ends 20 per coin above the count before the run.
    const auto coins = run.events("coin");
    for (size_t i = 1; i < coins.size(); ++i) {
        const int now = coins[i]["coins"].get<int>();
        size_t first = i; // the first coin told with this count
        while (first > 0 && coins[first - 1]["coins"].get<int>() == now) {
            --first;
        }
        const bool lastOfRun = i + 1 == coins.size() || coins[i + 1]["coins"].get<int>() != now;
        if (first > 0 && lastOfRun) {
            EXPECT_EQ(now, coins[first - 1]["coins"].get<int>() + 20 * static_cast<int>(i + 1 - first))
                << "coin " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutoplayLevel, ::testing::ValuesIn(playableLevels()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AutoplayLevel);

TEST(Autoplay, ABusPushedBesideAStopsZoneBacksUpAndComesInAgain) {
    // Level 0 with seed 1 at 60 frames a second: backing off from a pedestrian and steering round
    // traffic bring the bus to the stop's line a few metres beside its zone. It used to stand there
    // until the countdown ran out.
    const AutoplayRun run = autoplay(0, 0, 1, 60);
    ASSERT_EQ(run.exitCode, 0) << "the autopilot did not complete level 0";
    const auto ends = run.events("level_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(run.events("doors_opened").size(), 1u);
    EXPECT_GE(ends[0]["remaining"].get<float>(), 0.2f * ends[0]["timeLimit"].get<float>());
}

TEST(Autoplay, TheCountdownDoesNotDependOnTheFrameRate) {
    // Below 10 frames a second the physics steps of a frame cannot simulate all of its time; the
    // game slows down instead of letting the countdown run ahead of the bus. Without traffic, whose
    // meetings with the bus differ with the moments the autopilot looks, the two runs drive alike.
    const AutoplayRun fast = autoplay(2, 0, 7, 60, false);
    const AutoplayRun slow = autoplay(2, 0, 7, 5, false);
    ASSERT_EQ(fast.exitCode, 0);
    ASSERT_EQ(slow.exitCode, 0);
    ASSERT_EQ(fast.events("level_end").size(), 1u);
    ASSERT_EQ(slow.events("level_end").size(), 1u);
    ASSERT_EQ(fast.events("level_start").size(), 1u);
    EXPECT_EQ(fast.events("level_start")[0]["pedestrians"], 0);
    EXPECT_EQ(fast.events("level_start")[0]["vehicles"], 0);
    const json a = fast.events("level_end")[0];
    const json b = slow.events("level_end")[0];
    // Every timed wait and arrival of the level resumes on a frame, a tenth of a game second apart at
    // 5 fps: over the level's dozen or so of them the two runs may differ by some tenths.
    EXPECT_NEAR(a["remaining"].get<double>(), b["remaining"].get<double>(), 1.0);
    EXPECT_EQ(a["coins"], b["coins"]);
    EXPECT_GT(b["clock"].get<double>(), 1.8 * a["clock"].get<double>())
        << "at 5 fps the game runs at half speed";
}

TEST(Autoplay, SameSeedSameRunAndALockedBusIsNotBought) {
    // Bus 3 is locked on a fresh installation: the autopilot drives it without buying it, so the
    // coins after the level are the start balance plus what the level paid, as with the first bus.
    const AutoplayRun first = autoplay(0, 3, 11);
    const AutoplayRun again = autoplay(0, 3, 11);
    const AutoplayRun ownBus = autoplay(0, 0, 11);
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(ownBus.exitCode, 0);
    std::vector<json> a, b;
    for (const json& j : first.lines) {
        if (j.value("type", "") == "autoplay") {
            a.push_back(j);
        }
    }
    for (const json& j : again.lines) {
        if (j.value("type", "") == "autoplay") {
            b.push_back(j);
        }
    }
    EXPECT_EQ(a, b) << "two runs with one seed must print the same milestones";
    ASSERT_EQ(first.events("level_end").size(), 1u);
    ASSERT_EQ(ownBus.events("level_end").size(), 1u);
    EXPECT_EQ(first.events("level_end")[0]["coins"], ownBus.events("level_end")[0]["coins"]);
}

} // namespace

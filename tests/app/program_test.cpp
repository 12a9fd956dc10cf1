/*
 * Starts the real program headless on a data folder of the test's own and checks its exit code and
 * the JSON lines it prints. A test first puts the files it needs under dir, then calls run, which
 * writes the script itself, or runWith, which takes bare arguments, and sorts the printed lines
 * with ofType. Runs within one test share the data folder, so a later run sees what an earlier one
 * saved; the next test starts with a new one. Exit code 3 stands for a script that failed and 2
 * for game files that were refused.
 */
#include "app/program_runner.h"
#include "engine/platform/sqlite/sqlite_preferences.h"

#include <climits>

namespace {

using namespace program_test;

TEST_F(Program, ReachesTheMainMenuTwoSecondsAfterStart) {
    RunResult r = run("wait 2\nscene\n");
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    auto scenes = ofType(r, "scene");
    ASSERT_EQ(scenes.size(), 1u) << r.raw;
    EXPECT_EQ(scenes[0]["name"], "MainMenu");
    EXPECT_EQ(scenes[0]["index"], -1);
}

TEST_F(Program, UnknownRelayTargetEndsInTheMainMenuWithAnErrorLogged) {
    // The first wait brings the program to the main menu, so the relay is called from there. The
    // second gives the failed load time to finish before the scene is asked for.
    RunResult r = run("wait 2\ncall ZorvApplication.LoadLevel NoSuchScene\nwait 0.5\nscene\n");
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    auto scenes = ofType(r, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "MainMenu");
    bool errorLogged = false;
    for (const json& j : ofType(r, "event")) {
        // The event is tested first because other events need not carry a level or a text, and
        // indexing a const json with an absent key is undefined.
        if (j["event"] == "log" && j["level"] == "error" &&
            j["text"].get<std::string>().find("NoSuchScene") != std::string::npos) {
            errorLogged = true;
        }
    }
    EXPECT_TRUE(errorLogged) << r.raw;
}

// One row of the table: the name becomes part of the test's name, so it may hold only letters and
// digits, and expect is a piece of the error text rather than the whole of it.
struct BadScript {
    const char* name;
    const char* script;
    const char* expect;
};

class FailingScripts : public Program, public ::testing::WithParamInterface<BadScript> {};

// Every script in the table ends with a scene command after the bad line. An empty list of scene
// lines therefore shows that the run stopped at the error instead of reporting it and going on.
TEST_P(FailingScripts, StopTheRunWithAnErrorLineAndANonZeroExit) {
    RunResult r = run(GetParam().script);
    EXPECT_EQ(r.exitCode, 3) << r.raw;
    auto errors = ofType(r, "error");
    ASSERT_EQ(errors.size(), 1u) << r.raw;
    EXPECT_NE(errors[0]["text"].get<std::string>().find(GetParam().expect), std::string::npos) << r.raw;
    EXPECT_TRUE(ofType(r, "scene").empty()) << "nothing after the failing line runs";
}

// The numeric rows climb past successive limits: 1e17 is beyond a day, 1e300 is beyond the 64-bit
// integers but still a double, and 1e999 overflows a double. 9223372036854775807 is the largest
// signed 64-bit value and 18446744073709551616 is 2^64, which fits no 64-bit type. The byte 0xff
// cannot occur in UTF-8; as runWith expects each printed line to parse as JSON, the error line
// must not repeat that byte raw.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingScripts,
    ::testing::Values(
        BadScript{"UnknownCommand", "frames 2\nfly away\nscene\n", "unknown command 'fly'"},
        BadScript{"UnknownOperation", "call ZorvStartLoading.Fly\nscene\n", "no operation 'Fly'"},
        BadScript{"UnknownTarget", "call Nobody.LoadLevel x\nscene\n", "unknown operation"},
        BadScript{"BadWait", "wait soon\nscene\n", "wait needs a number"},
        BadScript{"BadArgumentCount", "call ZorvApplication.LoadLevel\nscene\n", "argument"},
        BadScript{"UnknownPath", "get Nowhere/Thing\nscene\n", "no object at path"},
        BadScript{"ExtraArgument", "scene now\nscene\n", "takes no arguments"},
        BadScript{"NegativeWait", "wait -1\nscene\n", "from 0 to 86400"},
        BadScript{"WaitBeyondADay", "wait 1e17\nscene\n", "from 0 to 86400"},
        BadScript{"WaitBeyondEveryWholeNumber", "wait 1e300\nscene\n", "from 0 to 86400"},
        BadScript{"WaitBeyondADouble", "wait 1e999\nscene\n", "from 0 to 86400"},
        BadScript{"FramesBeyondTheLimit", "frames 9223372036854775807\nscene\n", "from 0 to 10000000"},
        BadScript{"FramesBeyondALong", "frames 18446744073709551616\nscene\n", "from 0 to 10000000"},
        BadScript{"ArgumentBeyondItsParameter", "wait 2\ncall MainMenus.SelectedLevelNo 1e300\nscene\n",
                  "from -2147483648 to 2147483647"},
        BadScript{"ArgumentThatIsNoUtf8", "wait 2\ncall MainMenus.SelectedLevelNo \"\xff\"\nscene\n",
                  "expected a whole number"},
        BadScript{"FractionForAWholeNumber", "wait 2\ncall MainMenus.SelectedLevelNo 1.5\nscene\n",
                  "expected a whole number"}),
    [](const ::testing::TestParamInfo<BadScript>& info) { return info.param.name; });

TEST_F(Program, AScriptThatCannotBeReadWholeFailsTheRun) {
    fs::create_directories(dir / "folder");
    // Three different failures have to end alike: a folder is no readable file, /dev/zero has no
    // end, and the last path does not exist. The endless one also shows that reading stops at some
    // limit, or the test would hang.
    for (const std::string& script :
         {(dir / "folder").string(), std::string("/dev/zero"), (dir / "missing.txt").string()}) {
        RunResult r = runWith("--script " + script);
        EXPECT_EQ(r.exitCode, 3) << script << r.raw;
        auto errors = ofType(r, "error");
        ASSERT_EQ(errors.size(), 1u) << script << r.raw;
        EXPECT_NE(errors[0]["text"].get<std::string>().find("cannot read script"), std::string::npos)
            << r.raw;
    }
}

// Unlike an unreadable script, unreadable settings do not end the run. /dev/zero never reaches its
// end, so the reader has to give up at its size limit, log that, and let the program go on to the
// menu.
TEST_F(Program, EditionSettingsThatCannotBeReadWholeLeaveTheDefaults) {
    std::ofstream(dir / "script.txt") << "wait 2\nscene\n";
    RunResult r = runWith("--config /dev/zero --script " + (dir / "script.txt").string());
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    ASSERT_EQ(ofType(r, "scene").size(), 1u) << r.raw;
    EXPECT_EQ(ofType(r, "scene")[0]["name"], "MainMenu");
    bool logged = false;
    for (const json& j : ofType(r, "event")) {
        logged |= j.value("text", "").find("larger than") != std::string::npos;
    }
    EXPECT_TRUE(logged) << r.raw;
}

TEST_F(Program, NonFiniteOrOutOfRangeNumbersOnTheCommandLineAreRefused) {
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold, and 1e3 is
    // refused although it equals a whole number.
    for (const char* args : {"--fps nan", "--fps inf", "--fps -nan", "--fps 0", "--fps 1e300", "--at nan",
                             "--at inf", "--at 1e300", "--at -1", "--autoplay 1e300", "--seed -1",
                             "--seed 18446744073709551616", "--seed 1e3"}) {
        // The valid autoplay option comes last, so even a bad autoplay value before it has to be
        // refused and not simply replaced by the later one.
        RunResult r = runWith(std::string(args) + " --autoplay 0");
        EXPECT_NE(r.exitCode, 0) << args << r.raw;
        EXPECT_TRUE(ofType(r, "autoplay").empty()) << args << ": the run never starts";
    }
}

TEST_F(Program, ValidationRefusesWhatTheLevelWouldRefuseOrNeverReach) {
    // One way to spoil a level: apply changes the checkpoint in place, and expect is the field
    // that the logged message must name.
    struct Damage {
        const char* name;
        std::function<void(json& checkpoint)> apply;
        const char* expect;
    };
    // The first damage gives the box a height of 0. The second puts the checkpoint at -2147483649,
    // one below the smallest 32-bit integer.
    const Damage damages[] = {
        {"a flat checkpoint",
         [](json& cp) {
             cp["components"][0]["size"] = {11, 0, 3};
         },
         "BoxCollider.size"},
        {"a checkpoint far below the town", [](json& cp) { cp["position"][1] = -2147483649LL; }, "position"},
    };
    fs::path assets = dir / "assets";
    fs::copy(BUSGAME_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
    const fs::path level = assets / "templates" / "level_3.json";
    // Kept in memory because the file is overwritten in each round; every damage starts from this
    // copy, so the damages do not add up.
    const json original = json::parse(std::ifstream(level));
    // The untouched copy must pass first, otherwise a later exit code 2 could come from something
    // other than the damage.
    EXPECT_EQ(runWith("--validate --assets " + assets.string()).exitCode, 0) << "the shipped files pass";
    for (const Damage& d : damages) {
        json damaged = original;
        json& checkpoint = damaged["root"]["children"][0]["children"][0];
        // Guards the fixed path into the template. Indexing a json that is not const adds null
        // entries where nothing exists, so a changed level layout could otherwise be damaged in
        // the wrong place without notice.
        ASSERT_EQ(checkpoint["components"][0]["type"], "BoxCollider");
        d.apply(checkpoint);
        std::ofstream(level) << damaged.dump(1);
        std::ofstream(dir / "script.txt") << "quit\n";
        RunResult r =
            runWith("--validate --assets " + assets.string() + " --script " + (dir / "script.txt").string());
        EXPECT_EQ(r.exitCode, 2) << d.name << r.raw;
        bool named = false;
        for (const json& j : ofType(r, "event")) {
            std::string t = j.value("text", "");
            // File and field must stand in the same message; two separate messages with one each
            // do not count.
            named |= t.find("level_3.json") != std::string::npos && t.find(d.expect) != std::string::npos;
        }
        EXPECT_TRUE(named) << d.name << r.raw;
    }
}

TEST_F(Program, ASoakPlaysTheLevelsInTurnAndSummarises) {
    std::ofstream(dir / "edition.json") << R"({"ads": {"default": {"failureMode": "random"}}})";
    // Seed 16 leaves the first level with the back key: the soak has to find its way from the level
    // selection back to the main menu and go on with the next level.
    RunResult r = runWith("--fps 30 --seed 16 --soak 0.05 --config " + (dir / "edition.json").string());
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    std::vector<json> levels, summaries;
    for (const json& j : ofType(r, "soak")) {
        // Level and summary lines share the type soak and differ only in their event, so they are
        // split here with their printed order kept.
        if (j["event"] == "level") {
            levels.push_back(j);
        } else if (j["event"] == "summary") {
            summaries.push_back(j);
        }
    }
    ASSERT_EQ(summaries.size(), 1u) << r.raw;
    ASSERT_GE(levels.size(), 1u) << r.raw;
    EXPECT_EQ(levels[0]["result"], "left") << r.raw;
    EXPECT_EQ(summaries[0]["levels"], levels.size());
    // Walks the lines in printed order and stops at the first finished level, so coins collected
    // in later levels are not held against it.
    for (const json& j : r.lines) {
        if (j.value("type", "") == "soak" && j.value("event", "") == "level") {
            break;
        }
        // The first level, left at once, reaches none of its coins.
        EXPECT_FALSE(j.value("type", "") == "autoplay" && j.value("event", "") == "coin") << j.dump();
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        // The soak starts over after ten levels: entry 9 is level 9 and entry 10 is level 0 again.
        EXPECT_EQ(levels[i]["level"], i % 10) << "level after level";
        EXPECT_NE(levels[i]["result"], "timeout") << levels[i].dump();
        EXPECT_GT(levels[i]["rssMb"].get<double>(), 0.0);
    }
}

TEST_F(Program, GetPrintsTheObjectAndItsComponentFields) {
    // One frame is enough for the start-up scene to exist and too short for it to have moved on to
    // the menu.
    RunResult r = run("frames 1\nget StartUp\n");
    auto gets = ofType(r, "get");
    ASSERT_EQ(gets.size(), 1u) << r.raw;
    EXPECT_EQ(gets[0]["active"], true);
    EXPECT_EQ(gets[0]["components"][0]["type"], "ZorvStartLoading");
    EXPECT_EQ(gets[0]["components"][0]["fields"]["SceneToLoad"], "MainMenu");
}

TEST_F(Program, ADamagedPreferencesFileDoesNotStopTheGame) {
    // Written before the first start, so the program meets these bytes where it expects its
    // database.
    std::ofstream(dir / "data" / "prefs.db") << "this is not a database, just some damaged bytes........";
    RunResult r = run("wait 2\nscene\nprefs\n");
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    ASSERT_EQ(ofType(r, "scene").size(), 1u);
    EXPECT_EQ(ofType(r, "scene")[0]["name"], "MainMenu");
    bool backup = false;
    for (const auto& e : fs::directory_iterator(dir / "data")) {
        // A result of 0 means the name begins with this text; whatever follows it is left open.
        backup |= e.path().filename().string().find("prefs.db.damaged") == 0;
    }
    EXPECT_TRUE(backup) << "the damaged file is kept aside";
}

TEST_F(Program, AHostileSaveIsBroughtIntoRangeSoThePlayerCanStillPlay) {
    {
        // The inner block lets the store go out of scope before the program opens the same file.
        auto store = eng::SqlitePreferences::open((dir / "data" / "prefs.db").string());
        // Three of the five values need correcting: INT_MIN is below the first level, the coins
        // are text instead of a number, and -4 is a negative counter. The two vehicle keys are
        // valid and make the save look like one already in use.
        store->setInt("UNLOCK_VEHICLE", INT_MIN);
        store->setString("COINS_IN_HAND", "2600");
        store->setInt("Vehicles", 1);
        store->setInt("UnlockedVehiclesStatus_0", 1);
        store->setInt("AdsGameStartEvenOdd", -4);
        ASSERT_TRUE(store->save());
    }
    RunResult r = run("wait 2\npress Menu/Canvas/MainMenuPanel/PlayButton\nwait 4\nstate\n"
                      "press Menu/Canvas/LevelSelectionPanel/NextButton\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << "the Next button works: "
                             << r.raw.substr(r.raw.size() > 2000 ? r.raw.size() - 2000 : 0);
    ASSERT_EQ(ofType(r, "state").size(), 1u);
    const json state = ofType(r, "state")[0]["values"];
    EXPECT_EQ(state["UnlockedLevel"], 1);
    EXPECT_EQ(state["currentLevel"], 0);
    EXPECT_EQ(state["coinsInHand"], 2600);
    int corrections = 0;
    for (const json& e : ofType(r, "event")) {
        if (e.value("level", "") == "warning" &&
            e.value("text", "").find("Saved preference") != std::string::npos) {
            ++corrections;
        }
    }
    // One warning for each bad value; a higher count would mean that a valid key was changed too.
    EXPECT_EQ(corrections, 3);

    auto store = eng::SqlitePreferences::open((dir / "data" / "prefs.db").string());
    EXPECT_EQ(store->getInt("UNLOCK_VEHICLE"), 1);
    EXPECT_EQ(store->getInt("COINS_IN_HAND"), 2600) << "the coins are stored as a number again";
    // The fallback of -1 lies outside the accepted range 0 to 3, so a missing key fails the check
    // as well.
    const int counter = store->getInt("AdsGameStartEvenOdd", -1);
    EXPECT_TRUE(counter >= 0 && counter <= 3) << counter;
}

// SceneToLoad gets the number 5 where the scene's name belongs. The file is still well-formed
// JSON, so the error has to come from checking the field, and one message must name the file, the
// object and the field.
TEST_F(Program, ABrokenSceneFileExitsWithAClearErrorInsteadOfCrashing) {
    fs::path assets = dir / "assets";
    fs::copy(BUSGAME_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
    std::ofstream(assets / "scenes" / "startup.json")
        << R"({"format": 1, "objects": [{"name": "StartUp", "components": [{"type": "ZorvStartLoading", "SceneToLoad": 5}]}]})";
    RunResult r = run("wait 2\nscene\n", "--assets " + assets.string());
    EXPECT_EQ(r.exitCode, 2) << r.raw;
    bool named = false;
    for (const json& j : ofType(r, "event")) {
        std::string t = j.value("text", "");
        named |= t.find("startup.json") != std::string::npos && t.find("StartUp") != std::string::npos &&
                 t.find("SceneToLoad") != std::string::npos;
    }
    EXPECT_TRUE(named) << r.raw;
}

// The three runs depend on their order and on sharing a data folder: the first checks the files
// and leaves the validated record, the second finds it and skips the check, and the third must
// notice that one file has changed since.
TEST_F(Program, StartsOnFilesThatPassedTheirCheckSkipItAndAnyChangeChecksAgain) {
    fs::path assets = dir / "assets";
    fs::copy(BUSGAME_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
    // Tells from the log whether a run relied on the earlier check.
    auto skipped = [](const RunResult& r) {
        for (const json& j : r.lines) {
            if (j.value("event", "") == "log" &&
                j.value("text", "").find("not checked again") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const std::string args = "--assets " + assets.string();
    RunResult first = run("wait 2\nscene\n", args);
    EXPECT_EQ(first.exitCode, 0) << first.raw;
    EXPECT_FALSE(skipped(first)) << "files nobody checked yet are checked";
    EXPECT_TRUE(fs::exists(dir / "data" / "validated"));
    RunResult second = run("wait 2\nscene\n", args);
    EXPECT_EQ(second.exitCode, 0) << second.raw;
    EXPECT_TRUE(skipped(second));

    // A broken level is not loaded at start-up, but changing its file makes the start check it.
    std::ofstream(assets / "templates" / "level_7.json", std::ios::trunc)
        << R"({"format": 1, "root": {"name": "Level7", "components": [{"type": "NoSuchComponent"}]}})";
    RunResult third = run("wait 2\nscene\n", args);
    // The second run proved that the skip works, so this failure shows that the changed file alone
    // brought the check back.
    EXPECT_EQ(third.exitCode, 2) << third.raw;
    EXPECT_FALSE(skipped(third));
    EXPECT_NE(third.raw.find("level_7.json"), std::string::npos) << third.raw;
}

TEST_F(Program, StatsPrintFramePercentilesAndPeakMemoryAtTheEnd) {
    RunResult r = run("wait 2\nquit\n", "--stats");
    EXPECT_EQ(r.exitCode, 0) << r.raw;
    const std::vector<json> stats = ofType(r, "stats");
    ASSERT_EQ(stats.size(), 1u) << r.raw;
    // Two seconds of waiting give at least 120 frames at 60 a second.
    EXPECT_GE(stats[0]["frames"].get<int>(), 120);
    EXPECT_GT(stats[0]["frame_ms"]["max"].get<double>(), 0.0);
    // Frame times depend on the machine, so only their order is compared, not their size.
    EXPECT_LE(stats[0]["frame_ms"]["p50"].get<double>(), stats[0]["frame_ms"]["p99"].get<double>());
    EXPECT_EQ(stats[0]["render_submit_ms"]["max"], 0.0) << "a headless run draws nothing";
    EXPECT_GT(stats[0]["peak_rss_mb"].get<double>(), 0.0);
    EXPECT_GT(stats[0]["scenes"]["MainMenu"]["frames"].get<int>(), 0) << "the menu opens after 1.2 s";
}

} // namespace

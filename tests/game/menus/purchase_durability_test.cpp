// A purchase, and a coin picked up in a level, must be on disk the moment the player sees them: the
// real program is killed (no orderly end, so nothing pending is saved) right after it buys a bus or
// reports a coin, and a new run must find them.
#include "support/temp_dir.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the game as a child process and reads what it prints. Every run in a test uses the same
// data folder, so the second run sees just what the killed one had left on disk.
class PurchaseDurability : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(BUSGAME_BINARY)) {
            GTEST_SKIP() << "busgame is not built";
        }
        fs::create_directories(dir / "data");
    }

    /// Starts busgame headless on `script`; kills it with SIGKILL as soon as a printed line contains
    /// `killOn` (when given). Returns every printed line.
    std::vector<std::string> run(const std::string& script, const std::string& killOn, bool* killed) {
        const fs::path scriptPath = dir / "script.txt";
        std::ofstream(scriptPath) << script;
        return runWith({"--script", scriptPath.string()}, killOn, killed);
    }
    /// The same with other arguments after the data folder.
    std::vector<std::string> runWith(const std::vector<std::string>& args, const std::string& killOn,
                                     bool* killed) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's standard output becomes the pipe's write end; the two original
            // descriptors are then surplus and closed.
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string data = (dir / "data").string();
            // These pointers borrow from `data` and `args`, which stay alive until execv replaces
            // the process. The list must end with a null pointer.
            std::vector<const char*> argv = {BUSGAME_BINARY, "--headless", "--data-dir", data.c_str()};
            for (const std::string& a : args) {
                argv.push_back(a.c_str());
            }
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stderr);
            execv(BUSGAME_BINARY, const_cast<char* const*>(argv.data()));
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // The parent must drop its own write end, or fgets would never see end of file after the
        // child exits.
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        std::vector<std::string> lines;
        // A printed line longer than 8191 characters would arrive as several entries.
        std::array<char, 8192> buf;
        *killed = false;
        while (fgets(buf.data(), buf.size(), out)) {
            lines.emplace_back(buf.data());
            if (!killOn.empty() && lines.back().find(killOn) != std::string::npos) {
                // SIGKILL cannot be caught, so no shutdown code gets to save anything.
                kill(pid, SIGKILL);
                *killed = true;
                break;
            }
        }
        fclose(out);
        int status = 0;
        // Reaps the child, so it is gone before another run opens the same data folder.
        waitpid(pid, &status, 0);
        return lines;
    }

    // Starts a fresh run that prints its saved values and quits. The result stays null when no
    // such line appears, which callers check with is_object.
    json savedPrefs() {
        bool killed = false;
        json prefs;
        for (const std::string& line : run("wait 2\nprefs\nquit\n", "", &killed)) {
            // With exceptions off, text that is not JSON gives a discarded value, which is no
            // object and is skipped.
            json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.value("type", "") == "prefs") {
                prefs = j["values"];
            }
        }
        return prefs;
    }

    // Must stay declared before `dir`, which is initialised from it.
    testing_support::TempDir temp{"busgame-durability"};
    fs::path dir = temp.path();
};

TEST_F(PurchaseDurability, ABusBoughtJustBeforeAKillIsStillOwnedWithItsCoinsSpent) {
    // The long final wait keeps the game running, so the kill and not the script's end stops it.
    const std::string buy = "wait 2\n"
                            "press Menu/Canvas/MainMenuPanel/PlayButton\n"
                            "wait 4\n"
                            "press Menu/Canvas/LevelSelectionPanel/NextButton\n"
                            "press Menu/Canvas/VehicleSelectionPanel/NextVehicle\n"
                            "press Menu/Canvas/VehicleSelectionPanel/InfoCard/SelectButton\n"
                            "wait 100000\n";
    bool killed = false;
    run(buy, "bought bus 1", &killed);
    ASSERT_TRUE(killed) << "the purchase was never reported";

    const json prefs = savedPrefs();
    ASSERT_TRUE(prefs.is_object()) << "no prefs line";
    // 2500 coins less the bus's price of 2000 leaves 500.
    EXPECT_EQ(prefs.value("COINS_IN_HAND", -1), 500);
    EXPECT_EQ(prefs.value("UnlockedVehiclesStatus_1", -1), 1);
}

TEST_F(PurchaseDurability, ACoinReportedJustBeforeAKillIsInTheSavedBalance) {
    bool killed = false;
    const std::vector<std::string> lines = runWith({"--autoplay", "0"}, "\"event\":\"coin\"", &killed);
    ASSERT_TRUE(killed) << "the autopilot never reported a coin";
    // Reading stops at the matching line, so the last entry is the coin report.
    const json coin = json::parse(lines.back(), nullptr, false);
    ASSERT_TRUE(coin.is_object());
    const int balance = coin.value("coins", 0);
    EXPECT_GT(balance, 2500);

    const json prefs = savedPrefs();
    ASSERT_TRUE(prefs.is_object()) << "no prefs line";
    // At least, not equal: the autopilot may pick up another coin between the report and the kill.
    EXPECT_GE(prefs.value("COINS_IN_HAND", -1), balance) << "the coin was saved before it was reported";
}

} // namespace

// A purchase must be on disk the moment it is made: the real program is killed (no orderly end, so
// nothing pending is saved) right after it buys a bus, and a new run must find both the balance and
// the bus.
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

class PurchaseDurability : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(BUSGAME_BINARY)) {
            GTEST_SKIP() << "busgame is not built";
        }
        dir = fs::temp_directory_path() / ("busgame-menus-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Starts busgame headless on `script`; kills it with SIGKILL as soon as a printed line contains
    /// `killOn` (when given). Returns every printed line.
    std::vector<std::string> run(const std::string& script, const std::string& killOn, bool* killed) {
        const fs::path scriptPath = dir / "script.txt";
        std::ofstream(scriptPath) << script;
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string data = (dir / "data").string();
            const std::string scriptArg = scriptPath.string();
            freopen("/dev/null", "w", stderr);
            execl(BUSGAME_BINARY, BUSGAME_BINARY, "--headless", "--data-dir", data.c_str(), "--script",
                  scriptArg.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        std::vector<std::string> lines;
        std::array<char, 8192> buf;
        *killed = false;
        while (fgets(buf.data(), buf.size(), out)) {
            lines.emplace_back(buf.data());
            if (!killOn.empty() && lines.back().find(killOn) != std::string::npos) {
                kill(pid, SIGKILL);
                *killed = true;
                break;
            }
        }
        fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        return lines;
    }

    fs::path dir;
};

TEST_F(PurchaseDurability, ABusBoughtJustBeforeAKillIsStillOwnedWithItsCoinsSpent) {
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

    const std::vector<std::string> lines = run("wait 2\nprefs\nquit\n", "", &killed);
    json prefs;
    for (const std::string& line : lines) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("type", "") == "prefs") {
            prefs = j["values"];
        }
    }
    ASSERT_TRUE(prefs.is_object()) << "no prefs line";
    EXPECT_EQ(prefs.value("COINS_IN_HAND", -1), 500);
    EXPECT_EQ(prefs.value("UnlockedVehiclesStatus_1", -1), 1);
}

} // namespace

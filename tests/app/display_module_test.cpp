// The window, GL and sound back ends live in a module beside the program, opened only for a run on
// a display: headless runs never load them, and a run on a display without the module says why and
// stops.
#include "support/temp_dir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int exitCode = -1;
    std::string output;
};

/// Runs `command` through the shell with its standard error joined to its output.
CommandRun runCommand(const std::string& command) {
    CommandRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        return r;
    }
    std::array<char, 4096> buf;
    while (fgets(buf.data(), buf.size(), p)) {
        r.output += buf.data();
    }
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class DisplayModule : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(BUSGAME_BINARY).parent_path() / "libbusgame_display.so")) {
            GTEST_SKIP() << "this build links the window and sound back ends into the program";
        }
    }
    /// The program alone in a folder of its own, without the module beside it.
    fs::path programWithoutModule() {
        const fs::path copy = temp / "busgame";
        std::error_code ec;
        fs::create_hard_link(BUSGAME_BINARY, copy, ec);
        if (ec) {
            fs::copy_file(BUSGAME_BINARY, copy);
        }
        return copy;
    }
    std::string dataArg() const { return " --data-dir " + (temp / "data").string(); }

    testing_support::TempDir temp{"busgame-display"};
};

TEST_F(DisplayModule, HeadlessRunsLoadNoWindowGlOrSoundLibrary) {
    const fs::path script = temp / "quit.txt";
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("frames 3\nquit\n", f);
    std::fclose(f);
    // The dynamic loader names every file it opens.
    const CommandRun r = runCommand("LD_DEBUG=files " + std::string(BUSGAME_BINARY) + " --headless" +
                                    dataArg() + " --script " + script.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("libsqlite3"), std::string::npos) << "the loader's trace is there";
    for (const char* library :
         {"libSDL2", "libepoxy", "libGL", "libEGL", "libopenal", "libbusgame_display"}) {
        EXPECT_EQ(r.output.find(library), std::string::npos) << library << " was loaded";
    }
}

TEST_F(DisplayModule, ProgramWithoutItRunsHeadlessButNotOnADisplay) {
    const fs::path program = programWithoutModule();
    const CommandRun headless =
        runCommand(program.string() + " --headless --autoplay 0 --no-traffic --fps 30" + dataArg());
    EXPECT_EQ(headless.exitCode, 0) << headless.output;

    // A screenshot needs a renderer (SDL's offscreen driver when there is no display).
    const CommandRun shot = runCommand(program.string() + dataArg() + " --screenshot " +
                                       (temp / "shot.png").string() + " --at 1");
    EXPECT_EQ(shot.exitCode, 8) << shot.output;
    EXPECT_NE(shot.output.find("The window and sound back ends are missing"), std::string::npos)
        << shot.output;
    EXPECT_NE(shot.output.find("libbusgame_display.so"), std::string::npos) << shot.output;
    EXPECT_FALSE(fs::exists(temp / "shot.png"));
}

} // namespace

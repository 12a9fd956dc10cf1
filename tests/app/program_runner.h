#pragma once
// Runs build/busgame headless with a script in a fresh data folder of the test's own, and collects
// the JSON lines it prints.
#include "support/temp_dir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace program_test {

namespace fs = std::filesystem;
using nlohmann::json;

struct RunResult {
    int exitCode = -1;
    std::vector<json> lines;
    std::string raw;
};

/// A fresh data folder per test; run() starts the program on it.
class Program : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir / "data"); }

    /// Runs a script; `extraArgs` go after it, `environment` ("NAME=value ...") before the program.
    RunResult run(const std::string& script, const std::string& extraArgs = "",
                  const std::string& environment = "") {
        fs::path scriptPath = dir / "script.txt";
        std::ofstream(scriptPath) << script;
        return runWith("--script " + scriptPath.string() + " " + extraArgs, environment);
    }
    /// Runs headless in the data folder with these arguments only.
    RunResult runWith(const std::string& args, const std::string& environment = "") {
        std::string cmd = environment + " " + std::string(BUSGAME_BINARY) + " --headless --data-dir " +
                          (dir / "data").string() + " " + args + " 2>/dev/null";
        RunResult r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            return r;
        }
        std::array<char, 4096> buf;
        while (fgets(buf.data(), buf.size(), p)) {
            r.raw += buf.data();
        }
        int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        size_t start = 0;
        while (start < r.raw.size()) {
            size_t end = r.raw.find('\n', start);
            std::string line = r.raw.substr(start, end - start);
            json j = json::parse(line, nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << "every printed line is JSON: " << line;
            EXPECT_TRUE(j.is_object() && j.contains("type")) << line;
            r.lines.push_back(j);
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return r;
    }
    static std::vector<json> ofType(const RunResult& r, const std::string& type) {
        std::vector<json> out;
        for (const json& j : r.lines) {
            if (j["type"] == type) {
                out.push_back(j);
            }
        }
        return out;
    }
    testing_support::TempDir temp{"busgame-app"};
    fs::path dir = temp.path();
};

} // namespace program_test

#pragma once
// Runs the real program on an automation script, for the tests of the program and its scenarios.
#include "support/temp_dir.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace scenario_run {

using nlohmann::json;

/// Runs build/busgame with these arguments (its standard error dropped); returns its JSON lines.
inline std::vector<json> runProgram(const std::string& arguments, int& exitCode) {
    const std::string cmd = std::string(BUSGAME_BINARY) + " " + arguments + " 2>/dev/null";
    std::vector<json> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        exitCode = -1;
        return lines;
    }
    std::string raw;
    std::array<char, 8192> buf;
    while (fgets(buf.data(), buf.size(), p)) {
        raw += buf.data();
    }
    const int status = pclose(p);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < raw.size()) {
        const size_t end = raw.find('\n', start);
        json j = json::parse(raw.substr(start, end - start), nullptr, false);
        if (!j.is_discarded()) {
            lines.push_back(std::move(j));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

/// Runs build/busgame headless on a scenario script in a fresh data folder; returns its JSON lines.
inline std::vector<json> runScenario(const std::string& script, int& exitCode) {
    const testing_support::TempDir data("busgame-scenario");
    return runProgram("--headless --seed 3 --data-dir " + data.path().string() + " --script " + script,
                      exitCode);
}

inline const json* firstOf(const std::vector<json>& lines, const std::string& type,
                           const std::string& path = {}) {
    for (const json& j : lines) {
        if (j.value("type", "") == type && (path.empty() || j.value("path", "") == path)) {
            return &j;
        }
    }
    return nullptr;
}

} // namespace scenario_run

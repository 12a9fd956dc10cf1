#pragma once
// Shared helpers for the SQLite preferences tests: a fresh temporary folder per test, a log recorder,
// and raw file and database access for building damaged stores.
#include "engine/core/log.h"
#include "engine/platform/sqlite/sqlite_preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace prefs_test {

namespace fs = std::filesystem;

struct LogLine {
    eng::LogLevel level;
    std::string text;
};

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Runs SQL on a database file through a separate connection, as another program would.
inline void execRaw(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

inline void setValue(eng::Preferences& prefs, const std::string& key, const eng::PrefValue& value) {
    if (const int* number = std::get_if<int>(&value)) {
        prefs.setInt(key, *number);
    } else {
        prefs.setString(key, std::get<std::string>(value));
    }
}

/// A store whose values were saved by a process that was then killed: they sit in its -wal file.
inline void makeStoreWithLiveWal(const std::string& path,
                                 const std::map<std::string, eng::PrefValue>& values) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto prefs = eng::SqlitePreferences::open(path);
        for (const auto& [key, value] : values) {
            setValue(*prefs, key, value);
        }
        _exit(prefs->save() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);
}

/// Fixture: a fresh temporary folder (removed afterwards) and every log line recorded.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "busgame-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        eng::Log::setConsoleEnabled(false);
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            m_log.push_back({level, std::string(text)});
        });
    }

    void TearDown() override {
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
        std::error_code ec;
        // Tests may leave folders read-only; make everything writable again so it can be removed.
        for (auto it = fs::recursive_directory_iterator(m_dir, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    fs::path dir() const { return m_dir; }
    std::string dbPath() const { return (m_dir / "prefs.db").string(); }

    std::vector<LogLine> linesAt(eng::LogLevel level) const {
        std::vector<LogLine> out;
        for (const LogLine& line : m_log) {
            if (line.level == level) {
                out.push_back(line);
            }
        }
        return out;
    }
    void clearLog() { m_log.clear(); }

private:
    fs::path m_dir;
    int m_listener = 0;
    std::vector<LogLine> m_log;
};

} // namespace prefs_test

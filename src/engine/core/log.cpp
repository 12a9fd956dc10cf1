/*
 * Sends each log line to the console, an optional file and the registered listeners. All settings
 * and outputs sit in one shared state, and its mutex is taken by every Log method. The console
 * logger is created on the first line that needs it, while the file logger exists only between
 * openFile and closeFile.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>
#include <mutex>

namespace eng {
namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    std::map<int, Log::Listener> listeners;
    int nextId = 1;
    bool consoleEnabled = true;
    LogLevel minimum = LogLevel::Info;
};

LogState& state() {
    // Built on first use, so logging works even during the start-up of other static objects.
    static LogState s;
    return s;
}

spdlog::level::level_enum toSpd(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

void Log::write(LogLevel level, std::string_view text) {
    LogState& s = state();
    std::map<int, Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        // Relies on the enum running from Debug up to Error. With the minimum at Info, a Debug
        // line is dropped for listeners as well.
        if (level < s.minimum) {
            return;
        }
        if (s.consoleEnabled) {
            if (!s.console) {
                s.console = spdlog::stderr_color_mt("busgame-console");
                s.console->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
                // A new spdlog logger starts at info, which would swallow debug lines that passed
                // the minimum above.
                s.console->set_level(spdlog::level::debug);
            }
            s.console->log(toSpd(level), "{}", text);
        }
        if (s.file) {
            s.file->log(toSpd(level), "{}", text);
            // Flushed per line so that the latest lines are in the file if the program stops
            // abruptly.
            s.file->flush();
        }
        // Listeners are copied and called after the lock is released, because the mutex is not
        // recursive: one that logs or removes itself would otherwise deadlock. A listener removed
        // during a write may therefore still get that line.
        listeners = s.listeners;
    }
    for (auto& [id, listener] : listeners) {
        listener(level, text);
    }
}

bool Log::openFile(const std::string& path) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    try {
        // spdlog refuses a second logger of the same name, so the old one is dropped before
        // reopening.
        spdlog::drop("busgame-file");
        s.file = spdlog::basic_logger_mt("busgame-file", path);
        s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        s.file->set_level(spdlog::level::debug);
        return true;
    } catch (const spdlog::spdlog_ex&) {
        // After a failure no file is open, not even the earlier one.
        s.file.reset();
        return false;
    }
}

void Log::closeFile() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        s.file->flush();
        spdlog::drop("busgame-file");
        s.file.reset();
    }
}

int Log::addListener(Listener listener) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Ids only count up, so a removed listener's id is not handed to a later one.
    int id = s.nextId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void Log::removeListener(int id) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(id);
}

void Log::setConsoleEnabled(bool enabled) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleEnabled = enabled;
}

bool Log::consoleEnabled() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.consoleEnabled;
}

LogLevel Log::minimumLevel() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.minimum;
}

size_t Log::listenerCount() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.listeners.size();
}

void Log::setMinimumLevel(LogLevel level) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.minimum = level;
}

} // namespace eng

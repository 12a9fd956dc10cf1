#pragma once
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

const char* logLevelName(LogLevel level);

/// The one logger. Lines go to the console (stderr), to the log file once one is opened, and to
/// every listener (the automation console prints them as JSON events).
class Log {
public:
    using Listener = std::function<void(LogLevel, std::string_view)>;

    static void write(LogLevel level, std::string_view text);
    /// Opens (appends to) a log file; returns false when it cannot be opened.
    static bool openFile(const std::string& path);
    static void closeFile();
    /// Adds a listener; returns an id for removeListener.
    static int addListener(Listener listener);
    static void removeListener(int id);
    /// Stops printing to stderr (tests keep their output short).
    static void setConsoleEnabled(bool enabled);
    static bool consoleEnabled();
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    static size_t listenerCount();
};

/// Keeps the console quiet while it lives and then puts back what was there (a test that silences
/// the console must not silence the tests after it).
class QuietConsole {
public:
    QuietConsole() : m_wasEnabled(Log::consoleEnabled()) { Log::setConsoleEnabled(false); }
    ~QuietConsole() { Log::setConsoleEnabled(m_wasEnabled); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    bool m_wasEnabled;
};

template <typename... Args>
void logInfo(fmt::format_string<Args...> f, Args&&... args) {
    Log::write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logWarning(fmt::format_string<Args...> f, Args&&... args) {
    Log::write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logError(fmt::format_string<Args...> f, Args&&... args) {
    Log::write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logDebug(fmt::format_string<Args...> f, Args&&... args) {
    Log::write(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}

} // namespace eng

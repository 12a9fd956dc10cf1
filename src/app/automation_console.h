#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace app {

/// Runs an automation script between frames: one command a line, `#` starts a comment. Every command
/// either succeeds or stops the run with {"type":"error",...} and a non-zero exit. See
/// docs/automation.md for the commands.
class AutomationConsole {
public:
    /// A command contributed by another part of the program (press, key, drive, ...). Returns an
    /// error text, or empty on success.
    using Extension = std::function<std::string(const std::vector<std::string>& args)>;

    /// Longest `wait` (a day) and most `frames` a command may ask for: a longer run is a typing
    /// error, and would otherwise look like a hang.
    static constexpr double kMaxWaitSeconds = 86400.0;
    static constexpr long kMaxFrames = 10'000'000;
    /// Largest script file read.
    static constexpr size_t kMaxScriptBytes = 4u << 20;

    AutomationConsole(eng::Engine& engine, double framesPerSecond, bool headless);

    /// Reads the script; false (with the error printed) when the file cannot be read.
    bool load(const std::string& path);
    void loadText(const std::string& text);
    void addCommand(const std::string& name, Extension handler) { m_extensions[name] = std::move(handler); }
    /// For commands that wait on something outside the frame clock (a web answer): the script pauses
    /// and frames go on while `pending()` holds, for at most `realSeconds` of wall-clock time; then
    /// the script continues, or fails with `timeoutError` when it still holds.
    void holdWhile(std::function<bool()> pending, double realSeconds, std::string timeoutError);

    /// Runs commands up to the next wait. False once the script has ended (or failed, or quit).
    bool beforeFrame();
    bool failed() const { return m_failed; }

    /// Executes one command line now (also used by tests). Returns an error text or empty.
    std::string execute(const std::string& line);

    static std::vector<std::string> tokenize(const std::string& line, std::string* error);

private:
    std::string commandWait(const std::vector<std::string>& args);
    std::string commandFrames(const std::vector<std::string>& args);
    std::string commandCall(const std::vector<std::string>& args);
    std::string commandGet(const std::vector<std::string>& args);
    void fail(const std::string& text, int lineNumber);
    /// True while a hold keeps the script paused; sets `error` when it ran out.
    bool holding(std::string* error);

    eng::Engine& m_engine;
    double m_fps;
    bool m_headless;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    long m_framesLeft = 0;
    double m_waitUntilUnscaled = -1;
    std::function<bool()> m_holdPending;
    std::chrono::steady_clock::time_point m_holdDeadline;
    std::string m_holdError;
    bool m_done = false;
    bool m_failed = false;
    std::map<std::string, Extension> m_extensions;
};

/// An argument from the console: JSON when it parses as a number, true/false, null or a quoted text;
/// "@path" names an object; anything else is a plain text.
nlohmann::json parseConsoleArgument(const std::string& token);

} // namespace app

#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kill_soak {

/// How a child process ended.
struct ChildEnd {
    bool killed = false; ///< we sent SIGKILL before it ended by itself
    int exitCode = -1;   ///< when it exited
    int signal = 0;      ///< when a signal (ours or another) ended it
};

/// Runs a program with its standard output read line by line (standard error is discarded), and
/// SIGKILLs it at a chosen instant unless it ended before.
class ChildProcess {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    /// Starts `program` with `args`; false when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& args);
    /// Reads output until the program ends or `killAt` comes, then kills it and reads what it had
    /// written; every complete line goes to `onLine`.
    ChildEnd runUntil(std::chrono::steady_clock::time_point killAt, const LineHandler& onLine);

private:
    bool readAvailable(const LineHandler& onLine);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_partial;
};

} // namespace kill_soak

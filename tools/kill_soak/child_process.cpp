/*
 * Spawns a program with its output on a pipe, cuts that output into lines and ends the program at
 * a given instant. start must succeed before runUntil, which polls the pipe, hands complete lines
 * to the caller, then drains, closes and reaps. The pid and the pipe's read end carry over from
 * one to the other.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kill_soak {

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    // Its own process group, so a kill also ends anything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a group numbered by its own pid, which is what
    // kill(-m_pid) in runUntil addresses.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the parent's write end left open, read would never report end of output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    m_out = pipeFds[0];
    return true;
}

bool ChildProcess::readAvailable(const LineHandler& onLine) {
    char buffer[8192];
    const ssize_t n = read(m_out, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        return false; // end of output
    }
    m_partial.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        onLine(m_partial.substr(start, end - start));
    }
    // For "ab\ncd" the handler gets "ab", and "cd" waits here for its newline from a later read.
    m_partial.erase(0, start);
    return true;
}

ChildEnd ChildProcess::runUntil(std::chrono::steady_clock::time_point killAt, const LineHandler& onLine) {
    ChildEnd end;
    bool open = true;
    while (open) {
        // The cast drops fractions, so less than 1 ms left counts as due. A poll that times out or
        // is interrupted comes back here.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-m_pid, SIGKILL);
            end.killed = true;
            break;
        }
        pollfd fd{m_out, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            open = readAvailable(onLine);
        }
    }
    // Whatever the program wrote before it ended is still in the pipe.
    while (readAvailable(onLine)) {
    }
    close(m_out);
    m_out = -1;
    int status = 0;
    // The pid stays reserved until this reaps the child, so the kill above cannot hit a reused
    // one.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
        end.killed = false; // it ended by itself just before our signal
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        end.killed = end.killed && end.signal == SIGKILL;
    }
    return end;
}

} // namespace kill_soak

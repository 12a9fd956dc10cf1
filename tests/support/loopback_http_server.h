#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it runs on a thread of its own, answers one
// connection at a time with the reply its handler chooses, and stops (promptly, even in the middle of
// a slow answer) when destroyed.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test_support {

/// A TCP socket bound to 127.0.0.1 on a free port (stored in `port`), not yet listening.
inline int bindLoopback(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

/// A socket listening on 127.0.0.1 on a free port.
inline int listenOnLoopback(int* port) {
    int fd = bindLoopback(port);
    ::listen(fd, 16);
    return fd;
}

/// The next connection on a listening socket, or -1 when none came within `milliseconds`.
inline int acceptWithin(int listenFd, int milliseconds) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) {
        return -1;
    }
    return ::accept(listenFd, nullptr, nullptr);
}

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Seconds to wait before answering (a slow server).
    double delaySeconds = 0;
    /// Sent as it stands instead of a built answer when not empty.
    std::string raw;
    /// Closes the connection without a word.
    bool hangUp = false;

    static HttpReply withDate(const std::string& date) {
        HttpReply r;
        r.headers = {{"Date", date}};
        return r;
    }
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const std::string& requestHead)>;

    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = listenOnLoopback(&m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        ::close(m_listen);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int requestCount() const { return m_requests.load(); }
    std::string lastRequest() const {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }
    void setHandler(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    /// A loopback port on which nothing listens (connections to it are refused).
    static int closedPort() {
        int port = 0;
        ::close(bindLoopback(&port));
        return port;
    }

    static std::string statusText(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    static std::string build(const HttpReply& r) {
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + statusText(r.status) + "\r\n";
        for (const auto& [name, value] : r.headers) {
            out += name + ": " + value + "\r\n";
        }
        out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        return out;
    }

private:
    bool stopping() {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    /// Waits `seconds`, or less when the server stops; true when it stops.
    bool sleepOrStop(double seconds) {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stop; });
    }

    static std::string readHead(int fd) {
        std::string head;
        char buf[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                break;
            }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            head.append(buf, static_cast<size_t>(n));
        }
        return head;
    }

    void serve() {
        while (!stopping()) {
            int fd = acceptWithin(m_listen, 20);
            if (fd < 0) {
                continue;
            }
            std::string head = readHead(fd);
            Handler handler;
            {
                std::lock_guard lock(m_mutex);
                m_lastRequest = head;
                handler = m_handler;
            }
            ++m_requests;
            HttpReply reply = handler(head);
            if (reply.delaySeconds > 0 && sleepOrStop(reply.delaySeconds)) {
                ::close(fd);
                break;
            }
            if (!reply.hangUp) {
                std::string out = reply.raw.empty() ? build(reply) : reply.raw;
                ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_lastRequest;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

} // namespace test_support

#pragma once
#include "engine/core/routine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

/// Why a GET brought back no HTTP answer.
enum class WebError {
    None,
    /// Not an http or https address (or a host this run may not reach); nothing was sent.
    BadAddress,
    /// The name did not resolve or the connection was refused or lost.
    Network,
    /// The connect or total timeout ran out.
    Timeout,
    /// The server's certificate or the TLS handshake failed.
    Tls,
    /// More redirects than allowed.
    TooManyRedirects,
    /// The body was larger than allowed.
    TooLarge,
    /// The owner cancelled it, or the service shut down first.
    Cancelled,
    /// Anything else the back end reported.
    Other,
};

const char* webErrorName(WebError error);

/// One response header as received (the name keeps its case; the value has no surrounding blanks).
struct WebHeader {
    std::string name;
    std::string value;
};

/// What a finished GET brought back.
struct WebResponse {
    /// An HTTP answer arrived (whatever its status). False: see `error` and `detail`.
    bool completed = false;
    /// HTTP status of the final answer (after redirects), 0 when none arrived.
    int status = 0;
    WebError error = WebError::None;
    /// A readable reason when the request failed.
    std::string detail;
    /// Headers of the final answer, in the order received.
    std::vector<WebHeader> headers;
    std::string body;

    /// Value of the first header of that name (compared without regard to case).
    std::optional<std::string> header(std::string_view name) const;

    static WebResponse failure(WebError error, std::string detail);
};

/// Limits of one request. The defaults come from the service (see WebRequests).
struct WebRequestOptions {
    /// Longest wait for the connection (name lookup, TCP and TLS handshakes), in seconds.
    double connectTimeoutSeconds = 4.0;
    /// Longest time the whole transfer may take, in seconds.
    double totalTimeoutSeconds = 8.0;
    /// Redirects followed at most (http and https only).
    int maxRedirects = 3;
    /// Bodies above this many bytes fail with TooLarge; 0 discards the body.
    size_t maxBodyBytes = 1 << 20;
    /// A PEM file holding the only certificates trusted (tests); empty: the system's. Certificates
    /// are verified either way.
    std::string caFile;
    /// Refuses every host but loopback addresses (test runs must never reach the internet).
    bool loopbackOnly = false;
};

/// The state one transfer shares between the main thread and the back end's worker. The back end
/// calls finish() exactly once, from any thread; the main thread reads the answer after finished().
class WebTransfer {
public:
    WebTransfer(std::string url, WebRequestOptions options)
        : m_url(std::move(url)), m_options(std::move(options)) {}

    const std::string& url() const { return m_url; }
    const WebRequestOptions& options() const { return m_options; }

    /// Asks the back end to drop the transfer soon; it then finishes as Cancelled.
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    /// Back end: stores the answer. Later calls are ignored.
    void finish(WebResponse response);
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    /// Main thread, once finished(): moves the answer out.
    WebResponse take();

private:
    const std::string m_url;
    const WebRequestOptions m_options;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    WebResponse m_response; // guarded by m_mutex until m_finished is set
};

/// The part that moves the bytes: libcurl (platform/curl) or the null twin. It runs transfers off
/// the main thread and never blocks the caller.
class WebTransport {
public:
    virtual ~WebTransport() = default;
    virtual const char* name() const = 0;
    /// Takes a transfer over; finishes it once it ends, fails or is cancelled (also when the
    /// transport is destroyed first).
    virtual void begin(std::shared_ptr<WebTransfer> transfer) = 0;
};

namespace detail {
/// What the main thread knows of one request.
struct WebRequestState {
    std::shared_ptr<WebTransfer> transfer;
    bool done = false;
    WebResponse response;
};
} // namespace detail

/// A GET in flight, held by whoever asked for it (move-only). Its answer is handed to the main
/// thread at the start of a frame; destroying the handle (its owner's routine ending, its object
/// destroyed) cancels the transfer.
class WebRequest {
public:
    WebRequest() = default;
    explicit WebRequest(std::shared_ptr<detail::WebRequestState> state) : m_state(std::move(state)) {}
    WebRequest(WebRequest&&) noexcept = default;
    WebRequest& operator=(WebRequest&& other) noexcept;
    ~WebRequest() { cancel(); }

    bool valid() const { return m_state != nullptr; }
    /// True from the frame start at which the answer arrived (an invalid request is done at once).
    bool isDone() const { return !m_state || m_state->done; }
    /// The answer once done (a Cancelled failure for an invalid request).
    const WebResponse& response() const;
    /// Drops the transfer; it then ends as Cancelled (unless its answer had already arrived).
    void cancel();
    /// co_await request.completion(): resumes in the routine phase of the frame the answer arrived.
    detail::WaitAwaiter completion() const;

private:
    std::shared_ptr<detail::WebRequestState> m_state;
};

} // namespace eng

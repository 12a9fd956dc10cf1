/*
 * Runs web requests through libcurl on a single worker thread. begin() queues a transfer under the
 * mutex and wakes the worker, which gives it an easy handle, drives all handles together and
 * collects headers and body through callbacks. Completion, cancellation and shutdown of a started
 * transfer all end in finishRunning, which frees the handle and hands over the response. The
 * running list belongs to the worker alone, so only the incoming queue and the stop flag need the
 * lock. The destructor must join the worker before it cleans up the multi handle.
 */
#include "engine/platform/curl/curl_web_transport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <signal.h>
#include <string_view>
#include <sys/socket.h>

namespace eng {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr size_t kMaxHeaders = 256;
constexpr const char* kUserAgent = "busgame/1.0";

void initCurlOnce() {
    // Global initialisation must come before other libcurl use and is wanted once per process,
    // even with several transports.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long milliseconds(double seconds) {
    // Never below 1, because libcurl reads a timeout of 0 as "use the default", which for the
    // total time means no limit. 2.5 s gives 2500, and 0.0004 s rounds to 0 and is raised to 1.
    return std::max(1L, std::lround(seconds * 1000.0));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

bool isLoopbackAddress(const curl_sockaddr& address) {
    if (address.family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address.addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

WebError errorOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return WebError::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return WebError::Network;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return WebError::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
        return WebError::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return WebError::BadAddress;
    case CURLE_FILESIZE_EXCEEDED:
        return WebError::TooLarge;
    default:
        return WebError::Other;
    }
}

} // namespace

/// One transfer on the worker: its easy handle and what has arrived so far.
struct CurlWebTransport::Running {
    std::shared_ptr<WebTransfer> transfer;
    CURL* easy = nullptr;
    WebResponse response;
    bool bodyTooLarge = false;
    bool refusedAddress = false;
    char errorText[CURL_ERROR_SIZE] = {};

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Running*>(user);
        const size_t length = size * count;
        std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // A new answer begins (after a redirect or an interim 1xx): keep only the last one's.
            self->response.headers.clear();
            return length;
        }
        if (line.empty() || line.front() == ' ' || line.front() == '\t') {
            return length; // the blank end line, or an obsolete folded continuation
        }
        const size_t colon = line.find(':');
        // Lines without a colon, such as the bare CR LF that ends the headers, and headers past
        // the cap are skipped. Returning the full length lets the transfer go on; a smaller count
        // would abort it.
        if (colon == std::string_view::npos || self->response.headers.size() >= kMaxHeaders) {
            return length;
        }
        self->response.headers.push_back(
            {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
        return length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Running*>(user);
        const size_t length = size * count;
        const size_t limit = self->transfer->options().maxBodyBytes;
        if (limit == 0) {
            return length; // the caller wants the headers only
        }
        // The limit itself is allowed: with a limit of 10 and 8 bytes held, 2 more fit, but 3
        // would make 11 and stop the transfer. The flag is needed because libcurl reports the stop
        // as a write error, which errorOf would turn into Other.
        if (self->response.body.size() + length > limit) {
            self->bodyTooLarge = true;
            return 0; // stops the transfer
        }
        self->response.body.append(data, length);
        return length;
    }

    static curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Running*>(user);
        // The check sits at socket creation, after name resolution, so it judges the numeric
        // address about to be connected to, also for a redirect that opens a new connection.
        if (self->transfer->options().loopbackOnly && !isLoopbackAddress(*address)) {
            self->refusedAddress = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype, address->protocol);
    }

    void configure() {
        const WebRequestOptions& o = transfer->options();
        curl_easy_setopt(easy, CURLOPT_URL, transfer->url().c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, o.maxRedirects > 0 ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, o.maxRedirects)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(o.connectTimeoutSeconds));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(o.totalTimeoutSeconds));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!o.caFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, o.caFile.c_str());
        }
        if (o.maxBodyBytes > 0) {
            // Refuses a body early when the server announces its size; onBody still counts the
            // bytes, since a size need not be announced.
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
        }
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
        // libcurl keeps this pointer instead of copying, so the buffer must live as long as the
        // handle.
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Running::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Running::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Running::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        // Lets finishDone get from a finished easy handle back to its Running.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    }

    WebResponse result(CURLcode code) {
        // Success means that an HTTP answer arrived, whatever its status: a 404 is completed too.
        // It is tested before the flags because one address of a host may be refused while another
        // one works.
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.completed = true;
            response.status = static_cast<int>(status);
            return std::move(response);
        }
        // The buffer starts zeroed, so an empty first character means libcurl left no detail and
        // the general text for the code is used.
        std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
        if (refusedAddress) {
            return WebResponse::failure(WebError::BadAddress, "this run may only reach loopback addresses");
        }
        if (bodyTooLarge) {
            return WebResponse::failure(WebError::TooLarge, "the body is larger than allowed");
        }
        return WebResponse::failure(errorOf(code), detail);
    }
};

CurlWebTransport::CurlWebTransport() {
    initCurlOnce();
    m_multi = curl_multi_init();
}

CurlWebTransport::~CurlWebTransport() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // The worker may be asleep in either of two places: on the condition variable when idle, or in
    // curl_multi_poll while transfers run. Both need a wake-up.
    m_wake.notify_all();
    if (m_multi) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // The worker has ended, so the queue can be read without the lock. These transfers were never
    // started, but their requesters still get an answer.
    for (auto& transfer : m_incoming) {
        transfer->finish(WebResponse::failure(WebError::Cancelled, "the web service shut down"));
    }
    if (m_multi) {
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    }
}

void CurlWebTransport::begin(std::shared_ptr<WebTransfer> transfer) {
    if (!m_multi) {
        transfer->finish(WebResponse::failure(WebError::Other, "libcurl could not be initialised"));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(transfer));
        // Checked under the lock so that two simultaneous first requests cannot both start a
        // worker.
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { workerLoop(); });
        }
    }
    m_wake.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void CurlWebTransport::workerLoop() {
    // A peer that hangs up while TLS writes must not kill the program with SIGPIPE; blocking it on
    // this thread alone leaves the rest of the process as it was.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    auto* multi = static_cast<CURLM*>(m_multi);
    std::vector<std::shared_ptr<WebTransfer>> incoming;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            // Sleeps without a time limit only when nothing is running; otherwise the loop must
            // keep driving transfers and takes its pause in the poll below.
            if (m_running.empty()) {
                m_wake.wait(lock, [this] { return m_stop || !m_incoming.empty(); });
            }
            if (m_stop) {
                break;
            }
            // Takes the whole queue at once and leaves an empty vector behind, so transfers start
            // and finish without the mutex held.
            incoming.swap(m_incoming);
        }
        startTransfers(incoming);
        dropCancelled();
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        finishDone();
        if (!m_running.empty()) {
            // Returns on socket activity, on a wake-up from begin() or the destructor, or after
            // the interval, which limits how long a cancelled transfer goes unnoticed.
            curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
    }
    // finishRunning erases the entry it is given, so the list shrinks with each pass until it is
    // empty.
    while (!m_running.empty()) {
        finishRunning(*m_running.back(),
                      WebResponse::failure(WebError::Cancelled, "the web service shut down"));
    }
}

void CurlWebTransport::startTransfers(std::vector<std::shared_ptr<WebTransfer>>& incoming) {
    for (auto& transfer : incoming) {
        if (transfer->cancelled()) {
            transfer->finish(WebResponse::failure(WebError::Cancelled, "cancelled"));
            continue;
        }
        auto running = std::make_unique<Running>();
        running->transfer = std::move(transfer);
        running->easy = curl_easy_init();
        if (!running->easy) {
            running->transfer->finish(
                WebResponse::failure(WebError::Other, "libcurl could not start a transfer"));
            continue;
        }
        running->configure();
        curl_multi_add_handle(static_cast<CURLM*>(m_multi), running->easy);
        m_running.push_back(std::move(running));
    }
    incoming.clear();
}

void CurlWebTransport::dropCancelled() {
    // Runs backwards because finishRunning erases entry i; only entries already visited move down,
    // so none is skipped.
    for (size_t i = m_running.size(); i-- > 0;) {
        if (m_running[i]->transfer->cancelled()) {
            finishRunning(*m_running[i], WebResponse::failure(WebError::Cancelled, "cancelled"));
        }
    }
}

void CurlWebTransport::finishDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        char* privateData = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
        if (auto* running = reinterpret_cast<Running*>(privateData)) {
            // The result is built before finishRunning starts, while the easy handle can still be
            // asked for its status. The message must not be used afterwards, as removing the
            // handle invalidates it.
            finishRunning(*running, running->result(message->data.result));
        }
    }
}

void CurlWebTransport::finishRunning(Running& running, WebResponse response) {
    // The handle must leave the multi handle before it is cleaned up.
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), running.easy);
    curl_easy_cleanup(running.easy);
    running.easy = nullptr;
    running.transfer->finish(std::move(response));
    // Comes last because it destroys `running`; callers must not use their reference after this
    // method returns.
    std::erase_if(m_running, [&](const std::unique_ptr<Running>& r) { return r.get() == &running; });
}

} // namespace eng

/*
 * Carries one answer from a transport's thread to the handle its owner holds. WebTransfer is the
 * crossing point: finish stores the response under a mutex and then raises a flag, and take moves
 * the response out. WebRequest never touches that response; it reads the shared state, which is
 * filled on the main thread, and it reaches the transfer only to cancel it.
 */
#include "engine/platform/web_request.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {
bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, so each char goes
               // through unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

const char* webErrorName(WebError error) {
    switch (error) {
    case WebError::None:
        return "none";
    case WebError::BadAddress:
        return "bad-address";
    case WebError::Network:
        return "network";
    case WebError::Timeout:
        return "timeout";
    case WebError::Tls:
        return "tls";
    case WebError::TooManyRedirects:
        return "too-many-redirects";
    case WebError::TooLarge:
        return "too-large";
    case WebError::Cancelled:
        return "cancelled";
    // Leaves the switch for the shared return, which also catches a value outside the enum.
    case WebError::Other:
        break;
    }
    return "other";
}

std::optional<std::string> WebResponse::header(std::string_view name) const {
    for (const WebHeader& h : headers) {
        if (sameTextIgnoringCase(h.name, name)) {
            return h.value;
        }
    }
    return std::nullopt;
}

WebResponse WebResponse::failure(WebError error, std::string detail) {
    WebResponse r;
    r.error = error;
    r.detail = std::move(detail);
    return r;
}

void WebTransfer::finish(WebResponse response) {
    std::lock_guard lock(m_mutex);
    // The first answer wins. A relaxed load is enough because the mutex already orders the
    // writers.
    if (m_finished.load(std::memory_order_relaxed)) {
        return;
    }
    m_response = std::move(response);
    // Must come after the response is stored. The release pairs with the acquire in finished(), so
    // a thread that sees true also sees the whole response.
    m_finished.store(true, std::memory_order_release);
}

// Call it once per transfer: the flag stays set afterwards, but the stored response has been moved
// from.
WebResponse WebTransfer::take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_response);
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        // The old state may live on elsewhere, so replacing the pointer alone would leave its
        // transfer running with no owner.
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

const WebResponse& WebRequest::response() const {
    // A static object, because the method returns a reference that must outlive the call.
    static const WebResponse kNone = WebResponse::failure(WebError::Cancelled, "no request");
    return m_state ? m_state->response : kNone;
}

void WebRequest::cancel() {
    if (m_state && !m_state->done && m_state->transfer) {
        m_state->transfer->cancel();
    }
}

detail::WaitAwaiter WebRequest::completion() const {
    // The predicate holds the shared state, not this handle, so the handle may move meanwhile.
    return until([state = m_state] { return !state || state->done; });
}

} // namespace eng

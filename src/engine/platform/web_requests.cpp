/*
 * Checks addresses, starts transfers and hands their answers to the main thread. Each get creates
 * a state shared by the returned handle and m_inFlight, and a refused address gets one too, with
 * its transfer finished on the spot. Success and failure therefore take the same path: beginFrame
 * calls deliver, which moves finished answers into their states and drops those from the list. The
 * list has no lock, so get and deliver belong on the same thread.
 */
#include "engine/platform/web_requests.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

/// Length of the "http://" or "https://" prefix, or 0.
size_t schemeLength(const std::string& url) {
    // Eight characters cover the longer prefix, and substr copes with a shorter address.
    std::string head = lowered(url.substr(0, 8));
    if (head.starts_with("https://")) {
        return 8;
    }
    if (head.starts_with("http://")) {
        return 7;
    }
    return 0;
}

// Returns false only for a value that is present but bad. A missing key counts as success and
// leaves *out as it was, so *out must hold the default on entry.
bool readSeconds(const nlohmann::json& web, const char* key, double lo, double hi, double* out) {
    if (!web.contains(key)) {
        return true;
    }
    const auto& v = web[key];
    // The type test comes first because get<double> throws on a value that is not a number.
    if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
        logError("Web setting {} must be a number from {} to {}; keeping {}", key, lo, hi, *out);
        return false;
    }
    *out = v.get<double>();
    return true;
}

} // namespace

std::string webAddressHost(const std::string& url) {
    size_t start = schemeLength(url);
    if (start == 0) {
        return "";
    }
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last '@' ends the user part, so an earlier one inside it is not mistaken for the start
    // of the host.
    if (size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    // An IPv6 host holds colons itself, so it must be taken from its brackets before the port is
    // cut at the first colon.
    if (authority.starts_with("[")) {
        size_t close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool isLoopbackHost(const std::string& host) {
    std::string h = lowered(host);
    // Compared without brackets, the form webAddressHost returns.
    if (h == "localhost" || h == "::1") {
        return true;
    }
    // 127.0.0.0/8, written as four decimal parts.
    if (!h.starts_with("127.")) {
        return false;
    }
    int parts = 0;
    size_t i = 0;
    // The loop also runs with i equal to the size, so a trailing dot yields an empty part and is
    // refused. With a plain less-than, "127.0.0.1." would stop after four parts and pass.
    while (i <= h.size()) {
        size_t dot = h.find('.', i);
        std::string part = h.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        // The length and digit tests run before std::stoi, which throws on text without digits and
        // on numbers too large for an int.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
            std::stoi(part) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string::npos) {
            break;
        }
        i = dot + 1;
    }
    return parts == 4;
}

std::string checkWebAddress(const std::string& url, bool loopbackOnly) {
    if (schemeLength(url) == 0) {
        return "only http and https addresses may be requested";
    }
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        // Covers the space (0x20) and everything below it, plus DEL. Bytes from 0x80 up pass, so
        // raw UTF-8 is accepted here.
        if (c <= 0x20 || c == 0x7f) {
            return "the address holds a blank or a control character";
        }
    }
    std::string host = webAddressHost(url);
    if (host.empty()) {
        return "the address names no host";
    }
    if (loopbackOnly && !isLoopbackHost(host)) {
        return "this run may only reach loopback addresses, not '" + host + "'";
    }
    return "";
}

WebRequests::WebRequests(std::unique_ptr<WebTransport> transport, WebRequestOptions defaults)
    : m_transport(std::move(transport)), m_defaults(std::move(defaults)) {}

WebRequests::~WebRequests() {
    for (auto& state : m_inFlight) {
        state->transfer->cancel();
    }
    // The transport finishes (as cancelled) whatever still runs and stops its worker.
    m_transport.reset();
    // Handles share these states and can outlive the service. Without done set here, a routine
    // waiting on one would never resume, as no later deliver will reach it.
    for (auto& state : m_inFlight) {
        state->response = state->transfer->finished()
                              ? state->transfer->take()
                              : WebResponse::failure(WebError::Cancelled, "the web service shut down");
        state->done = true;
    }
}

WebRequests* WebRequests::of(const Engine& engine) {
    return engine.findSystem<WebRequests>();
}

WebRequestOptions WebRequests::optionsFromConfig(const nlohmann::json& web, WebRequestOptions base) {
    if (web.is_null()) {
        return base;
    }
    if (!web.is_object()) {
        logError("The edition's \"web\" settings are not an object; using defaults");
        return base;
    }
    // The result can be ignored for the two timeouts, since a bad value leaves the field
    // unchanged.
    readSeconds(web, "connectTimeoutSeconds", 0.1, 120.0, &base.connectTimeoutSeconds);
    readSeconds(web, "totalTimeoutSeconds", 0.1, 600.0, &base.totalTimeoutSeconds);
    // readSeconds writes a double, so the count takes a detour through one. The cast drops any
    // fraction: 3.7 becomes 3.
    double redirects = base.maxRedirects;
    if (readSeconds(web, "maxRedirects", 0.0, 20.0, &redirects)) {
        base.maxRedirects = static_cast<int>(redirects);
    }
    return base;
}

WebRequest WebRequests::get(const std::string& url) {
    return get(url, m_defaults);
}

WebRequest WebRequests::get(const std::string& url, const WebRequestOptions& options) {
    auto state = std::make_shared<detail::WebRequestState>();
    state->transfer = std::make_shared<WebTransfer>(url, options);
    std::string problem = checkWebAddress(url, options.loopbackOnly);
    if (!problem.empty()) {
        // Finished without involving the transport, yet the handle is not done yet; that happens
        // in the next deliver.
        state->transfer->finish(WebResponse::failure(WebError::BadAddress, problem));
    } else {
        m_transport->begin(state->transfer);
    }
    // Listed whatever the outcome, because deliver is what marks a request done while the service
    // lives. The list also keeps the state alive if the handle is destroyed before the transfer
    // has finished.
    m_inFlight.push_back(state);
    return WebRequest(state);
}

void WebRequests::deliver() {
    if (m_inFlight.empty()) {
        return;
    }
    // The predicate does the hand-over itself. Returning true removes the state, so take runs only
    // once for each transfer.
    std::erase_if(m_inFlight, [](const std::shared_ptr<detail::WebRequestState>& state) {
        if (!state->transfer->finished()) {
            return false;
        }
        state->response = state->transfer->take();
        state->done = true;
        return true;
    });
}

void WebRequests::beginFrame(Engine&) {
    deliver();
}

} // namespace eng

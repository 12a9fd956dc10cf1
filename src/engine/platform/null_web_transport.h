#pragma once
#include "engine/platform/web_request.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {

/// The web transport of runs that must not touch the network. Every request ends on the caller's
/// thread with the answer of `responder`; without one it fails as Network ("no network in this
/// run"). The answer still reaches the game only at the next frame start, as a real one would.
/// Tests may hold requests back (setHolding) to see what waits, then release them.
class NullWebTransport : public WebTransport {
public:
    using Responder = std::function<WebResponse(const std::string& url)>;

    NullWebTransport() = default;
    explicit NullWebTransport(Responder responder) : m_responder(std::move(responder)) {}
    ~NullWebTransport() override;

    const char* name() const override { return "null"; }
    void begin(std::shared_ptr<WebTransfer> transfer) override;

    void setResponder(Responder responder) { m_responder = std::move(responder); }
    /// While holding, requests are kept unanswered until releaseHeld().
    void setHolding(bool holding) { m_holding = holding; }
    /// Answers every held request (cancelled ones as Cancelled).
    void releaseHeld();
    size_t heldCount() const { return m_held.size(); }
    /// Requests taken so far, and the address of the last one.
    int requestCount() const { return m_requests; }
    const std::string& lastUrl() const { return m_lastUrl; }

private:
    void answer(WebTransfer& transfer);

    Responder m_responder;
    bool m_holding = false;
    std::vector<std::shared_ptr<WebTransfer>> m_held;
    int m_requests = 0;
    std::string m_lastUrl;
};

} // namespace eng

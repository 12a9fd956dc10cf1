/*
 * Answers web requests without a network, either inside begin() or, while holding, later from
 * releaseHeld() or the destructor.
 */
#include "engine/platform/null_web_transport.h"

namespace eng {

NullWebTransport::~NullWebTransport() {
    // Requests still held are finished as cancelled, so none is left without an answer.
    for (auto& transfer : m_held) {
        transfer->finish(WebResponse::failure(WebError::Cancelled, "the transport shut down"));
    }
}

void NullWebTransport::begin(std::shared_ptr<WebTransfer> transfer) {
    ++m_requests;
    m_lastUrl = transfer->url();
    if (m_holding) {
        m_held.push_back(std::move(transfer));
        return;
    }
    answer(*transfer);
}

void NullWebTransport::releaseHeld() {
    // The list is emptied first, so a request begun during an answer cannot disturb this loop.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& transfer : held) {
        answer(*transfer);
    }
}

void NullWebTransport::answer(WebTransfer& transfer) {
    // Cancellation is tested first, so the responder is not asked about a cancelled request.
    if (transfer.cancelled()) {
        transfer.finish(WebResponse::failure(WebError::Cancelled, "cancelled"));
    } else if (m_responder) {
        transfer.finish(m_responder(transfer.url()));
    } else {
        transfer.finish(WebResponse::failure(WebError::Network, "no network in this run"));
    }
}

} // namespace eng

#pragma once
#include "engine/platform/web_request.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

/// Web transfers over libcurl, on one worker thread of its own (started at the first request)
/// that drives every transfer through a curl multi handle. Certificates and host names are always
/// verified; only http and https are spoken, also across redirects; each request carries its connect
/// and total timeouts, a redirect limit and a body limit (WebRequestOptions). A transfer whose
/// request was cancelled is dropped within a poll interval (50 ms); destroying the transport drops
/// every transfer still running and joins the worker. The worker never logs and never touches the
/// engine: it only finishes transfers.
class CurlWebTransport : public WebTransport {
public:
    CurlWebTransport();
    ~CurlWebTransport() override;
    CurlWebTransport(const CurlWebTransport&) = delete;
    CurlWebTransport& operator=(const CurlWebTransport&) = delete;

    const char* name() const override { return "curl"; }
    void begin(std::shared_ptr<WebTransfer> transfer) override;

private:
    struct Running;
    void workerLoop();
    void startTransfers(std::vector<std::shared_ptr<WebTransfer>>& incoming);
    void finishDone();
    void dropCancelled();
    void finishRunning(Running& running, WebResponse response);

    void* m_multi = nullptr; // CURLM*, touched by the worker only (and curl_multi_wakeup)
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<WebTransfer>> m_incoming; // guarded by m_mutex
    bool m_stop = false;                                  // guarded by m_mutex
    std::vector<std::unique_ptr<Running>> m_running;      // worker only
    std::thread m_worker;
};

} // namespace eng

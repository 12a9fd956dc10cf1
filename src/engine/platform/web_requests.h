#pragma once
#include "engine/core/engine_system.h"
#include "engine/platform/web_request.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace eng {

/// The engine's web-request service. get() starts an asynchronous GET on the transport's worker;
/// the answers that arrived since the last frame are handed to the main thread in beginFrame,
/// before any component runs, so a routine waiting on a request resumes in that frame's routine
/// phase. A frame with requests in flight only reads one atomic flag per request; with none it does
/// nothing. Destroying the service cancels what is still running and stops the transport.
class WebRequests : public EngineSystem {
public:
    explicit WebRequests(std::unique_ptr<WebTransport> transport, WebRequestOptions defaults = {});
    ~WebRequests() override;
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;

    /// The engine's service, or null when the program set none up.
    static WebRequests* of(const Engine& engine);

    /// Limits from the edition's "web" section over `base`:
    /// {"connectTimeoutSeconds": 4, "totalTimeoutSeconds": 8, "maxRedirects": 3}. Bad values are
    /// logged and keep the base value.
    static WebRequestOptions optionsFromConfig(const nlohmann::json& web, WebRequestOptions base = {});

    /// Starts a GET with the service's limits. An address that is not http(s) fails without being
    /// sent; its answer arrives at the next frame start like every other.
    WebRequest get(const std::string& url);
    WebRequest get(const std::string& url, const WebRequestOptions& options);

    const WebRequestOptions& defaults() const { return m_defaults; }
    void setDefaults(const WebRequestOptions& options) { m_defaults = options; }
    const char* transportName() const { return m_transport->name(); }
    /// Requests whose answers have not been handed over yet.
    size_t pending() const { return m_inFlight.size(); }

    /// Hands over every answer that has arrived (also callable from tests between frames).
    void deliver();
    void beginFrame(Engine& engine) override;

private:
    std::unique_ptr<WebTransport> m_transport;
    WebRequestOptions m_defaults;
    std::vector<std::shared_ptr<detail::WebRequestState>> m_inFlight;
};

/// Why `url` may not be requested ("" when it may): only http:// and https:// addresses with a host
/// and no blanks or control characters; with `loopbackOnly`, only 127.x.x.x, [::1] and localhost.
std::string checkWebAddress(const std::string& url, bool loopbackOnly);

/// The host part of an http(s) address ("" when there is none), without brackets or port.
std::string webAddressHost(const std::string& url);

/// True for "localhost", 127.x.x.x and ::1.
bool isLoopbackHost(const std::string& host);

} // namespace eng

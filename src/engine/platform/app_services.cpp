#include "engine/platform/app_services.h"

#include "engine/core/log.h"

namespace eng {

void AppServices::openUrl(const std::string& url) {
    m_openedUrls.push_back(url);
    logInfo("Open URL: {}", url);
}

} // namespace eng

/*
 * Opens addresses, falling back from a store app to the store's web page, and keeps separate lists
 * of what was asked for and what was delivered. The base clipboard is just a stored string.
 */
#include "engine/platform/app_services.h"

#include "engine/core/log.h"
#include "engine/platform/web_address.h"

namespace eng {

void AppServices::openUrl(const std::string& url) {
    m_openedUrls.push_back(url);
    if (url.rfind("market://", 0) != 0) {
        deliverUrl(url);
        return;
    }
    // An override of deliverUrl may still return false here, which also leads to the web page.
    if (m_storeAppAvailable && deliverUrl(url)) {
        return;
    }
    const auto web = storeWebPageFor(url, m_storeHost);
    if (!web) {
        logError("No store app opens {}, and it has no page on the store's web site", url);
        return;
    }
    logInfo("No store app opens {}: opening the store's web page {}", url, *web);
    deliverUrl(*web);
}

bool AppServices::deliverUrl(const std::string& url) {
    if (url.rfind("market://", 0) == 0 && !m_storeAppAvailable) {
        return false;
    }
    m_deliveredUrls.push_back(url);
    logInfo("Open URL: {}", url);
    return true;
}

bool AppServices::setClipboardText(const std::string& text) {
    m_clipboard = text;
    return true;
}

} // namespace eng

/*
 * Builds addresses by string work alone. percentEncode walks the text byte by byte, and
 * mailtoAddress runs both of its parts through it before joining them. storeWebPageFor goes the
 * other way: it cuts a market address into a page name and a query, and glues the untouched query
 * to a fixed path on the store host.
 */
#include "engine/platform/web_address.h"

namespace eng {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string percentEncode(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Three output bytes per input byte is the worst case, so the loop never has to reallocate.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // A plain char may be signed, and a negative value would index before the start of kHex.
        // Byte 0xC3 becomes 195: the high half 12 gives 'C' and the low half 3 gives '3'.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string mailtoAddress(std::string_view subject, std::string_view body) {
    return "mailto:?subject=" + percentEncode(subject) + "&body=" + percentEncode(body);
}

std::optional<std::string> storeWebPageFor(std::string_view marketAddress, std::string_view storeHost) {
    if (!startsWith(storeHost, "https://") && !startsWith(storeHost, "http://")) {
        return std::nullopt;
    }
    // The paths added below begin with a slash, so a trailing one here would come out doubled.
    while (!storeHost.empty() && storeHost.back() == '/') {
        storeHost.remove_suffix(1);
    }
    const std::string_view kScheme = "market://";
    if (!startsWith(marketAddress, kScheme)) {
        return std::nullopt;
    }
    const std::string_view rest = marketAddress.substr(kScheme.size());
    const size_t query = rest.find('?');
    const std::string_view what = rest.substr(0, query);
    // substr throws when asked to start at npos, so an address without a query needs its own case.
    // The substr(0, npos) above is fine, as it takes the whole rest.
    const std::string_view args = query == std::string_view::npos ? std::string_view() : rest.substr(query);
    // The query is passed on as it stands: it was already a valid part of an address.
    if (args.find_first_of(" \t\r\n\"<>\\^`{|}") != std::string_view::npos) {
        return std::nullopt;
    }
    if (what == "details") {
        return std::string(storeHost) + "/store/apps/details" + std::string(args);
    }
    if (what == "search") {
        return std::string(storeHost) + "/store/search" + std::string(args);
    }
    return std::nullopt;
}

} // namespace eng

#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Percent-encodes every byte of UTF-8 text except the unreserved characters A-Z a-z 0-9 - . _ ~,
/// so the result is safe in any part of an address (a space becomes %20, "&" %26, "é" %C3%A9).
std::string percentEncode(std::string_view text);

/// A "mailto:" address that opens a mail composer with this subject and body and no recipient:
/// "mailto:?subject=...&body=..." with both parts percent-encoded.
std::string mailtoAddress(std::string_view subject, std::string_view body);

/// The store's web page for a store-app address: "market://details?id=X" gives
/// "<storeHost>/store/apps/details?id=X" and "market://search?q=Y" gives
/// "<storeHost>/store/search?q=Y". Nullopt for any other address, or a storeHost that is not an
/// http(s) address.
std::optional<std::string> storeWebPageFor(std::string_view marketAddress, std::string_view storeHost);

} // namespace eng

/*
 * Checks three text functions against fixed expected strings: percent-encoding, the mailto address
 * built from a subject and a body, and the mapping of market addresses to pages on a store host.
 * The first and last run through tables whose rows hold input and expected result.
 */
#include "engine/platform/web_address.h"

#include <gtest/gtest.h>

namespace {

using eng::mailtoAddress;
using eng::percentEncode;
using eng::storeWebPageFor;

TEST(WebAddress, PercentEncodingKeepsOnlyUnreservedCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Encoding works byte by byte, so the two UTF-8 bytes C3 A9 become %C3%A9. A blank becomes %20
    // rather than a plus, and a literal plus becomes %2B.
    const Case cases[] = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"City Bus", "City%20Bus"},
        {"a&b=c?d#e", "a%26b%3Dc%3Fd%23e"},
        {"https://x.y/p?id=1", "https%3A%2F%2Fx.y%2Fp%3Fid%3D1"},
        {"line\nbreak", "line%0Abreak"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"100%", "100%25"},
        {"+", "%2B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
    }
}

TEST(WebAddress, MailtoHasNoRecipientAndEncodesBothParts) {
    // The body is itself an address with a query; left plain, its "&x=1" would read as a further
    // mailto field.
    EXPECT_EQ(mailtoAddress("City Bus Driver", "https://store.example/store/apps/details?id=com.a&x=1"),
              "mailto:?subject=City%20Bus%20Driver&body="
              "https%3A%2F%2Fstore.example%2Fstore%2Fapps%2Fdetails%3Fid%3Dcom.a%26x%3D1");
    // A subject cannot smuggle in another header or recipient.
    EXPECT_EQ(mailtoAddress("x&to=evil@example.com", ""),
              "mailto:?subject=x%26to%3Devil%40example.com&body=");
}

TEST(WebAddress, StoreAddressesMapToTheStoresWebPages) {
    struct Case {
        const char* market;
        const char* host;
        std::optional<std::string> page;
    };
    // The query is carried over unchanged, and a slash ending the host is not doubled. No page
    // results from another market path, another scheme, a blank in the address or a host that is
    // not an http or https address.
    const Case cases[] = {
        {"market://details?id=com.zorv.bus", "https://play.google.com",
         "https://play.google.com/store/apps/details?id=com.zorv.bus"},
        {"market://details?id=com.zorv.bus", "https://store.example/",
         "https://store.example/store/apps/details?id=com.zorv.bus"},
        {"market://search?q=bus", "http://store.example", "http://store.example/store/search?q=bus"},
        {"market://details", "https://s.example", "https://s.example/store/apps/details"},
        {"market://dev?id=1", "https://s.example", std::nullopt},
        {"https://play.google.com/x", "https://s.example", std::nullopt},
        {"market://details?id=a b", "https://s.example", std::nullopt},
        {"market://details?id=a", "javascript:alert(1)", std::nullopt},
        {"market://details?id=a", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storeWebPageFor(c.market, c.host), c.page) << c.market << " on " << c.host;
    }
}

} // namespace

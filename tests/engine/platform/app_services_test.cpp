/*
 * Compares two records the service keeps for openUrl: the addresses asked for and those passed on.
 * A market address is passed on as it is, turned into a web page or dropped, depending on the
 * store app flag and the store host. Other addresses pass unchanged.
 */
#include "engine/core/log.h"
#include "engine/platform/app_services.h"

#include <gtest/gtest.h>

namespace {

using eng::AppServices;

class QuietLog : public ::testing::Test {
protected:
    void SetUp() override { eng::Log::setConsoleEnabled(false); }
    // The switch is static and outlives the fixture, so it is turned back on for the tests that
    // follow.
    void TearDown() override { eng::Log::setConsoleEnabled(true); }
};

using OpenUrl = QuietLog;

TEST_F(OpenUrl, StoreAddressFallsBackToTheStoresWebPageWithoutAStoreApp) {
    AppServices app;
    app.setStoreHost("https://store.example");
    app.openUrl("market://details?id=com.zorv.bus");
    EXPECT_EQ(app.openedUrls(), std::vector<std::string>{"market://details?id=com.zorv.bus"});
    EXPECT_EQ(app.deliveredUrls(),
              std::vector<std::string>{"https://store.example/store/apps/details?id=com.zorv.bus"});
}

TEST_F(OpenUrl, StoreAppTakesTheStoreAddressItself) {
    AppServices app;
    app.setStoreAppAvailable(true);
    app.openUrl("market://details?id=com.zorv.bus");
    EXPECT_EQ(app.deliveredUrls(), std::vector<std::string>{"market://details?id=com.zorv.bus"});
}

TEST_F(OpenUrl, StoreAddressWithoutAWebPageOpensNothing) {
    AppServices app;
    app.openUrl("market://dev?id=someone");
    // A host without a scheme is no better than none: this request too is recorded but not
    // delivered.
    app.setStoreHost("not-an-address");
    app.openUrl("market://details?id=com.zorv.bus");
    EXPECT_EQ(app.openedUrls().size(), 2u);
    EXPECT_TRUE(app.deliveredUrls().empty());
}

TEST_F(OpenUrl, OtherAddressesGoStraightThrough) {
    AppServices app;
    app.openUrl("https://example.com/a?b=c");
    app.openUrl("mailto:?subject=x&body=y");
    EXPECT_EQ(app.deliveredUrls(), app.openedUrls());
}

} // namespace

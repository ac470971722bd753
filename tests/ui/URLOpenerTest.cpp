// Opening web addresses: the desktop's opener spawned without a shell, here a recording script.

#include "support/RecordingOpener.h"
#include "support/UITestFixture.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Every test starts from the shared application object, which is fetched afresh as a reference for
// each fixture.
class URLOpenerTest : public testsupport::UITestFixture {
  protected:
    ui::Application& app = ui::Application::sharedApplication();
};

TEST_F(URLOpenerTest, TheOpenerGetsTheAddressAsItsOneArgumentAndNoShellReadsIt) {
    testsupport::RecordingOpener opener;
    const auto marker = opener.folder() / "x";
    // The address holds both forms of command substitution, a quote of each kind and command
    // separators. A shell reading it would run touch and create the marker file.
    const std::string address =
        "https://example.test/a?q=$(touch " + marker.string() + ")`touch " + marker.string() + "`'\";|&";
    ASSERT_TRUE(app.canOpenURLs());
    ASSERT_TRUE(app.openURL(address));
    // The opener runs as a process of its own, so its record is waited for before it is compared.
    ASSERT_TRUE(opener.waitForRuns(1));
    EXPECT_EQ(opener.runs(), (std::vector<std::vector<std::string>>{{address}}));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing in the address ran";
}

TEST_F(URLOpenerTest, RefusesWhatCouldBeReadAsAnOptionAndAMissingOpener) {
    testsupport::RecordingOpener opener;
    EXPECT_FALSE(app.openURL(""));
    EXPECT_FALSE(app.openURL("--help"));
    // A full path to no file comes first, then a bare name; each must make both calls answer
    // false.
    core::Platform::setURLOpenerCommand((opener.folder() / "missing").string());
    EXPECT_FALSE(app.canOpenURLs());
    EXPECT_FALSE(app.openURL("https://example.test/"));
    core::Platform::setURLOpenerCommand("no-such-opener-on-path");
    EXPECT_FALSE(app.canOpenURLs());
    EXPECT_FALSE(app.openURL("https://example.test/"));
    EXPECT_TRUE(opener.runs().empty());
}

} // namespace

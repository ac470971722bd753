/*
 * Checks that events of a session are written as one JSON object per line to a local file, without
 * the session key, and that a fatal signal adds a crash line. The tests log through static
 * functions, then read the file back with lines(). That state is shared by the process, so it is
 * reset after each test, and each test has its own temporary home. The crash happens in a forked
 * child, which writes to the same file as its parent.
 */
#include "services/Analytics.h"

#include "core/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A missing file gives no lines; a line that isn't JSON throws and fails the test.
std::vector<nlohmann::json> lines() {
    std::vector<nlohmann::json> out;
    std::istringstream in(core::readFile(services::Analytics::eventsFile()).value_or(""));
    for (std::string line; std::getline(in, line);) {
        out.push_back(nlohmann::json::parse(line));
    }
    return out;
}

class AnalyticsTest : public ::testing::Test {
  protected:
    void TearDown() override { services::Analytics::resetForTesting(); }
    testsupport::TempHome home;
};

TEST_F(AnalyticsTest, EventsOfASessionGoToTheLocalFileWithoutTheKey) {
    services::Analytics::logEvent("before_session");
    services::Analytics::startSession("Xq7SECRETkey");
    services::Analytics::logEvent("track_download_started", {{"track_id", "42"}});
    const auto all = lines();
    // Three calls but two lines: the event before the session is dropped.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["session"], "started");
    EXPECT_EQ(all[1]["event"], "track_download_started");
    EXPECT_EQ(all[1]["parameters"], (nlohmann::json{{"track_id", "42"}}));
    EXPECT_EQ(core::readFile(services::Analytics::eventsFile())->find("Xq7SECRETkey"), std::string::npos);
}

TEST_F(AnalyticsTest, WithCrashReportingOnAFatalSignalLeavesACrashLine) {
    services::Analytics::startSession("key");
    // Buffered output would otherwise be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Switched on in the child alone, so the test process keeps its own signal handling.
        services::Analytics::setCrashReportingEnabled(true);
        std::raise(SIGBUS);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The process ends by the signal, or by the report of a sanitizer's handler that had it before.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    const auto all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), (nlohmann::json{{"crash", true}}));
}

} // namespace

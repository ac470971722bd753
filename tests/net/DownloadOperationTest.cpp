// File downloads through the real local catalogue service over HTTPS: bodies written to the file
// as they arrive, progress on the main thread, the outcome once, cancellation mid-body and before
// the start, and an older file that survives a failed or cancelled download.

#include "net/DownloadOperation.h"

#include "core/Files.h"
#include "core/OperationQueue.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "tools/CatalogueService.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

std::string patternedBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return body;
}

struct Outcome {
    int successes = 0;
    int failures = 0;
    std::optional<net::Error> error;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    bool progressOffMain = false;
    bool done() const { return successes + failures > 0; }
};

class DownloadOperationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tools::CatalogueService::Options options;
        options.password = "Password123456";
        options.searchToken = "TokenTokenTokenToken";
        service = std::make_unique<tools::CatalogueService>(options);
        ASSERT_TRUE(service->start()) << service->startError();
        core::Platform::setExtraTrustedCAFile(service->caCertificateFile());
    }
    void TearDown() override {
        service.reset();
        core::Platform::resetToDefaults();
    }

    net::URL urlFor(const std::string& path) const { return *net::URL::parse(service->baseURL() + path); }

    std::shared_ptr<net::DownloadOperation>
    makeOperation(const std::string& path, const std::filesystem::path& destination, Outcome& outcome) {
        auto op = net::DownloadOperation::create(urlFor(path), destination);
        op->setCompletionHandlers([&outcome] { ++outcome.successes; },
                                  [&outcome](const net::Error& e) {
                                      ++outcome.failures;
                                      outcome.error = e;
                                  });
        op->setDownloadProgressHandler([&outcome](std::int64_t written, std::int64_t expected) {
            outcome.progressOffMain = outcome.progressOffMain || !core::isMainThread();
            outcome.progress.emplace_back(written, expected);
        });
        return op;
    }

    bool runUntilDone(const Outcome& outcome) {
        return core::RunLoop::main().runUntil([&] { return outcome.done(); }, 30s);
    }

    std::size_t filesIn(const std::filesystem::path& dir) const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }

    std::unique_ptr<tools::CatalogueService> service;
    testsupport::TempDir dir;
    core::OperationQueue queue;
};

TEST_F(DownloadOperationTest, TheWholeBodyLandsInTheFileWithRisingProgress) {
    const std::string body = patternedBody(4'000'000);
    service->setAudio("/media/tracks/1.mp3", tools::AudioAnswer{body});
    Outcome outcome;
    queue.addOperation(makeOperation("/media/tracks/1.mp3", dir / "1.mp3", outcome));
    ASSERT_TRUE(runUntilDone(outcome));
    queue.waitUntilAllOperationsAreFinished();
    core::RunLoop::main().runOnce();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(core::readFile(dir / "1.mp3"), body);
    EXPECT_EQ(filesIn(dir.path()), 1u); // no temporary file is left
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_FALSE(outcome.progressOffMain);
    for (std::size_t i = 1; i < outcome.progress.size(); ++i) {
        EXPECT_GT(outcome.progress[i].first, outcome.progress[i - 1].first);
    }
    EXPECT_EQ(outcome.progress.back(), (std::pair<std::int64_t, std::int64_t>{4'000'000, 4'000'000}));

    // The request carries none of a client's default header fields.
    const auto requests = service->requestsTo("/media/tracks/1.mp3");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[0].header("Accept-Language"));
}

TEST_F(DownloadOperationTest, WithoutAnAnnouncedLengthTheExpectedLengthIsMinusOne) {
    tools::AudioAnswer answer{patternedBody(300'000)};
    answer.omitContentLength = true;
    service->setAudio("/media/tracks/2.mp3", answer);
    Outcome outcome;
    queue.addOperation(makeOperation("/media/tracks/2.mp3", dir / "2.mp3", outcome));
    ASSERT_TRUE(runUntilDone(outcome));
    EXPECT_EQ(outcome.successes, 1);
    ASSERT_FALSE(outcome.progress.empty());
    for (const auto& [written, expected] : outcome.progress) {
        EXPECT_EQ(expected, -1) << written;
    }
    EXPECT_EQ(core::readFile(dir / "2.mp3")->size(), 300'000u);
}

TEST_F(DownloadOperationTest, AFailedDownloadLeavesAnOlderFileByteForByte) {
    const std::string older = patternedBody(50'000);
    struct Case {
        const char* name;
        std::function<void(tools::CatalogueService&)> arrange;
    };
    const Case cases[] = {
        {"404",
         [](tools::CatalogueService& s) { s.setOverride("/media/tracks/3.mp3", tools::Override{404}); }},
        {"dropped mid-body",
         [](tools::CatalogueService& s) {
             tools::AudioAnswer answer{patternedBody(2'000'000)};
             answer.dropAfterBytes = 600'000;
             s.setAudio("/media/tracks/3.mp3", answer);
         }},
    };
    for (const auto& c : cases) {
        service->clearOverrides();
        service->clearAudio();
        c.arrange(*service);
        std::ofstream(dir / "3.mp3", std::ios::binary | std::ios::trunc) << older;
        Outcome outcome;
        queue.addOperation(makeOperation("/media/tracks/3.mp3", dir / "3.mp3", outcome));
        ASSERT_TRUE(runUntilDone(outcome)) << c.name;
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(outcome.failures, 1) << c.name;
        EXPECT_EQ(outcome.successes, 0) << c.name;
        EXPECT_EQ(core::readFile(dir / "3.mp3"), older) << c.name;
        EXPECT_EQ(filesIn(dir.path()), 1u) << c.name;
    }
}

TEST_F(DownloadOperationTest, CancellingAllStopsTheRunningOneMidBodyAndTheWaitingOnesNeverOpenTheirFile) {
    tools::AudioAnswer answer{patternedBody(1'000'000)};
    answer.stallAfterBytes = 200'000;
    answer.stall = 20s; // cut short when the service stops
    service->setAudio("/media/tracks/4.mp3", answer);
    queue.setMaxConcurrentOperationCount(1);
    Outcome running, waiting1, waiting2;
    queue.addOperation(makeOperation("/media/tracks/4.mp3", dir / "10.mp3", running));
    queue.addOperation(makeOperation("/media/tracks/4.mp3", dir / "11.mp3", waiting1));
    queue.addOperation(makeOperation("/media/tracks/4.mp3", dir / "12.mp3", waiting2));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !running.progress.empty(); }, 30s));
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return running.done() && waiting1.done() && waiting2.done(); }, 30s));
    core::RunLoop::main().runOnce();
    EXPECT_EQ(running.failures, 1);
    ASSERT_TRUE(running.error);
    EXPECT_TRUE(running.error->isCancelled());
    EXPECT_TRUE(std::filesystem::exists(dir / "10.mp3")); // what a first download wrote stays
    EXPECT_LT(std::filesystem::file_size(dir / "10.mp3"), 1'000'000u);
    EXPECT_FALSE(std::filesystem::exists(dir / "11.mp3"));
    EXPECT_FALSE(std::filesystem::exists(dir / "12.mp3"));
    EXPECT_EQ(filesIn(dir.path()), 1u);
    for (const Outcome* waiting : {&waiting1, &waiting2}) {
        EXPECT_EQ(waiting->failures, 1);
        EXPECT_EQ(waiting->successes, 0);
        ASSERT_TRUE(waiting->error);
        EXPECT_TRUE(waiting->error->isCancelled());
        EXPECT_TRUE(waiting->progress.empty());
    }
}

} // namespace

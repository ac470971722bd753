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
        core::RunLoop::main().useSteadyClock();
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

// A failed download keeps an older file byte for byte. Where there was none, only the partial
// body of an answer that was being accepted stays; an answer that is not the file leaves nothing.
TEST_F(DownloadOperationTest, AFailedDownloadKeepsAnOlderFileAndLeavesOnlyAnAcceptedPartialBody) {
    const std::string path = "/media/tracks/3.mp3";
    const std::string older = patternedBody(50'000);
    struct Case {
        const char* name;
        std::function<void(tools::CatalogueService&)> arrange;
        net::Error::Code code;
        bool leavesPartial = false;
        net::DownloadOperation::BodyCheck check = nullptr;
    };
    const auto serveBody = [path](tools::CatalogueService& s) {
        s.setAudio(path, tools::AudioAnswer{patternedBody(300'000)});
    };
    const Case cases[] = {
        {"404", [path](tools::CatalogueService& s) { s.setOverride(path, tools::Override{404}); },
         net::Error::Code::badStatusCode},
        {"dropped mid-body",
         [path](tools::CatalogueService& s) {
             tools::AudioAnswer answer{patternedBody(2'000'000)};
             answer.dropAfterBytes = 600'000;
             s.setAudio(path, answer);
         },
         net::Error::Code::networkConnectionLost, true},
        {"206 to a request without a range",
         [&](tools::CatalogueService& s) {
             serveBody(s);
             s.setOverride(path, tools::Override{.status = 206,
                                                 .headers = {{"Content-Range", "bytes 0-299999/900000"}}});
         },
         net::Error::Code::badStatusCode},
        {"a redirect loop",
         [path](tools::CatalogueService& s) {
             s.setAudio(path, tools::AudioAnswer{.bytes = {}, .redirectTo = s.baseURL() + path});
         },
         net::Error::Code::transferFailed},
        {"refused by its check", serveBody, net::Error::Code::unacceptableContent, false,
         [](const std::filesystem::path& body) -> std::optional<std::string> {
             return std::filesystem::file_size(body) == 300'000 ? std::optional<std::string>("not the file")
                                                                : std::nullopt;
         }},
    };
    for (const auto& c : cases) {
        for (const bool hadFile : {true, false}) {
            const std::string what = std::string(c.name) + (hadFile ? ", older file" : ", no file");
            service->clearOverrides();
            service->clearAudio();
            c.arrange(*service);
            std::filesystem::remove(dir / "3.mp3");
            if (hadFile) {
                std::ofstream(dir / "3.mp3", std::ios::binary) << older;
            }
            Outcome outcome;
            auto operation = makeOperation(path, dir / "3.mp3", outcome);
            operation->setBodyCheck(c.check);
            queue.addOperation(operation);
            ASSERT_TRUE(runUntilDone(outcome)) << what;
            queue.waitUntilAllOperationsAreFinished();
            EXPECT_EQ(outcome.failures, 1) << what;
            EXPECT_EQ(outcome.successes, 0) << what;
            ASSERT_TRUE(outcome.error) << what;
            EXPECT_EQ(outcome.error->code, c.code) << what << ": " << outcome.error->description;
            if (hadFile) {
                EXPECT_EQ(core::readFile(dir / "3.mp3"), older) << what;
            } else if (c.leavesPartial) {
                EXPECT_TRUE(std::filesystem::exists(dir / "3.mp3")) << what;
            } else {
                EXPECT_FALSE(std::filesystem::exists(dir / "3.mp3")) << what;
            }
            EXPECT_EQ(filesIn(dir.path()), hadFile || c.leavesPartial ? 1u : 0u) << what;
        }
    }
}

TEST_F(DownloadOperationTest, ADownloadThatReceivesNothingForTheStallLimitFailsAndKeepsAnOlderFile) {
    const auto clock = core::RunLoop::main().useManualClock();
    core::Platform::setDownloadStallTimeLimit(5.0);
    tools::AudioAnswer answer{patternedBody(1'000'000)};
    answer.stallAfterBytes = 200'000;
    answer.stall = 20s; // cut short when the service stops
    service->setAudio("/media/tracks/5.mp3", answer);
    const std::string older = patternedBody(40'000);
    std::ofstream(dir / "5.mp3", std::ios::binary) << older;
    Outcome outcome;
    queue.addOperation(makeOperation("/media/tracks/5.mp3", dir / "5.mp3", outcome));
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return !outcome.progress.empty() && outcome.progress.back().first == 200'000; }, 30s));

    clock->advance(core::Duration(4.0));
    core::RunLoop::main().runOnce();
    EXPECT_FALSE(outcome.done()) << "still within the limit";
    clock->advance(core::Duration(1.5));
    ASSERT_TRUE(runUntilDone(outcome));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(outcome.failures, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, net::Error::Code::timedOut);
    EXPECT_EQ(outcome.error->description, "No data arrived for 5 seconds");
    EXPECT_EQ(core::readFile(dir / "5.mp3"), older);
    EXPECT_EQ(filesIn(dir.path()), 1u);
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

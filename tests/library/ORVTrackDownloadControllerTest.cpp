// The download queue against the real local catalogue service and real files: one download at a
// time in the order asked, the three notifications, the library store on success, the failure
// and cancellation paths, repeated requests and the download counter.

#include "library/ORVTrackDownloadController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "catalog/ORVMixtape.h"
#include "core/ExtendedAttributes.h"
#include "core/Files.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "services/Analytics.h"
#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueService.h"

#include "support/CatalogueServiceEnvironment.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// Initialised at namespace scope, so the environment is installed before the tests run.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();

tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// A body of `size` bytes that begins as MP3 audio does (two seconds of a tone, which is all the
// queue looks at), then goes on with bytes made from seed, so that bodies differ.
std::string body(std::size_t size, char seed) {
    // Static, so the tone is encoded once and shared by all later calls.
    static const std::string tone = tonemp3::encodeTone(tonemp3::steadyTone(2.0))->bytes;
    // A size below the tone's length gives just the start of the tone, and the seed then has no
    // effect.
    std::string b = tone.substr(0, std::min(size, tone.size()));
    b.reserve(size);
    for (std::size_t i = b.size(); i < size; ++i) {
        // The filler repeats every 97 bytes. With seed 'a', an index whose remainder is 3 gives
        // 'd'. Sums beyond the range of char are cut to one byte, which does no harm in binary
        // data.
        b += static_cast<char>(seed + i % 97);
    }
    return b;
}

class DownloadQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so tests use `service()`
        // without checking it again.
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // All three observers are registered under `this`, which lets TearDown remove them with
        // one call. Their callbacks use the fixture's members, so none may outlive it.
        auto& center = core::NotificationCenter::defaultCenter();
        center.addObserver(this, ORVTrackDidStartDownloadNotification, nullptr,
                           [this](const core::Notification&) { events.push_back("start"); });
        center.addObserver(this, ORVTrackDidDownloadNotification, nullptr, [this](const core::Notification&) {
            events.push_back("done");
            // Copied while the notification is being delivered, which shows whether the finished
            // track has already left the queue by then.
            queueAtFinish.push_back(identifiers(downloader.downloadQueue()));
        });
        center.addObserver(this, ORVTrackDidDownloadChunkNotification, nullptr,
                           [this](const core::Notification& n) {
                               // Both values are dereferenced unchecked, so each chunk
                               // notification has to carry an identifier and a progress.
                               chunks.emplace_back(*n.userInfo.integer(ORVTrackIdentifierUserInfoKey),
                                                   *n.userInfo.floatValue(ORVTrackProgressUserInfoKey));
                           });
        mixtape = ORVMixtape::create();
        mixtape->setIdentifier(77);
        mixtape->setTitle("Queue Test");
        mixtape->setArtist(ORVArtist::create());
        ORVTrackList list;
        // Index i stands for identifier 700 + i, position i + 1 and the address /media/tracks/<700
        // + i>.mp3. `serve` and `audioFile` build their names from the same sum, so the three must
        // change together.
        for (int i = 0; i < 3; ++i) {
            auto track = ORVTrack::create(mixtape);
            track->setIdentifier(700 + i);
            track->setPosition(i + 1);
            track->setTitle("Track " + std::to_string(i + 1));
            track->setPlayURL(
                net::URL::parse(service()->baseURL() + "/media/tracks/" + std::to_string(700 + i) + ".mp3"));
            list.push_back(track);
        }
        mixtape->setTracks(list);
    }
    // The number waited for is the number of "start" events still recorded, as each asked download
    // reports itself once.
    void TearDown() override {
        // Every download counter of the test arrives before the next test counts its own.
        countRequests(static_cast<std::size_t>(std::count(events.begin(), events.end(), "start")));
        core::NotificationCenter::defaultCenter().removeObserver(this);
        // Puts back the stall limit, and the next line the clock, which one test replaces; both
        // are shared by the whole process.
        core::Platform::resetToDefaults();
        core::RunLoop::main().useSteadyClock();
    }

    static std::vector<std::int32_t> identifiers(const std::vector<std::shared_ptr<ORVTrack>>& tracks) {
        std::vector<std::int32_t> ids;
        for (const auto& t : tracks) {
            ids.push_back(t->identifier());
        }
        return ids;
    }
    std::shared_ptr<ORVTrack> track(int i) const { return mixtape->tracks().at(i); }
    // The name comes from the track's identifier alone, so two downloads of one track write to the
    // same file.
    std::filesystem::path audioFile(int i) const {
        return filePathForFileInDocumentsDirectory(std::to_string(700 + i) + ".mp3");
    }
    void serve(int i, const std::string& bytes) {
        service()->setAudio("/media/tracks/" + std::to_string(700 + i) + ".mp3", tools::AudioAnswer{bytes});
    }
    // Counts every "done" since the events were last cleared and gives up with false after 30
    // seconds. "done" is posted after a failure too, so success has to be read from the library or
    // the file.
    bool runUntilDone(std::size_t count) {
        return core::RunLoop::main().runUntil(
            [&] {
                return static_cast<std::size_t>(std::count(events.begin(), events.end(), "done")) >= count;
            },
            30s);
    }
    // The download counter is fire and forget: wait until the service has seen n of them.
    std::size_t countRequests(std::size_t n) {
        core::RunLoop::main().runUntil(
            [&] { return service()->requestsTo("/api/v1/tracks/download").size() >= n; }, 10s);
        // Returns what has really arrived, not n. The caller's comparison therefore fails on too
        // few after the 10 seconds and on any surplus already received.
        return service()->requestsTo("/api/v1/tracks/download").size();
    }
    // Tries to set a probe attribute in the temporary home. Not every file system supports them,
    // and the backup flag is checked only where this one does.
    bool hasAttributes() const {
        return core::setExtendedAttribute(home.path(), "probe", 1) != core::AttributeResult::unsupported;
    }

    // The order of these members matters. The temporary home is made first and removed last, so
    // the library and the downloader live wholly inside it, and the downloader, which is given the
    // library, is destroyed before it.
    testsupport::TempHome home;
    ORVLibraryController library;
    ORVTrackDownloadController downloader{library};
    std::shared_ptr<ORVMixtape> mixtape;
    std::vector<std::string> events;
    std::vector<std::vector<std::int32_t>> queueAtFinish;
    std::vector<std::pair<std::int64_t, float>> chunks;
};

TEST_F(DownloadQueueTest, TracksDownloadOneAtATimeInTheOrderAskedAndLandInTheLibrary) {
    // Three sizes, the largest first, so downloads running side by side would tend to finish in
    // another order than they were asked.
    const std::string bodies[] = {body(120'000, 'a'), body(80'000, 'b'), body(40'000, 'c')};
    for (int i = 0; i < 3; ++i) {
        serve(i, bodies[i]);
    }
    services::Analytics::startSession("key");
    for (int i = 0; i < 3; ++i) {
        downloader.downloadTrack(track(i));
    }
    // The run loop has not turned yet: a track joins the queue inside `downloadTrack` itself.
    EXPECT_EQ(identifiers(downloader.downloadQueue()), (std::vector<std::int32_t>{700, 701, 702}));
    // "start" is likewise posted at the moment of asking, not when the transfer begins, so all
    // three come before any "done".
    EXPECT_EQ(events, (std::vector<std::string>{"start", "start", "start"}));
    ASSERT_TRUE(runUntilDone(3));
    // Each finished track is gone from the queue before its "done" is posted: after 700 there
    // remain {701, 702}, after 701 {702}, after 702 nothing.
    EXPECT_EQ(queueAtFinish, (std::vector<std::vector<std::int32_t>>{{701, 702}, {702}, {}}));

    // One at a time: every request for a track's audio came after the previous one's last chunk.
    std::vector<std::int64_t> order;
    // Runs of the same identifier shrink to one entry: 700, 700, 701, 702 becomes {700, 701, 702}.
    // Overlapping downloads would bring an identifier back, as in 700, 701, 700, and make the list
    // longer.
    for (const auto& [id, progress] : chunks) {
        if (order.empty() || order.back() != id) {
            order.push_back(id);
        }
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{700, 701, 702}));

    // The tracks belong to one mixtape, so the library holds a single mixtape with three tracks
    // and not three with one each.
    const auto stored = library.mixtapes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(identifiers(stored[0]->tracks()), (std::vector<std::int32_t>{700, 701, 702}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(core::readFile(audioFile(i)), bodies[i]);
        if (hasAttributes()) {
            EXPECT_EQ(core::extendedAttribute(audioFile(i), core::kBackupExclusionAttribute),
                      std::optional<std::uint8_t>(1));
        }
    }
    // Each request was reported to the catalogue, and logged.
    ASSERT_EQ(countRequests(3), 3u);
    const auto counted = service()->requestsTo("/api/v1/tracks/download");
    std::vector<std::string> queries;
    for (const auto& r : counted) {
        queries.push_back(r.query);
    }
    std::sort(queries.begin(), queries.end()); // fire-and-forget requests may overtake each other
    EXPECT_EQ(queries, (std::vector<std::string>{"id=700", "id=701", "id=702"}));
    // The log holds one JSON object per line. If it cannot be read, the empty text gives no events
    // and the count below fails.
    std::istringstream log(core::readFile(services::Analytics::eventsFile()).value_or(""));
    int logged = 0;
    for (std::string line; std::getline(log, line);) {
        const auto event = nlohmann::json::parse(line);
        if (event.value("event", "") == "track_download_started") {
            // `logged` doubles as the index of the expected track, so this checks the order of the
            // events as well as their number.
            EXPECT_EQ(event["parameters"]["track_id"], std::to_string(700 + logged));
            ++logged;
        }
    }
    EXPECT_EQ(logged, 3);
    services::Analytics::resetForTesting();
}

TEST_F(DownloadQueueTest, ProgressRisesToOneAndIsNegativeWithoutALength) {
    // Large enough to arrive in several chunks, without which a rising progress could not be seen.
    serve(0, body(4'000'000, 'p'));
    tools::AudioAnswer chunked{body(200'000, 'q')};
    // Without a length there is no total to measure against, and the queue reports a negative
    // progress instead of a fraction.
    chunked.omitContentLength = true;
    service()->setAudio("/media/tracks/701.mp3", chunked);
    downloader.downloadTrack(track(0));
    downloader.downloadTrack(track(1));
    ASSERT_TRUE(runUntilDone(2));
    std::vector<float> first, second;
    for (const auto& [id, progress] : chunks) {
        (id == 700 ? first : second).push_back(progress);
    }
    ASSERT_GT(first.size(), 1u);
    // Equal neighbours are allowed; progress must just never fall.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_FLOAT_EQ(first.back(), 1.0f);
    ASSERT_FALSE(second.empty());
    for (float p : second) {
        EXPECT_LT(p, 0.0f);
    }
}

TEST_F(DownloadQueueTest, A404LeavesTheLibraryUntouchedAndAnOlderFileIntact) {
    service()->setOverride("/media/tracks/700.mp3", tools::Override{404});
    // The temporary stream closes at the end of this statement, so the older file is complete on
    // disk before the download is asked for.
    std::ofstream(audioFile(0), std::ios::binary) << "older audio";
    downloader.downloadTrack(track(0));
    ASSERT_TRUE(runUntilDone(1));
    // The same two events as for a success: observers cannot tell a failure from them.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "done"}));
    EXPECT_TRUE(downloader.downloadQueue().empty());
    EXPECT_TRUE(library.mixtapes().empty());
    EXPECT_EQ(core::readFile(audioFile(0)), "older audio");
    EXPECT_EQ(countRequests(1), 1u); // counted all the same
}

// Answers that are not the track end through the failure path: nothing enters the library, an
// older file stays byte for byte, and where there was none no file is left (nor a temporary one).
TEST_F(DownloadQueueTest, BadAnswersFailAndLeaveAnOlderFileOrNoFile) {
    // The stall limit can then be passed by moving the clock, without waiting for it.
    const auto clock = core::RunLoop::main().useManualClock();
    core::Platform::setDownloadStallTimeLimit(5.0);
    const std::string path = "/media/tracks/700.mp3";
    // `arrange` prepares the service for one bad answer; `stalls` marks the case in which the test
    // has to move the clock itself.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool stalls = false;
    };
    const Case cases[] = {
        {"206 to a request without a range",
         [&] {
             // The body begins as real audio and is complete as sent, so only the status can give
             // this answer away: it claims to be 100000 bytes of 400000, though no range was asked
             // for.
             serve(0, body(100'000, 'r'));
             service()->setOverride(
                 path,
                 tools::Override{.status = 206, .headers = {{"Content-Range", "bytes 0-99999/400000"}}});
         }},
        {"200 text/html",
         [&] {
             serve(0, "<!DOCTYPE html><html><body>Sign in to the network to go on.</body></html>");
             service()->setOverride(path, tools::Override{.contentType = "text/html; charset=utf-8"});
         }},
        {"a redirect loop",
         [&] {
             // The answer redirects to its own address, so following it never leads to any audio.
             service()->setAudio(path,
                                 tools::AudioAnswer{.bytes = {}, .redirectTo = service()->baseURL() + path});
         }},
        {"a stall past the limit",
         [&] {
             // The answer stops before its first byte for 20 seconds, well beyond the limit of 5
             // set above.
             service()->setAudio(path, tools::AudioAnswer{.bytes = body(100'000, 's'),
                                                          .stallAfterBytes = 0,
                                                          .stall = std::chrono::seconds(20)});
         },
         true},
    };
    const std::string older = body(60'000, 'o');
    for (const auto& c : cases) {
        // Four answers, each with and without an older file, make eight rounds.
        for (const bool hadFile : {true, false}) {
            const std::string what = std::string(c.name) + (hadFile ? ", older file" : ", no file");
            // The service outlives each round, so its answers, overrides and recorded requests are
            // cleared first; otherwise the request count at the end would include earlier rounds.
            service()->clearAudio();
            service()->clearOverrides();
            service()->clearRequests();
            std::filesystem::remove(audioFile(0));
            if (hadFile) {
                std::ofstream(audioFile(0), std::ios::binary) << older;
            }
            // Without this the "done" of the previous round would satisfy `runUntilDone(1)` at
            // once.
            events.clear();
            c.arrange();

            downloader.downloadTrack(track(0));
            if (c.stalls) {
                // Nothing reaches the main thread while the answer stalls: look at the service
                // every few milliseconds. The stall watch was posted before the request went out.
                bool asked = false;
                for (int i = 0; i < 1000 && !asked; ++i) {
                    // The predicate is never true, so the call just lets the loop run until its
                    // time limit.
                    core::RunLoop::main().runUntil([] { return false; }, 10ms);
                    asked = !service()->requestsTo(path).empty();
                }
                ASSERT_TRUE(asked) << what;
                // Lets the waiting stall watch start before the clock moves, so that its 5 seconds
                // are counted from here.
                core::RunLoop::main().runOnce();
                // 4 seconds is still under the limit. The turn that follows would let a watch that
                // fires too early show itself as a "done".
                clock->advance(core::Duration(4.0));
                core::RunLoop::main().runOnce();
                EXPECT_EQ(std::count(events.begin(), events.end(), "done"), 0)
                    << what << ": before the limit";
                // 4.0 + 1.5 = 5.5 seconds, now past the limit of 5.
                clock->advance(core::Duration(1.5));
            }
            ASSERT_TRUE(runUntilDone(1)) << what;
            EXPECT_EQ(events, (std::vector<std::string>{"start", "done"})) << what;
            EXPECT_TRUE(downloader.downloadQueue().empty()) << what;
            EXPECT_TRUE(library.mixtapes().empty()) << what;
            if (hadFile) {
                EXPECT_EQ(core::readFile(audioFile(0)), older) << what;
            } else {
                EXPECT_FALSE(std::filesystem::exists(audioFile(0))) << what;
            }
            const auto folder = audioFile(0).parent_path();
            // Looks through the whole folder, since a temporary file left behind has a name of its
            // own and the check on the track's file would miss it.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                EXPECT_EQ(entry.path().filename().string().find(".download-"), std::string::npos)
                    << what << ": " << entry.path();
            }
            // The case's download counter has arrived before the next case begins.
            EXPECT_EQ(countRequests(1), 1u) << what;
        }
    }
}

TEST_F(DownloadQueueTest, CancellingAllEndsEveryPendingDownloadThroughTheFailurePath) {
    // Sends a tenth of its million bytes and then pauses for 20 seconds, which holds the first
    // download open while the other two wait behind it.
    tools::AudioAnswer slow{body(1'000'000, 's')};
    slow.stallAfterBytes = 100'000;
    slow.stall = 20s;
    service()->setAudio("/media/tracks/700.mp3", slow);
    serve(1, body(1000, 'x'));
    serve(2, body(1000, 'y'));
    for (int i = 0; i < 3; ++i) {
        downloader.downloadTrack(track(i));
    }
    // The first chunk proves that the first download is running, so the cancellation meets one
    // running and two waiting.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !chunks.empty(); }, 30s));
    downloader.operationQueue().cancelAllOperations();
    // The waiting downloads must post "done" as well, though they never began to transfer;
    // otherwise their tracks would stay in the queue for good.
    ASSERT_TRUE(runUntilDone(3));
    EXPECT_EQ(std::count(events.begin(), events.end(), "done"), 3);
    EXPECT_TRUE(downloader.downloadQueue().empty());
    EXPECT_TRUE(library.mixtapes().empty());
    EXPECT_TRUE(std::filesystem::exists(audioFile(0))); // the partial body of the running one
    EXPECT_FALSE(std::filesystem::exists(audioFile(1)));
    EXPECT_FALSE(std::filesystem::exists(audioFile(2)));
    // Requests are counted when a download is asked for, so the two that never started are
    // included.
    EXPECT_EQ(countRequests(3), 3u);
}

TEST_F(DownloadQueueTest, TheSameTrackAskedTwiceDownloadsTwiceAndLeavesTheQueueAtTheFirstFinish) {
    tools::AudioAnswer answer{body(300'000, 't')};
    service()->setAudio("/media/tracks/700.mp3", answer);
    downloader.downloadTrack(track(0));
    downloader.downloadTrack(track(0));
    // A repeated request is not merged with the first: the queue holds the track twice.
    EXPECT_EQ(identifiers(downloader.downloadQueue()), (std::vector<std::int32_t>{700, 700}));
    ASSERT_TRUE(runUntilDone(2));
    // The first finish removes both entries. Had it removed only one, the first snapshot would be
    // {700}. The second download still runs and posts its own "done", with the queue already
    // empty.
    EXPECT_EQ(queueAtFinish, (std::vector<std::vector<std::int32_t>>{{}, {}}));
    ASSERT_EQ(library.mixtapes().size(), 1u);
    EXPECT_EQ(library.mixtapes()[0]->tracks().size(), 2u); // the store keeps the duplicate
}

} // namespace

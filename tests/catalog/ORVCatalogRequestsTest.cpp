// The catalogue's class operations against the real local catalogue service: what goes on the
// wire, how the answers become records, and the completion contract (exactly once, on the main
// thread, after the call returned; a result or an error).

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVRequest.h"
#include "catalog/ORVSearchAPIClient.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/HTTPClient.h"
#include "tools/CatalogueService.h"

#include "support/CatalogueServiceEnvironment.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The initialiser runs install() while the program's globals are set up, before the first test
// starts.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();

// Can be null; SetUp checks for that before a test body uses it.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// What a completion saw: how often it ran, where, whether the call had returned, and its arguments.
template <class Result> struct Outcome {
    // The failures test fills these fields by position, so their order must stay: calls,
    // onMainThread, afterReturn, result, error.
    int calls = 0;
    bool onMainThread = false;
    bool afterReturn = false;
    Result result{};
    std::optional<net::Error> error;
};

// Runs call with a completion that records into an outcome, then runs the main loop until the
// completion ran and a little longer, to see that it runs only once.
template <class Result, class Call> Outcome<Result> run(Call call) {
    // Both are shared with the completion rather than living on the stack: if the wait below times
    // out, a completion that comes later still writes to live memory.
    auto outcome = std::make_shared<Outcome<Result>>();
    auto returned = std::make_shared<bool>(false);
    call([outcome, returned](const Result& result, const std::optional<net::Error>& error) {
        ++outcome->calls;
        outcome->onMainThread = core::isMainThread();
        // Still false if the completion runs inside call itself, which is how a synchronous
        // completion is caught.
        outcome->afterReturn = *returned;
        outcome->result = result;
        outcome->error = error;
    });
    *returned = true;
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, 10s));
    // The condition never holds, so the loop runs for the full 50 ms; a second completion in that
    // time makes calls 2 and fails the next check.
    core::RunLoop::main().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_TRUE(outcome->afterReturn);
    return *outcome;
}

class ORVCatalogRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the bodies can use service()
        // without a null check.
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
    }
    void TearDown() override {
        // The service is shared by the tests, so a canned answer left in place would also answer
        // the next test's requests.
        service()->clearOverrides();
        core::Platform::resetToDefaults();
    }

    // Waits until the service has seen count requests to path.
    std::vector<tools::RecordedRequest> waitForRequests(const std::string& path, std::size_t count = 1) {
        // The result of the wait is ignored: after 10 seconds the caller gets whatever arrived and
        // must check the size. Requests recorded earlier count too, so a second round to the same
        // path has to ask for 2. The main loop runs meanwhile, so completions can run during the
        // wait.
        core::RunLoop::main().runUntil([&] { return service()->requestsTo(path).size() >= count; }, 10s);
        return service()->requestsTo(path);
    }

    static std::string catalogueBase() { return "https://" + service()->host() + "/api/v1/"; }
};

using MixtapesOutcome = Outcome<ORVMixtapeList>;

TEST_F(ORVCatalogRequestsTest, SharedClientsSitOnTheirBaseURLsWithTheirHeaders) {
    const auto catalogue = ORVAPIClient::sharedClient();
    ASSERT_TRUE(catalogue);
    // Compares pointers: repeated calls must give the same client, not an equal one.
    EXPECT_EQ(catalogue, ORVAPIClient::sharedClient());
    EXPECT_EQ(catalogue->baseURL().absoluteString(), catalogueBase());
    EXPECT_EQ(catalogue->defaultValueForHeader("Accept"), "application/json");
    // Basic authentication is the user name and password joined by a colon and encoded in base64.
    const auto expectedAuthorization =
        "Basic " +
        net::base64Encode(std::string("orvalo_api:") + ORVBuildSettings::compiled().catalogPassword);
    // Compared inside EXPECT_TRUE so that a failure does not print the header, from which the
    // password can be decoded.
    EXPECT_TRUE(catalogue->defaultValueForHeader("Authorization") == expectedAuthorization);

    const auto search = ORVSearchAPIClient::sharedClient();
    ASSERT_TRUE(search);
    EXPECT_EQ(search, ORVSearchAPIClient::sharedClient());
    EXPECT_EQ(search->baseURL().absoluteString(),
              "https://" + service()->host() + "/api/v1/engines/orvalo/document_types/");
    EXPECT_EQ(search->defaultValueForHeader("Accept"), "application/json");
    // The search service gets its token in the request body instead, as the search test below
    // checks.
    EXPECT_FALSE(search->defaultValueForHeader("Authorization"));
}

TEST_F(ORVCatalogRequestsTest, FeedsSendTheirPathsAndPagesAndMapTheAnswers) {
    struct Case {
        const char* name;
        std::function<void(ORVMixtapeListBlock)> call;
        const char* path;
        const char* query;
        bool released;
    };
    // The calls take the offset first, but the query names the count first: newReleasesAtOffset(0,
    // 10) sends "count=10&offset=0". The popular feed takes no page and sends no query. The last
    // column is what released() must give for the feed's mixtapes, which tells the upcoming ones
    // from the others.
    const Case cases[] = {
        {"new releases", [](auto block) { ORVMixtape::newReleasesAtOffset(0, 10, block); },
         "/api/v1/mixtapes/new_releases", "count=10&offset=0", true},
        {"upcoming", [](auto block) { ORVMixtape::upcomingMixtapesAtOffset(0, 10, block); },
         "/api/v1/mixtapes/upcoming", "count=10&offset=0", false},
        {"popular", [](auto block) { ORVMixtape::popularMixtapesWithBlock(block); },
         "/api/v1/mixtapes/popular", "", true},
    };
    for (const auto& c : cases) {
        // Restarts the record so that the count below covers this case's request alone.
        service()->clearRequests();
        const auto outcome = run<ORVMixtapeList>(c.call);
        EXPECT_FALSE(outcome.error) << c.name;
        // Without this check an empty answer would skip the loop below and pass with nothing
        // examined.
        ASSERT_FALSE(outcome.result.empty()) << c.name;
        for (const auto& m : outcome.result) {
            // 0 is the identifier of a record whose answer held none, so any other value shows
            // that the id was mapped.
            EXPECT_NE(m->identifier(), 0) << c.name;
            EXPECT_TRUE(m->title()) << c.name;
            ASSERT_TRUE(m->artist()) << c.name;
            EXPECT_TRUE(m->artist()->name()) << c.name;
            EXPECT_TRUE(m->frontCoverURL()) << c.name;
            EXPECT_EQ(m->released(), c.released) << c.name;
        }
        const auto requests = service()->requestsTo(c.path);
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].query, c.query) << c.name;
        EXPECT_EQ(requests[0].header("Accept"), "application/json");
        EXPECT_TRUE(requests[0].header("Authorization") ==
                    ORVAPIClient::sharedClient()->defaultValueForHeader("Authorization"));
    }
}

TEST_F(ORVCatalogRequestsTest, PagingAsksForTheGivenPage) {
    const auto first = run<ORVMixtapeList>([](auto block) { ORVMixtape::newReleasesAtOffset(0, 3, block); });
    const auto second = run<ORVMixtapeList>([](auto block) { ORVMixtape::newReleasesAtOffset(3, 3, block); });
    // Offset 20 lies past the end of the service's list. Such a page is an ordinary empty result,
    // not an error.
    const auto beyond =
        run<ORVMixtapeList>([](auto block) { ORVMixtape::newReleasesAtOffset(20, 10, block); });
    ASSERT_EQ(first.result.size(), 3u);
    ASSERT_EQ(second.result.size(), 3u);
    // Different first records show that the offset moved the page and that the second call did not
    // repeat the first.
    EXPECT_NE(first.result[0]->identifier(), second.result[0]->identifier());
    EXPECT_TRUE(beyond.result.empty());
    EXPECT_FALSE(beyond.error);
    const auto requests = service()->requestsTo("/api/v1/mixtapes/new_releases");
    ASSERT_EQ(requests.size(), 3u);
    // run waits for its completion before the next call starts, so the requests are recorded in
    // call order and index 2 is the page past the end.
    EXPECT_EQ(requests[2].query, "count=10&offset=20");
}

TEST_F(ORVCatalogRequestsTest, OneMixtapeComesWithItsTracksPointingBackToIt) {
    const auto outcome =
        run<std::shared_ptr<ORVMixtape>>([](auto block) { ORVMixtape::mixtapeWithID(101, block); });
    ASSERT_FALSE(outcome.error);
    const auto& m = outcome.result;
    ASSERT_TRUE(m);
    EXPECT_EQ(m->identifier(), 101);
    EXPECT_EQ(m->title(), "Midnight Ledger");
    ASSERT_TRUE(m->releasedAt());
    EXPECT_EQ(m->releasedAt()->secondsSince1970, 1383694200.0);
    const auto tracks = m->tracks();
    // Stops the test on another count, since the checks after the loop index the first track
    // directly.
    ASSERT_EQ(tracks.size(), 6u);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Must be the very object the completion received, not another record with the same
        // identifier.
        EXPECT_EQ(tracks[i]->mixtape(), m);
        // Positions count from 1, so the track at index 0 has position 1.
        EXPECT_EQ(tracks[i]->position(), static_cast<int>(i) + 1);
        ASSERT_TRUE(tracks[i]->playURL());
        // The address is made of the service's host and the track's identifier: track 1001 ends in
        // /media/tracks/1001.mp3.
        EXPECT_EQ(tracks[i]->playURL()->absoluteString(), "https://" + service()->host() + "/media/tracks/" +
                                                              std::to_string(tracks[i]->identifier()) +
                                                              ".mp3");
    }
    EXPECT_EQ(tracks[0]->identifier(), 1001);
    EXPECT_EQ(tracks[0]->title(), "Orbit Outro");
    EXPECT_EQ(tracks[0]->duration(), 107);
    const auto requests = service()->requestsTo("/api/v1/mixtapes/101");
    ASSERT_EQ(requests.size(), 1u);
    // The target equals the bare path, so the identifier travels in the path and no query follows
    // it.
    EXPECT_EQ(requests[0].target, "/api/v1/mixtapes/101");
}

TEST_F(ORVCatalogRequestsTest, AMixtapeAnswerWithoutAValueGivesAnEmptyRecord) {
    // An empty body with status 200 counts as an answer without a value. It is not a parse error,
    // unlike the JSON cut off in the middle in the failures test.
    service()->setOverride("/api/v1/mixtapes/5",
                           tools::Override{.status = 200, .contentType = "application/json", .body = ""});
    const auto outcome =
        run<std::shared_ptr<ORVMixtape>>([](auto block) { ORVMixtape::mixtapeWithID(5, block); });
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->identifier(), 0);
    // The record counts as having its track list, though the list is empty, so an empty list and a
    // list not yet fetched stay distinct.
    EXPECT_TRUE(outcome.result->hasTrackList());
    EXPECT_TRUE(outcome.result->tracks().empty());
}

TEST_F(ORVCatalogRequestsTest, NewSinglesAreSinglesWithoutMixtape) {
    using Singles = Outcome<ORVSingleList>;
    const Singles outcome =
        run<ORVSingleList>([](auto block) { ORVSingle::newReleasesAtOffset(0, 30, block); });
    ASSERT_FALSE(outcome.error);
    ASSERT_FALSE(outcome.result.empty());
    for (const auto& s : outcome.result) {
        EXPECT_NE(s->identifier(), 0);
        // A single is a track with no mixtape behind it, so code that follows mixtape() must
        // expect null here.
        EXPECT_EQ(s->mixtape(), nullptr);
        ASSERT_TRUE(s->playURL());
        EXPECT_EQ(s->playURL()->host(), "127.0.0.1");
        EXPECT_TRUE(s->coverURL());
    }
    const auto requests = service()->requestsTo("/api/v1/singles/new_releases");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "count=30&offset=0");
}

TEST_F(ORVCatalogRequestsTest, SearchPostsItsSevenPairsInOrderAndGivesPartialMixtapes) {
    // The space and the ampersand are there to test the encoding: a bare & would end the q pair
    // early and start a new one.
    const std::string query = "Thorns & Vines";
    const auto outcome =
        run<ORVMixtapeList>([&](auto block) { ORVMixtape::mixtapesWithSearchQuery(query, block); });
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.result.size(), 1u);
    const auto& m = outcome.result[0];
    EXPECT_EQ(m->identifier(), 109);
    EXPECT_EQ(m->title(), "Thorns & Vines");
    ASSERT_TRUE(m->artist());
    EXPECT_EQ(m->artist()->name(), "Rook & Ivy");
    // The search answer gives the artist as plain text, so the record has a name but no
    // identifier, and 0 stands for that.
    EXPECT_EQ(m->artist()->identifier(), 0);
    // Search results are partial: the cover and the tracks are not among the fetched fields, which
    // are external_id, title and artist.
    EXPECT_FALSE(m->frontCoverURL());
    EXPECT_TRUE(m->tracks().empty());

    const auto requests = service()->requestsTo("/api/v1/engines/orvalo/document_types/album/search.json");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_FALSE(r.header("Authorization"));
    // Seven pairs: the token, three fetched fields, q and two searched fields. The comparison is
    // of the whole text, so the order counts. Brackets in the names stay as they are, while the
    // query is percent-encoded, with a space as %20 and not as a plus sign. The token can be
    // inserted unencoded because it consists of letters, as the build settings test checks.
    const std::string expectedBody = "auth_token=" + ORVBuildSettings::compiled().searchAuthToken +
                                     "&fetch_fields[album][]=external_id&fetch_fields[album][]=title"
                                     "&fetch_fields[album][]=artist&q=Thorns%20%26%20Vines"
                                     "&search_fields[album][]=title&search_fields[album][]=artist";
    EXPECT_TRUE(r.body == expectedBody); // the body carries the token: not printed
}

TEST_F(ORVCatalogRequestsTest, SearchAnswersAreReadUnderRecordsAndAlbum) {
    const std::string path = "/api/v1/engines/orvalo/document_types/album/search.json";
    struct Case {
        const char* body;
        std::vector<std::int32_t> identifiers;
    };
    // The first row has one identifier as text and one as a number, and both must map, in the
    // answer's order, to 42 and 7. Its second hit has no artist and still becomes a record. In the
    // other rows a level is missing or null, which gives an empty list without an error.
    const Case cases[] = {
        {R"({"records":{"album":[{"external_id":"42","title":"B","artist":"Y"},{"external_id":7,"title":"A"}]}})",
         {42, 7}},
        {R"({})", {}},
        {R"({"records":{}})", {}},
        {R"({"records":{"album":null}})", {}},
    };
    for (const auto& c : cases) {
        service()->setOverride(
            path, tools::Override{.status = 200, .contentType = "application/json", .body = c.body});
        const auto outcome =
            run<ORVMixtapeList>([](auto block) { ORVMixtape::mixtapesWithSearchQuery("x", block); });
        EXPECT_FALSE(outcome.error) << c.body;
        // Must stop the test on a mismatch, because the loop below indexes the result by the
        // expected count.
        ASSERT_EQ(outcome.result.size(), c.identifiers.size()) << c.body;
        for (std::size_t i = 0; i < c.identifiers.size(); ++i) {
            EXPECT_EQ(outcome.result[i]->identifier(), c.identifiers[i]) << c.body;
        }
    }
}

TEST_F(ORVCatalogRequestsTest, CountersAreSentAndTheirOutcomeIgnored) {
    // These calls take no completion, so the test can follow them just by watching what reaches
    // the service.
    ORVMixtape::incrementView(101);
    ORVTrack::bumpTrackDownloadCount(1001);
    const auto views = waitForRequests("/api/v1/mixtapes/101/record_view");
    const auto downloads = waitForRequests("/api/v1/tracks/download");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].method, "GET");
    EXPECT_EQ(views[0].query, "");
    ASSERT_EQ(downloads.size(), 1u);
    // The download counter puts the identifier in the query, while the view counter above has it
    // in the path.
    EXPECT_EQ(downloads[0].query, "id=1001");

    // Failing counters change nothing and call nothing.
    service()->setOverride("/api/v1/mixtapes/101/record_view", tools::Override{.status = 500});
    service()->setOverride("/api/v1/tracks/download", tools::Override{.dropConnection = true});
    ORVMixtape::incrementView(101);
    ORVTrack::bumpTrackDownloadCount(1001);
    // Waits for 2 because the requests from the first half are still recorded: one then and one
    // now.
    EXPECT_EQ(waitForRequests("/api/v1/mixtapes/101/record_view", 2).size(), 2u);
    EXPECT_EQ(waitForRequests("/api/v1/tracks/download", 2).size(), 2u);
    // Keeps the main loop turning for a while so that the handling of the two failures runs within
    // this test.
    core::RunLoop::main().runUntil([] { return false; }, 100ms);
}

// libcurl sends a request again, on a new connection, when the pooled connection it reused closes
// before any answer. The counters and the search must reach the service once however their
// connection ends, so they never ride a pooled one.
TEST_F(ORVCatalogRequestsTest, CountedRequestsArriveOnceWhenTheConnectionClosesUnanswered) {
    // send starts the request and calls sent when there is nothing more to wait for: at once for
    // the counters, which report nothing back, and from the completion for the search.
    struct Case {
        const char* path;
        std::function<void(std::function<void()> sent)> send;
    };
    const Case cases[] = {
        {"/api/v1/mixtapes/101/record_view",
         [](auto sent) {
             ORVMixtape::incrementView(101);
             sent();
         }},
        {"/api/v1/tracks/download",
         [](auto sent) {
             ORVTrack::bumpTrackDownloadCount(1001);
             sent();
         }},
        {"/api/v1/engines/orvalo/document_types/album/search.json",
         [](auto sent) { ORVMixtape::mixtapesWithSearchQuery("ledger", [sent](auto&&...) { sent(); }); }},
    };
    for (const auto& c : cases) {
        // Answered requests of both clients leave idle connections to the service in the pool.
        int answered = 0;
        // Three rounds of two requests give the six answers awaited below. They are started
        // without waiting for one another, so several connections can be open at the same time.
        for (int i = 0; i < 3; ++i) {
            ORVMixtape::popularMixtapesWithBlock([&](auto&&...) { ++answered; });
            ORVMixtape::mixtapeWithID(101, [&](auto&&...) { ++answered; });
        }
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return answered == 6; }, 10s)) << c.path;
        service()->clearRequests();
        // Set after the warm-up so that those requests were answered normally. From here on the
        // service records a request to this path and closes its connection without answering.
        service()->setOverride(c.path, tools::Override{.dropConnection = true});

        bool sent = false;
        c.send([&] { sent = true; });
        // Waits for the service's side and then for the caller's, since a counter reports sent
        // before its request has arrived.
        waitForRequests(c.path);
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return sent; }, 10s)) << c.path;
        // A resend follows the drop at once; give it time to show.
        core::RunLoop::main().runUntil([] { return false; }, 200ms);
        // A repeated request would be recorded as a second one, giving 2 here.
        EXPECT_EQ(service()->requestsTo(c.path).size(), 1u) << c.path;
        service()->clearOverrides();
    }
}

TEST_F(ORVCatalogRequestsTest, FailuresReachTheCompletionWithNoResult) {
    struct Failure {
        const char* name;
        tools::Override answer;
        net::Error::Code code;
    };
    // The rows fail at successive stages. Both status rows carry valid JSON, so the status alone
    // must cause the error. The HTML row has a good status but the wrong type. The malformed row
    // has both right and fails in parsing. The dropped row gets no answer at all.
    const Failure failures[] = {
        {"status 500", tools::Override{.status = 500, .contentType = "application/json", .body = "[]"},
         net::Error::Code::badStatusCode},
        {"status 404", tools::Override{.status = 404, .contentType = "application/json", .body = "{}"},
         net::Error::Code::badStatusCode},
        {"HTML", tools::Override{.status = 200, .contentType = "text/html", .body = "<html></html>"},
         net::Error::Code::unacceptableContentType},
        {"malformed JSON",
         tools::Override{.status = 200, .contentType = "application/json", .body = "[{\"id\":"},
         net::Error::Code::cannotParseResponse},
        {"dropped", tools::Override{.dropConnection = true}, net::Error::Code::networkConnectionLost},
    };
    struct Operation {
        const char* path;
        std::function<Outcome<std::size_t>()> run;
    };
    // Each operation's outcome, reduced to the size of its result (1 for a mixtape, 0 for none).
    const auto list = [](auto call) {
        // Wraps a call that gives a mixtape list into a function without arguments. Reducing the
        // result to its size gives the operations one common type, so a single table can hold
        // lists of mixtapes, lists of singles and the single mixtape.
        return [call] {
            const auto o = run<ORVMixtapeList>(call);
            return Outcome<std::size_t>{o.calls, o.onMainThread, o.afterReturn, o.result.size(), o.error};
        };
    };
    const Operation operations[] = {
        {"/api/v1/mixtapes/new_releases", list([](auto b) { ORVMixtape::newReleasesAtOffset(0, 10, b); })},
        {"/api/v1/mixtapes/upcoming", list([](auto b) { ORVMixtape::upcomingMixtapesAtOffset(0, 10, b); })},
        {"/api/v1/mixtapes/popular", list([](auto b) { ORVMixtape::popularMixtapesWithBlock(b); })},
        {"/api/v1/engines/orvalo/document_types/album/search.json",
         list([](auto b) { ORVMixtape::mixtapesWithSearchQuery("ledger", b); })},
        {"/api/v1/mixtapes/101",
         [] {
             const auto o =
                 run<std::shared_ptr<ORVMixtape>>([](auto b) { ORVMixtape::mixtapeWithID(101, b); });
             // A null mixtape counts as 0, so the shared check below also proves that no empty
             // record is handed over together with an error.
             return Outcome<std::size_t>{o.calls, o.onMainThread, o.afterReturn, o.result ? 1u : 0u, o.error};
         }},
        {"/api/v1/singles/new_releases",
         [] {
             const auto o = run<ORVSingleList>([](auto b) { ORVSingle::newReleasesAtOffset(0, 30, b); });
             return Outcome<std::size_t>{o.calls, o.onMainThread, o.afterReturn, o.result.size(), o.error};
         }},
    };
    // Six operations with five failures make 30 runs. run itself checks that the completion came
    // once, on the main thread and after the return, so that holds for the failures too.
    for (const auto& operation : operations) {
        for (const auto& failure : failures) {
            // Setting the answer again for the same path replaces the previous failure.
            service()->setOverride(operation.path, failure.answer);
            const auto outcome = operation.run();
            // Must stop the test when there is no error, because the next line reads through the
            // optional.
            ASSERT_TRUE(outcome.error) << operation.path << ": " << failure.name;
            EXPECT_EQ(outcome.error->code, failure.code) << operation.path << ": " << failure.name;
            EXPECT_EQ(outcome.result, 0u) << operation.path << ": " << failure.name;
        }
        service()->removeOverride(operation.path);
    }
}

TEST_F(ORVCatalogRequestsTest, AnEmptyListAnswerIsAnEmptyListAndNoError) {
    service()->setOverride("/api/v1/mixtapes/popular",
                           tools::Override{.status = 200, .contentType = "application/json", .body = "[]"});
    // A failure also gives an empty list, so the error is what tells "nothing there" from "could
    // not be fetched".
    const auto outcome = run<ORVMixtapeList>([](auto block) { ORVMixtape::popularMixtapesWithBlock(block); });
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.result.empty());
}

TEST_F(ORVCatalogRequestsTest, RequestsFromOtherThreadsCompleteOnTheMainThread) {
    constexpr int kThreads = 8;
    // Shared and atomic because the threads end before the completions run, and a late completion
    // may outlive this test's frame.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto offMain = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([calls, offMain, i] {
            auto block = [calls, offMain](const ORVMixtapeList& mixtapes,
                                          const std::optional<net::Error>& error) {
                // Counts more than its name says: a completion that failed or brought an empty
                // list adds 1 as well, so 0 at the end means that all went right.
                offMain->fetch_add(core::isMainThread() && !error && !mixtapes.empty() ? 0 : 1);
                calls->fetch_add(1);
            };
            // Alternates between the two clients: threads 0, 2, 4 and 6 search, the others ask for
            // the popular feed.
            if (i % 2 == 0) {
                ORVMixtape::mixtapesWithSearchQuery("ledger", block);
            } else {
                ORVMixtape::popularMixtapesWithBlock(block);
            }
        });
    }
    // The main loop does not run during the joins, so a request call that waited for the main
    // thread would hang here.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return calls->load() == kThreads; }, 10s));
    core::RunLoop::main().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(calls->load(), kThreads);
    EXPECT_EQ(offMain->load(), 0);
}

TEST_F(ORVCatalogRequestsTest, AClientThatCouldNotBeMadeFailsOnTheMainThreadLater) {
    int calls = 0;
    bool returned = false;
    std::optional<net::Error::Code> code;
    // Passes a null client, which is what a failed create gives. Both blocks raise calls, so a
    // count of 1 shows that just one of them ran, and the code below shows that it was the failure
    // block.
    ORVRequest::get(
        nullptr, "mixtapes/popular", {}, [&](const nlohmann::json&) { ++calls; },
        [&](const net::Error& error) {
            ++calls;
            code = error.code;
            // Checked inside the block: it must not run before get has returned, even though the
            // failure is known at once.
            EXPECT_TRUE(returned);
            EXPECT_TRUE(core::isMainThread());
        });
    returned = true;
    core::RunLoop::main().runUntil([&] { return calls > 0; }, 1s);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, net::Error::Code::badURL);
    EXPECT_FALSE(ORVAPIClient::create("not a url"));
    // This is a well-formed URL, but its scheme is not one for web requests, so no client is made
    // for it either.
    EXPECT_FALSE(ORVSearchAPIClient::create("ftp://127.0.0.1/"));
}

} // namespace

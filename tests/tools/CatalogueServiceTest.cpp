// The local catalogue service through plain libcurl requests: who may call it, what it answers
// from the sample catalogue, what it records, and the answers it can be told to give.

#include "tools/CatalogueService.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; the last test copies it for the process it
// spawns.
extern char** environ;

namespace {

using nlohmann::json;

// The service is started with this password and the requests send it back. The wrong-user check
// below spells it out again, so change both together, or that request would be refused for its
// password as well.
constexpr const char* kPassword = "Zy9xWv8uTs7rQp";
constexpr const char* kToken = "QwErTyUiOpAsDfGhJkLz";
constexpr const char* kSearch = "/api/v1/engines/orvalo/document_types/album/search.json";

// The transfer result and the HTTP status are separate answers: a connection dropped before any
// reply leaves the status at 0 and shows in the code alone.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string contentType; // empty when none was sent
    std::string body;
    std::string headers;
};

// Must return the full byte count, since libcurl ends the transfer with a write error on any other
// number. It appends because one body or header block can arrive in several pieces.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The credential is a borrowed pointer, so its string must outlive the call. That is why the tests
// keep the result of credential() in a local variable before they take its c_str().
struct Call {
    std::string target;
    const char* credential = nullptr;               // "user:password" for Basic
    std::optional<std::string> form = std::nullopt; // POSTed when set
};

// Makes one request on a new handle, so no connection or login carries over from an earlier call.
// It checks nothing itself: callers judge the transfer code, the status and the headers, which
// lets them test refusals and dropped connections too.
Reply call(const tools::CatalogueService& service, const Call& request) {
    Reply reply;
    CURL* easy = curl_easy_init();
    const std::string url = service.baseURL() + request.target;
    const std::string ca = service.caCertificateFile().string();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    // Turns off the default certificate directory, so that the check of the service's certificate
    // rests on the file given above.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.headers);
    if (request.credential != nullptr) {
        curl_easy_setopt(easy, CURLOPT_USERPWD, request.credential);
    }
    if (request.form) {
        // Setting the fields makes the request a POST. libcurl does not copy them, so they must
        // stay in place until the transfer ends; they belong to the caller's request, which
        // outlives this function.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.form->c_str());
    }
    reply.code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    // The type string belongs to the handle and is null when the reply had no such header, so it
    // is copied before the handle is cleaned up.
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    reply.contentType = type != nullptr ? type : "";
    curl_easy_cleanup(easy);
    return reply;
}

std::string credential() { return std::string("orvalo_api:") + kPassword; }

// For requests that should succeed: it sends the right credential and expects a 200 with JSON. The
// checks are non-fatal, because a fatal one needs a function that returns void. A body that cannot
// be parsed gives a discarded value instead of an exception.
json getJSON(const tools::CatalogueService& service, const std::string& target) {
    const std::string user = credential();
    const auto reply = call(service, {target, user.c_str()});
    EXPECT_EQ(reply.code, CURLE_OK) << target;
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8") << target;
    return json::parse(reply.body, nullptr, false);
}

// A record without an id counts as 0, so it shows up in the comparison as a wrong number and is
// not skipped.
std::vector<int> identifiers(const json& list) {
    std::vector<int> out;
    for (const auto& item : list) {
        out.push_back(item.value("id", 0));
    }
    return out;
}

// Starting the service once saves a start for each test. In exchange the tests share its state, so
// the set-up clears the recorded requests and the overrides and puts the sample catalogue back,
// whatever the test before it did.
class CatalogueServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        service_ = new tools::CatalogueService({.password = kPassword, .searchToken = kToken});
        ASSERT_TRUE(service_->start()) << service_->startError();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(service_, nullptr);
        service_->clearRequests();
        service_->clearOverrides();
        service_->useSampleCatalogue();
    }

    static tools::CatalogueService& service() { return *service_; }

  private:
    static tools::CatalogueService* service_;
};

tools::CatalogueService* CatalogueServiceTest::service_ = nullptr;

// Sends no credential, a wrong password and a wrong user name, so that either half being wrong is
// shown to be enough for a refusal. The challenge header tells a client which scheme to use.
TEST_F(CatalogueServiceTest, CatalogueNeedsItsBasicCredential) {
    const auto none = call(service(), {"/api/v1/mixtapes/popular"});
    EXPECT_EQ(none.status, 401);
    EXPECT_NE(none.headers.find("WWW-Authenticate: Basic"), std::string::npos);
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/popular", "orvalo_api:wrong"}).status, 401);
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/popular", "someone:Zy9xWv8uTs7rQp"}).status, 401);
    const std::string user = credential();
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/popular", user.c_str()}).status, 200);
}

// Search takes its token from the POSTed form and not from a Basic credential. A wrong token and a
// missing one get the same 401.
TEST_F(CatalogueServiceTest, SearchNeedsItsToken) {
    EXPECT_EQ(call(service(), {kSearch, nullptr, "auth_token=wrong&q=ledger"}).status, 401);
    EXPECT_EQ(call(service(), {kSearch, nullptr, "q=ledger"}).status, 401);
    const auto reply = call(service(), {kSearch, nullptr,
                                        std::string("auth_token=") + kToken +
                                            "&fetch_fields[album][]=external_id&fetch_fields[album][]=title"
                                            "&q=ledger&search_fields[album][]=title"});
    ASSERT_EQ(reply.status, 200);
    const auto answer = json::parse(reply.body);
    const auto& albums = answer["records"]["album"];
    ASSERT_EQ(albums.size(), 3u); // "Midnight Ledger", "Ledger II: Overtime", "Winter Ledger"
    // Search gives identifiers as strings, while the catalogue's own feeds give the same albums
    // numeric ids.
    EXPECT_EQ(albums[0]["external_id"], "101");
    EXPECT_EQ(albums[0]["title"], "Midnight Ledger");
    EXPECT_FALSE(albums[0].contains("artist")); // only the fields asked for
}

// The query must arrive URL-encoded: %26 stands for the ampersand, which would otherwise end the
// parameter, and %20 for a space. Lower-case words find "Rook & Ivy", so letter case does not
// matter.
TEST_F(CatalogueServiceTest, SearchMatchesEveryWordOfTitleOrArtist) {
    const auto search = [](const std::string& query) {
        const auto reply =
            call(service(), {kSearch, nullptr, std::string("auth_token=") + kToken + "&q=" + query});
        return json::parse(reply.body, nullptr, false)["records"]["album"];
    };
    const auto byArtist = search("rook%20%26%20ivy");
    ASSERT_EQ(byArtist.size(), 1u);
    EXPECT_EQ(byArtist[0]["external_id"], "109");
    EXPECT_EQ(byArtist[0]["artist"], "Rook & Ivy");
    EXPECT_EQ(search("KATO%20overtime").size(), 1u);
    EXPECT_TRUE(search("nothing-like-this").empty());
}

// The sample has 12 new releases: offset 10 with count 10 leaves 111 and 112, and a request
// without parameters gets 10. The upcoming feed has an order of its own, with 115 before 114, so
// lists are compared element by element.
TEST_F(CatalogueServiceTest, FeedsComeInOrderAndPages) {
    EXPECT_EQ(identifiers(getJSON(service(), "/api/v1/mixtapes/new_releases?count=3&offset=0")),
              (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(identifiers(getJSON(service(), "/api/v1/mixtapes/new_releases?count=10&offset=10")),
              (std::vector<int>{111, 112}));
    EXPECT_EQ(getJSON(service(), "/api/v1/mixtapes/new_releases").size(), 10u);
    EXPECT_EQ(identifiers(getJSON(service(), "/api/v1/mixtapes/upcoming?count=10&offset=0")),
              (std::vector<int>{113, 115, 114}));
    const auto popular = getJSON(service(), "/api/v1/mixtapes/popular");
    EXPECT_EQ(popular.size(), 10u);
    EXPECT_EQ(popular[0]["id"], 106);
    EXPECT_EQ(identifiers(getJSON(service(), "/api/v1/singles/new_releases?count=2&offset=1")),
              (std::vector<int>{5002, 5003}));
}

// The ids tell the kinds apart: new releases count from 1, upcoming ones with a date from 10001,
// those without from 20001, and the 35th single is 30035. The numbers below follow from the
// amounts asked for here.
TEST_F(CatalogueServiceTest, AGeneratedCatalogueIsServedAndPagedLikeTheSample) {
    service().useGeneratedCatalogue({.newReleases = 25,
                                     .upcomingWithDate = 2,
                                     .upcomingWithoutDate = 1,
                                     .singles = 35,
                                     .singlesWithoutArtistName = 1});
    const auto page = [](const std::string& feed, int offset, int count) {
        return identifiers(getJSON(service(), "/api/v1/" + feed + "?count=" + std::to_string(count) +
                                                  "&offset=" + std::to_string(offset)));
    };
    EXPECT_EQ(page("mixtapes/new_releases", 0, 3), (std::vector<int>{1, 2, 3}));
    // Offset 20 leaves 5 of the 25 releases, and offset 25 is just past the last, which gives an
    // empty list and not an error.
    EXPECT_EQ(page("mixtapes/new_releases", 20, 10), (std::vector<int>{21, 22, 23, 24, 25}));
    EXPECT_TRUE(page("mixtapes/new_releases", 25, 10).empty());
    EXPECT_EQ(page("mixtapes/upcoming", 0, 10), (std::vector<int>{10001, 10002, 20001}));
    EXPECT_EQ(identifiers(getJSON(service(), "/api/v1/mixtapes/popular")),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(page("singles/new_releases", 0, 30).size(), 30u);
    // 35 singles make one full page of 30 and a rest of 5.
    EXPECT_EQ(page("singles/new_releases", 30, 30).size(), 5u);

    const auto third = getJSON(service(), "/api/v1/mixtapes/3");
    EXPECT_EQ(third["title"], "Mixtape 3");
    EXPECT_EQ(third["artist"]["name"], "Artist 3");
    EXPECT_EQ(third["coartist"]["name"], "Guest 3");
    EXPECT_EQ(third["released_at"], "2013-11-29T00:00:00+00:00");
    EXPECT_EQ(third["tracks"].size(), 2u);
    // The third mixtape has a guest and the second has null, so both forms occur in generated
    // data.
    EXPECT_TRUE(getJSON(service(), "/api/v1/mixtapes/2")["coartist"].is_null());
    const auto upcoming = getJSON(service(), "/api/v1/mixtapes/upcoming?count=10&offset=0");
    EXPECT_EQ(upcoming[0]["title"], "Upcoming 1");
    EXPECT_EQ(upcoming[0]["released_at"], "2030-01-01T12:00:00+00:00");
    EXPECT_EQ(upcoming[0]["released"], false);
    EXPECT_EQ(upcoming[2]["title"], "Soon 1");
    EXPECT_TRUE(upcoming[2]["released_at"].is_null());
    const auto singles = getJSON(service(), "/api/v1/singles/new_releases?count=2&offset=0");
    // The one single asked for without an artist name comes first, so the second is a normal
    // record.
    EXPECT_TRUE(singles[0]["artist_name"].is_null());
    EXPECT_EQ(singles[1]["artist_name"], "Singer 2");
    EXPECT_EQ(singles[1]["title"], "Single 2");

    // Covers exist for the generated records, and not for the sample's any more.
    const auto status = [](const std::string& path) { return call(service(), {path}).status; };
    EXPECT_EQ(status("/covers/mixtapes/25-large.jpg"), 200);
    EXPECT_EQ(status("/covers/singles/30035.png"), 200);
    EXPECT_EQ(status("/covers/mixtapes/101-large.jpg"), 404);

    // Going back within the test shows that the sample fully replaces the generated records, and
    // not just in a fresh service.
    service().useSampleCatalogue();
    EXPECT_EQ(page("mixtapes/new_releases", 0, 3), (std::vector<int>{101, 102, 103}));
}

// A list entry has no "tracks" key at all, while a single mixtape has one that can be a list, null
// (115) or empty (114). A client has to tell these apart.
TEST_F(CatalogueServiceTest, ListsLeaveTracksOutAndOneMixtapeHasThem) {
    const auto list = getJSON(service(), "/api/v1/mixtapes/new_releases?count=1&offset=0");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].contains("tracks"));

    const auto mixtape = getJSON(service(), "/api/v1/mixtapes/101");
    EXPECT_EQ(mixtape["title"], "Midnight Ledger");
    EXPECT_EQ(mixtape["released_at"], "2013-11-05T18:30:00-05:00");
    // Cover addresses are complete and contain the service's base URL with its port, whereas the
    // play addresses below are paths that the client must join to a base.
    EXPECT_EQ(mixtape["front_cover_huge_url"], service().baseURL() + "/covers/mixtapes/101-huge.jpg");
    EXPECT_EQ(mixtape["artist"]["twitter"], "katoreyes");
    EXPECT_TRUE(mixtape["coartist"].is_null());
    const auto& tracks = mixtape["tracks"];
    ASSERT_EQ(tracks.size(), 6u);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Positions count from 1, the array index from 0.
        EXPECT_EQ(tracks[i]["position"], i + 1);
        EXPECT_EQ(tracks[i]["play_url"],
                  "/media/tracks/" + std::to_string(tracks[i]["id"].get<int>()) + ".mp3");
    }
    EXPECT_TRUE(getJSON(service(), "/api/v1/mixtapes/115")["tracks"].is_null());
    EXPECT_TRUE(getJSON(service(), "/api/v1/mixtapes/114")["tracks"].empty());
    const std::string user = credential();
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/999", user.c_str()}).status, 404);
}

// Pins down the forms the sample must keep offering to client tests: a co-artist with an id of its
// own, one with id -1, a twitter name that is null and one whose key is missing.
TEST_F(CatalogueServiceTest, SampleArtistsCoverEveryForm) {
    EXPECT_EQ(getJSON(service(), "/api/v1/mixtapes/102")["coartist"]["id"], 3);
    EXPECT_EQ(getJSON(service(), "/api/v1/mixtapes/104")["coartist"]["id"], -1);
    EXPECT_TRUE(getJSON(service(), "/api/v1/mixtapes/104")["artist"]["twitter"].is_null());
    EXPECT_FALSE(getJSON(service(), "/api/v1/mixtapes/105")["artist"].contains("twitter"));
    const auto singles = getJSON(service(), "/api/v1/singles/new_releases?count=10&offset=0");
    ASSERT_EQ(singles.size(), 7u);
    EXPECT_TRUE(singles[2]["artist_name"].is_null());
    EXPECT_EQ(singles[0]["cover_url"], service().baseURL() + "/covers/singles/5001.jpg");
}

// Views are compared with the call before, so their starting number does not matter. Downloads are
// compared with 1, which holds because these are the suite's first downloads of either id.
TEST_F(CatalogueServiceTest, CountersCountAndUnknownRecordsAreNotFound) {
    const auto first = getJSON(service(), "/api/v1/mixtapes/107/record_view");
    const auto second = getJSON(service(), "/api/v1/mixtapes/107/record_view");
    EXPECT_EQ(second["views"].get<int>(), first["views"].get<int>() + 1);
    EXPECT_EQ(getJSON(service(), "/api/v1/tracks/download?id=1001")["downloads"], 1);
    // The same route counts singles as well as mixtape tracks.
    EXPECT_EQ(getJSON(service(), "/api/v1/tracks/download?id=5001")["downloads"], 1);
    const std::string user = credential();
    EXPECT_EQ(call(service(), {"/api/v1/tracks/download?id=42", user.c_str()}).status, 404);
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/42/record_view", user.c_str()}).status, 404);
    EXPECT_EQ(call(service(), {"/api/v1/nothing/here", user.c_str()}).status, 404);
    // The form turns the call into a POST, and this route answers that with 405 and not 404.
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/popular", user.c_str(), "a=1"}).status, 405);
}

// Neither request succeeds: one path is unknown and the other token is wrong. Both are recorded
// all the same, in the order they came.
TEST_F(CatalogueServiceTest, RecordsEveryRequest) {
    const std::string user = credential();
    call(service(), {"/api/v1/mix%20tapes?q=a%20b&x", user.c_str()});
    call(service(), {kSearch, nullptr, "auth_token=t&q=x"});
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/mix%20tapes?q=a%20b&x");
    // The path is decoded, while the target and the query keep their escapes as sent.
    EXPECT_EQ(requests[0].path, "/api/v1/mix tapes");
    EXPECT_EQ(requests[0].query, "q=a%20b&x");
    // The lookup finds a header by its lower-case name. REMOTE_ADDR was not sent by the client, so
    // it must not appear among the headers.
    EXPECT_TRUE(requests[0].header("authorization").has_value());
    EXPECT_FALSE(requests[0].header("REMOTE_ADDR").has_value());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "auth_token=t&q=x");
    EXPECT_EQ(service().requestsTo(kSearch).size(), 1u);
    service().clearRequests();
    EXPECT_TRUE(service().requests().empty());
}

// Each new override replaces the one before it on the same path, so the steps below do not add up:
// the second has status 200 again and not the 503 of the first.
TEST_F(CatalogueServiceTest, OverridesChangeTheAnswerOfOnePath) {
    const std::string user = credential();
    const std::string path = "/api/v1/mixtapes/popular";
    service().setOverride(path, {.status = 503, .contentType = "text/html", .body = "<p>down</p>"});
    auto reply = call(service(), {path, user.c_str()});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.contentType, "text/html");
    EXPECT_EQ(reply.body, "<p>down</p>");
    EXPECT_EQ(call(service(), {"/api/v1/mixtapes/upcoming", user.c_str()}).status, 200);

    // An empty body is an answer in its own right and differs from leaving the body out, as the
    // next override does. The empty type means that no Content-Type is sent.
    service().setOverride(path, {.contentType = "", .body = ""});
    reply = call(service(), {path, user.c_str()});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "");
    EXPECT_TRUE(reply.body.empty());

    // With no body given, the catalogue still answers, just later: the 10 popular mixtapes arrive
    // after at least 300 ms. Only a lower bound is checked, since a busy machine can take longer.
    service().setOverride(path, {.delay = std::chrono::milliseconds(300)});
    const auto start = std::chrono::steady_clock::now();
    reply = call(service(), {path, user.c_str()});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json::parse(reply.body).size(), 10u);

    // A dropped connection closes after the request was read: each arrival is recorded.
    service().setOverride(path, {.dropConnection = true});
    // Three calls have reached this path since the set-up, so the count is compared with its value
    // just before. It grows by exactly one because libcurl repeats a request by itself only on a
    // reused connection, and each call here opens a new one.
    const auto before = service().requestsTo(path).size();
    EXPECT_EQ(call(service(), {path, user.c_str()}).code, CURLE_GOT_NOTHING);
    EXPECT_EQ(service().requestsTo(path).size(), before + 1);

    service().removeOverride(path);
    EXPECT_EQ(call(service(), {path, user.c_str()}).status, 200);
}

TEST(CatalogueServiceLifeTest, KeepsNoKeyOfItsAuthorityAndRemovesItsFolder) {
    // Declared outside the block so that the path outlives the service, whose destructor removes
    // the folder at the closing brace.
    std::filesystem::path folder;
    {
        tools::CatalogueService service({.password = kPassword, .searchToken = kToken});
        ASSERT_TRUE(service.start()) << service.startError();
        folder = service.caCertificateFile().parent_path();
        EXPECT_TRUE(std::filesystem::exists(service.caCertificateFile()));
        // The authority's certificate is there for clients to read, but its private key must not
        // be left beside it while the service runs.
        EXPECT_FALSE(std::filesystem::exists(folder / "ca-key.pem"));
        EXPECT_GT(service.port(), 0);
        EXPECT_EQ(service.host(), "127.0.0.1:" + std::to_string(service.port()));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A missing catalogue file makes start() return false, and the message must name the path so that
// the user can find the mistake.
TEST(CatalogueServiceLifeTest, RefusesToStartWithoutItsCatalogue) {
    tools::CatalogueService service(
        {.password = kPassword, .searchToken = kToken, .catalogueFile = "/nonexistent"});
    EXPECT_FALSE(service.start());
    EXPECT_NE(service.startError().find("/nonexistent"), std::string::npos);
}

// Runs the real program as a child process: it reads the address and the certificate path from the
// program's output, makes one request, ends it with SIGTERM, then checks the exit status and that
// the folder is gone.
TEST(CatalogueServiceProgramTest, ServesUntilInterrupted) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the write end of the pipe, and the read end, which
    // belongs to the test, is closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // These two come before the inherited entries, so that a lookup that takes the first match
    // finds them even if the test's own environment sets the same names.
    std::vector<std::string> environment{std::string("ORVALO_SERVICE_PASSWORD=") + kPassword,
                                         std::string("ORVALO_SERVICE_SEARCH_TOKEN=") + kToken};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    // The pointers are taken once the list of strings is complete, because adding to it could move
    // the strings and leave earlier pointers dangling. The array must end with a null pointer.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // argv wants char*, so the name is copied into a writable array.
    char program[] = ORV_CATALOGUE_SERVICE_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the test itself held the write end open, reading would not reach end of file if the
    // program died early, and the loop below would hang.
    close(output[1]);

    FILE* lines = fdopen(output[0], "r");
    char line[512];
    std::string url;
    std::string authority;
    // Stops as soon as both lines are in, in whichever order they come. The program goes on
    // running, so reading until end of file would wait for good; end of file matters when it exits
    // too soon.
    while ((url.empty() || authority.empty()) && std::fgets(line, sizeof line, lines) != nullptr) {
        std::string text(line);
        // Cuts the trailing newline. For a line with nothing else the search gives npos, and npos
        // + 1 is 0, so the text becomes empty.
        text.erase(text.find_last_not_of('\n') + 1);
        if (text.rfind("Catalogue service at ", 0) == 0) {
            // 21 is the length of the prefix just matched, as 23 is for the one below; change the
            // text and the number together.
            url = text.substr(21);
        } else if (text.rfind("Certificate authority: ", 0) == 0) {
            authority = text.substr(23);
        }
    }
    EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;

    CURL* easy = curl_easy_init();
    std::string body;
    const std::string target = url + "/api/v1/mixtapes/popular";
    const std::string user = credential();
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, authority.c_str());
    curl_easy_setopt(easy, CURLOPT_USERPWD, user.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    curl_easy_cleanup(easy);
    // The HTTP status is not checked here; an error reply would fail on the number of records
    // instead.
    EXPECT_EQ(json::parse(body, nullptr, false).size(), 10u);

    // SIGTERM would kill a program that does not handle it, and WIFEXITED would then be false.
    // Exit status 0 shows that it shut down by itself.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The read end stays open until the child has ended, so anything it prints while shutting down
    // does not hit a closed pipe.
    std::fclose(lines);
    // Checked after waitpid, since the program removes its folder on the way out.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(authority).parent_path()));
}

} // namespace

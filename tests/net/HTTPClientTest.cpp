// The HTTP client against the local catalogue service on 127.0.0.1: what goes on the wire, which
// answers are accepted, TLS trust, and how handlers are delivered.

#include "net/HTTPClient.h"
#include "net/NetworkThread.h"

#include "tools/CatalogueService.h"
#include "tools/ServiceCertificates.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace {

using net::Error;
using net::ParameterArray;
using net::Parameters;

constexpr const char* kPassword = "Ab3dEf6hIj9kLm";
constexpr const char* kToken = "aBcDeFgHiJkLmNoPqRsT";
constexpr const char* kSearchPath = "/api/v1/engines/orvalo/document_types/album/search.json";
const core::Duration kWait(30.0);

// What the handlers of one request saw.
struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    bool afterReturn = true;
    bool succeeded = false;
    std::shared_ptr<const net::JSON> json;
    std::optional<Error> error;
    std::shared_ptr<net::HTTPRequestOperation> operation;
};

Parameters searchParameters(const std::string& query) {
    return {{"auth_token", kToken},
            {"q", query},
            {"fetch_fields", Parameters{{"album", ParameterArray{"external_id", "title", "artist"}}}},
            {"search_fields", Parameters{{"album", ParameterArray{"title", "artist"}}}}};
}

class HTTPClientTest : public ::testing::Test {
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
        core::Platform::resetToDefaults();
        core::Platform::setExtraTrustedCAFile(service_->caCertificateFile());
        service_->clearRequests();
        service_->clearOverrides();
    }
    void TearDown() override {
        settle();
        core::Platform::resetToDefaults();
    }

    static tools::CatalogueService& service() { return *service_; }

    static std::shared_ptr<net::HTTPClient> catalogueClient() {
        auto client = net::HTTPClient::create(service().baseURL() + "/api/v1/");
        client->setAuthorizationHeader("orvalo_api", kPassword);
        client->setDefaultHeader("Accept", "application/json");
        return client;
    }
    static std::shared_ptr<net::HTTPClient> searchClient() {
        auto client = net::HTTPClient::create(service().baseURL() + "/api/v1/engines/orvalo/document_types");
        client->setDefaultHeader("Accept", "application/json");
        return client;
    }

    enum class Method { get, post };

    // Starts a request whose handlers fill the returned outcome.
    static std::shared_ptr<Outcome> send(net::HTTPClient& client, Method method, const std::string& path,
                                         const Parameters& parameters = {}) {
        auto outcome = std::make_shared<Outcome>();
        auto returned = std::make_shared<bool>(false);
        auto success = [outcome, returned](const auto& operation, std::shared_ptr<const net::JSON> json) {
            record(*outcome, *returned, operation);
            outcome->succeeded = true;
            outcome->json = std::move(json);
        };
        auto failure = [outcome, returned](const auto& operation, const Error& error) {
            record(*outcome, *returned, operation);
            outcome->error = error;
        };
        if (method == Method::get) {
            client.getPath(path, parameters, success, failure);
        } else {
            client.postPath(path, parameters, success, failure);
        }
        *returned = true;
        return outcome;
    }

    static void record(Outcome& outcome, bool returned,
                       const std::shared_ptr<net::HTTPRequestOperation>& operation) {
        ++outcome.calls;
        outcome.onMainThread = outcome.onMainThread && core::isMainThread();
        outcome.afterReturn = outcome.afterReturn && returned;
        outcome.operation = operation;
    }

    static bool waitFor(const std::shared_ptr<Outcome>& outcome) {
        return core::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, kWait);
    }

    // Sends, waits for the handler and gives a second handler call the chance to show itself.
    static std::shared_ptr<Outcome> fetch(net::HTTPClient& client, Method method, const std::string& path,
                                          const Parameters& parameters = {}) {
        auto outcome = send(client, method, path, parameters);
        EXPECT_TRUE(waitFor(outcome)) << path;
        settle();
        EXPECT_EQ(outcome->calls, 1) << path;
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_TRUE(outcome->afterReturn);
        return outcome;
    }

    // Waits for something that other threads change without posting to the main queue.
    static bool waitUntilServiceReceived(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (service().requests().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.005));
        }
        return true;
    }

    static void settle() {
        core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    }

    static tools::RecordedRequest onlyRequest() {
        const auto requests = service().requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? tools::RecordedRequest{} : requests.front();
    }

  private:
    static tools::CatalogueService* service_;
};

tools::CatalogueService* HTTPClientTest::service_ = nullptr;

TEST_F(HTTPClientTest, SearchBaseGetsItsFinalSlashAndPathsResolveBelowIt) {
    auto client = searchClient();
    EXPECT_EQ(client->baseURL().absoluteString(),
              service().baseURL() + "/api/v1/engines/orvalo/document_types/");
    const auto outcome = fetch(*client, Method::post, "album/search.json", searchParameters("Thorns"));
    EXPECT_EQ(onlyRequest().path, kSearchPath);
    ASSERT_TRUE(outcome->succeeded) << (outcome->error ? outcome->error->description : "");
    ASSERT_TRUE(outcome->json);
    const auto& albums = (*outcome->json)["records"]["album"];
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0]["external_id"], "109");
}

TEST_F(HTTPClientTest, GetWithoutParametersHasNoQuery) {
    auto client = catalogueClient();
    const auto outcome = fetch(*client, Method::get, "mixtapes/popular");
    EXPECT_TRUE(outcome->succeeded);
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/v1/mixtapes/popular");
    EXPECT_TRUE(outcome->json && outcome->json->is_array());
}

TEST_F(HTTPClientTest, GetAppendsTheEncodedParametersToTheQuery) {
    auto client = catalogueClient();
    const auto outcome =
        fetch(*client, Method::get, "mixtapes/new_releases", {{"offset", 20}, {"count", 10}});
    EXPECT_TRUE(outcome->succeeded);
    auto request = onlyRequest();
    EXPECT_EQ(request.target, "/api/v1/mixtapes/new_releases?count=10&offset=20");
    EXPECT_TRUE(request.body.empty());
    EXPECT_FALSE(request.header("Content-Type"));

    service().clearRequests();
    fetch(*client, Method::get, "mixtapes/new_releases?offset=1", {{"count", 2}});
    EXPECT_EQ(onlyRequest().query, "offset=1&count=2");
}

TEST_F(HTTPClientTest, PostSendsTheFormBodyInKeyOrderWithItsContentType) {
    auto client = searchClient();
    const auto outcome = fetch(*client, Method::post, "album/search.json", searchParameters("rook & ivy"));
    EXPECT_TRUE(outcome->succeeded);
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kSearchPath);
    EXPECT_EQ(request.body, std::string("auth_token=") + kToken +
                                "&fetch_fields[album][]=external_id&fetch_fields[album][]=title"
                                "&fetch_fields[album][]=artist&q=rook%20%26%20ivy"
                                "&search_fields[album][]=title&search_fields[album][]=artist");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    ASSERT_TRUE(outcome->json);
    EXPECT_EQ((*outcome->json)["records"]["album"][0]["title"], "Thorns & Vines");
}

TEST_F(HTTPClientTest, DefaultHeadersGoOnEveryRequest) {
    core::Platform::setPreferredLanguages(std::vector<std::string>{"en", "fr", "de"});
    auto client = catalogueClient();
    fetch(*client, Method::get, "mixtapes/popular");
    const auto request = onlyRequest();
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Accept-Language"), "en;q=1, fr;q=0.9, de;q=0.8");
    EXPECT_EQ(request.header("User-Agent"), "orvalo/1.0 (iPhone; iOS 7.0; Scale/2.00)");
    EXPECT_EQ(request.header("Authorization"), "Basic b3J2YWxvX2FwaTpBYjNkRWY2aElqOWtMbQ==");
}

TEST_F(HTTPClientTest, AcceptLanguageWeighsUpToSixLanguages) {
    const struct {
        std::vector<std::string> languages;
        std::optional<std::string> expected;
    } cases[] = {
        {{"en", "fr", "de"}, "en;q=1, fr;q=0.9, de;q=0.8"},
        {{"fr-FR"}, "fr-FR;q=1"},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, "a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5"},
        {{"en", "bad\r\nX-Injected: 1", "de"}, "en;q=1, de;q=0.9"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        core::Platform::setPreferredLanguages(c.languages);
        EXPECT_EQ(net::acceptLanguageHeaderValue(), c.expected);
    }
}

TEST_F(HTTPClientTest, UserAgentNamesTheSystemAndScale) {
    core::Platform::setScreenScale(3.0);
    EXPECT_EQ(net::userAgentHeaderValue(), "orvalo/1.0 (iPhone; iOS 7.0; Scale/3.00)");
    core::Platform::setScreenScale(1.0);
    core::Platform::setFoundationVersionNumber(993.0);
    EXPECT_EQ(net::userAgentHeaderValue(), "orvalo/1.0 (iPhone; iOS 6.1; Scale/1.00)");
}

TEST_F(HTTPClientTest, WrongCredentialFailsWithTheServicesStatus) {
    auto client = catalogueClient();
    client->setAuthorizationHeader("orvalo_api", "not-the-password");
    const auto outcome = fetch(*client, Method::get, "mixtapes/popular");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, Error::Code::badStatusCode);
    EXPECT_EQ(outcome->error->statusCode, 401);
    EXPECT_EQ(outcome->error->description, "Expected status code in (200-299), got 401");
}

struct AnswerCase {
    const char* what;
    tools::Override answer;
    std::optional<Error::Code> failure; // none: success
    std::string expectedJSON;           // the success value as JSON text; empty for no value
    std::string expectedDescription;    // checked when not empty
};

TEST_F(HTTPClientTest, AcceptsOnlySuccessfulJSONAnswers) {
    const std::string types = "{application/json, text/json, text/javascript}";
    const AnswerCase cases[] = {
        {"404",
         {.status = 404},
         Error::Code::badStatusCode,
         "",
         "Expected status code in (200-299), got 404"},
        {"500 with JSON",
         {.status = 500, .body = "{\"error\":1}"},
         Error::Code::badStatusCode,
         "",
         "Expected status code in (200-299), got 500"},
        {"201 is a success", {.status = 201, .body = "{\"a\":1}"}, std::nullopt, "{\"a\":1}", ""},
        {"HTML",
         {.status = 200, .contentType = "text/html", .body = "<html></html>"},
         Error::Code::unacceptableContentType,
         "",
         "Expected content type " + types + ", got text/html"},
        {"no content type",
         {.status = 200, .contentType = "", .body = ""},
         Error::Code::unacceptableContentType,
         "",
         "Expected content type " + types + ", got application/octet-stream"},
        {"empty body", {.status = 200, .contentType = "application/json", .body = ""}, std::nullopt, "", ""},
        {"one space", {.status = 200, .contentType = "application/json", .body = " "}, std::nullopt, "", ""},
        {"malformed JSON",
         {.status = 200, .contentType = "application/json", .body = "{\"a\":"},
         Error::Code::cannotParseResponse,
         "",
         ""},
        {"trailing garbage",
         {.status = 200, .contentType = "application/json", .body = "[1] x"},
         Error::Code::cannotParseResponse,
         "",
         ""},
        {"text/javascript",
         {.status = 200, .contentType = "text/javascript", .body = "[1,2]"},
         std::nullopt,
         "[1,2]",
         ""},
        {"null is a value",
         {.status = 200, .contentType = "text/json", .body = "null"},
         std::nullopt,
         "null",
         ""},
        {"named ISO-8859-1",
         {.status = 200, .contentType = "text/json; charset=ISO-8859-1", .body = "\"caf\xe9\""},
         std::nullopt,
         "\"caf\xc3\xa9\"",
         ""},
        {"text without charset is ISO-8859-1",
         {.status = 200, .contentType = "text/json", .body = "[\"\xe9\"]"},
         std::nullopt,
         "[\"\xc3\xa9\"]",
         ""},
        {"application without charset is UTF-8",
         {.status = 200, .contentType = "application/json", .body = "[\"\xc3\xa9\"]"},
         std::nullopt,
         "[\"\xc3\xa9\"]",
         ""},
        {"Latin-1 bytes are no UTF-8",
         {.status = 200, .contentType = "application/json", .body = "[\"\xe9\"]"},
         Error::Code::cannotDecodeContentData,
         "",
         ""},
        {"unknown charset",
         {.status = 200, .contentType = "application/json; charset=x-martian", .body = "[]"},
         Error::Code::cannotDecodeContentData,
         "",
         ""},
    };
    auto client = catalogueClient();
    for (const auto& c : cases) {
        service().setOverride("/api/v1/answer", c.answer);
        const auto outcome = fetch(*client, Method::get, "answer");
        if (c.failure) {
            ASSERT_TRUE(outcome->error) << c.what;
            EXPECT_EQ(outcome->error->code, *c.failure) << c.what << ": " << outcome->error->description;
            EXPECT_FALSE(outcome->succeeded) << c.what;
            if (!c.expectedDescription.empty()) {
                EXPECT_EQ(outcome->error->description, c.expectedDescription) << c.what;
            }
        } else {
            ASSERT_TRUE(outcome->succeeded) << c.what << ": " << outcome->error->description;
            if (c.expectedJSON.empty()) {
                EXPECT_FALSE(outcome->json) << c.what;
            } else {
                ASSERT_TRUE(outcome->json) << c.what;
                EXPECT_EQ(*outcome->json, nlohmann::json::parse(c.expectedJSON)) << c.what;
            }
        }
    }
}

TEST_F(HTTPClientTest, FailedStatusKeepsTheBodyUnparsed) {
    service().setOverride("/api/v1/answer", {.status = 404, .body = "{\"error\":\"Not found\"}"});
    auto client = catalogueClient();
    const auto outcome = fetch(*client, Method::get, "answer");
    ASSERT_TRUE(outcome->error);
    auto* operation = dynamic_cast<net::JSONRequestOperation*>(outcome->operation.get());
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(operation->responseJSON());
    EXPECT_EQ(operation->responseData(), "{\"error\":\"Not found\"}");
    ASSERT_TRUE(operation->response());
    EXPECT_EQ(operation->response()->statusCode, 404);
}

TEST_F(HTTPClientTest, RedirectsAreFollowedAndOnlyTheLastAnswerCounts) {
    service().setOverride("/api/v1/moved", {.status = 302,
                                            .contentType = "text/html",
                                            .body = "<a>moved</a>",
                                            .headers = {{"Location", "/api/v1/mixtapes/popular"}}});
    auto client = catalogueClient();
    const auto outcome = fetch(*client, Method::get, "moved");
    ASSERT_TRUE(outcome->succeeded) << (outcome->error ? outcome->error->description : "");
    EXPECT_TRUE(outcome->json && outcome->json->is_array());
    EXPECT_EQ(outcome->operation->response()->statusCode, 200);
    EXPECT_EQ(outcome->operation->response()->url->path(), "/api/v1/mixtapes/popular");
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/api/v1/mixtapes/popular");
    EXPECT_TRUE(requests[1].header("Authorization")); // the same host gets the credential again
}

TEST_F(HTTPClientTest, ServerCertificateFromAnUnknownAuthorityFails) {
    testsupport::TempDir other;
    std::string reason;
    const auto otherAuthority = tools::ServiceCertificates::generate(other.path(), "Someone Else", reason);
    ASSERT_TRUE(otherAuthority) << reason;
    const std::optional<std::filesystem::path> trusted[] = {std::nullopt, otherAuthority->caCertificate};
    for (const auto& file : trusted) {
        core::Platform::setExtraTrustedCAFile(file);
        auto client = catalogueClient();
        const auto outcome = fetch(*client, Method::get, "mixtapes/popular");
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, Error::Code::serverCertificateUntrusted)
            << outcome->error->description;
    }
    EXPECT_TRUE(service().requests().empty());

    // An extra authority file that cannot be read, or holds no certificate, fails every request
    // before it goes out.
    std::ofstream(other.path() / "garbage.pem") << "not a certificate\n";
    for (const char* name : {"missing.pem", "garbage.pem"}) {
        core::Platform::setExtraTrustedCAFile(other.path() / name);
        auto client = catalogueClient();
        const auto outcome = fetch(*client, Method::get, "mixtapes/popular");
        ASSERT_TRUE(outcome->error) << name;
        EXPECT_EQ(outcome->error->code, Error::Code::trustedCAFileUnreadable) << name;
        EXPECT_NE(outcome->error->description.find("trusted certificate authority file"), std::string::npos)
            << outcome->error->description;
    }
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(HTTPClientTest, AConnectionRedirectSendsAHostsConnectionsElsewhereKeepingItsName) {
    // The service's certificate names 127.0.0.1; the client asks for port 443, where nothing listens.
    core::Platform::setConnectionRedirects({"127.0.0.1:443:127.0.0.1:" + std::to_string(service().port())});
    auto client = net::HTTPClient::create("https://127.0.0.1/api/v1/");
    client->setAuthorizationHeader("orvalo_api", kPassword);
    auto outcome = fetch(*client, Method::get, "mixtapes/popular");
    EXPECT_TRUE(outcome->succeeded);
    ASSERT_EQ(service().requestsTo("/api/v1/mixtapes/popular").size(), 1u);
    EXPECT_EQ(service().requestsTo("/api/v1/mixtapes/popular")[0].header("Host"), "127.0.0.1");

    core::Platform::setConnectionRedirects({});
    auto direct = fetch(*client, Method::get, "mixtapes/popular");
    EXPECT_FALSE(direct->succeeded) << "without the redirect nothing answers on port 443";
}

TEST_F(HTTPClientTest, DroppedConnectionFails) {
    service().setOverride("/api/v1/mixtapes/popular", {.dropConnection = true});
    auto client = catalogueClient();
    const auto outcome = fetch(*client, Method::get, "mixtapes/popular");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, Error::Code::networkConnectionLost) << outcome->error->description;
}

TEST_F(HTTPClientTest, PathThatIsNoURLFailsOnTheMainThread) {
    auto client = catalogueClient();
    const auto outcome = fetch(*client, Method::get, "mixtapes/not a path");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, Error::Code::badURL);
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(HTTPClientTest, FiftyRequestsInFlightEachCompleteOnceOnTheMainThread) {
    constexpr int kRequests = 50;
    // Every answer waits, so the requests are all on the wire together.
    service().setOverride("/api/v1/mixtapes/popular", {.delay = std::chrono::milliseconds(500)});
    auto client = catalogueClient();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < kRequests; ++i) {
        outcomes.push_back(send(*client, Method::get, "mixtapes/popular"));
    }
    std::size_t receivedAtFirstAnswer = 0;
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            int done = 0;
            for (const auto& outcome : outcomes) {
                done += outcome->calls > 0 ? 1 : 0;
            }
            if (done > 0 && receivedAtFirstAnswer == 0) {
                receivedAtFirstAnswer = service().requests().size();
            }
            return done == kRequests;
        },
        kWait));
    settle();
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->succeeded) << (outcome->error ? outcome->error->description : "");
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_TRUE(outcome->afterReturn);
    }
    EXPECT_EQ(service().requests().size(), static_cast<std::size_t>(kRequests));
    // Served one after another, the first answer would have come with one request received.
    EXPECT_GT(receivedAtFirstAnswer, 1u);
}

TEST_F(HTTPClientTest, RequestFromAnotherThreadCompletesOnTheMainThread) {
    auto client = searchClient();
    std::shared_ptr<Outcome> outcome;
    std::thread worker(
        [&] { outcome = send(*client, Method::post, "album/search.json", searchParameters("ledger")); });
    worker.join();
    ASSERT_TRUE(waitFor(outcome));
    settle();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_TRUE(outcome->json);
    EXPECT_EQ((*outcome->json)["records"]["album"].size(), 3u);
}

TEST_F(HTTPClientTest, CancelledRequestFailsOnceAsCancelled) {
    service().setOverride("/api/v1/mixtapes/popular", {.delay = std::chrono::seconds(30)});
    auto client = catalogueClient();
    auto outcome = std::make_shared<Outcome>();
    auto operation = client->getPath(
        "mixtapes/popular", {}, [outcome](const auto&, auto) { ++outcome->calls; },
        [outcome](const auto&, const Error& error) {
            ++outcome->calls;
            outcome->error = error;
        });
    ASSERT_TRUE(waitUntilServiceReceived(1));
    operation->cancel();
    operation->cancel();
    ASSERT_TRUE(waitFor(outcome));
    settle();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->isCancelled());
}

TEST_F(HTTPClientTest, DestroyingTheLastClientStopsTheNetworkThreadAndCancels) {
    service().setOverride("/api/v1/mixtapes/popular", {.delay = std::chrono::seconds(30)});
    auto client = catalogueClient();
    std::weak_ptr<net::NetworkThread> thread = client->networkThread();
    auto outcome = send(*client, Method::get, "mixtapes/popular");
    ASSERT_TRUE(waitUntilServiceReceived(1));
    client.reset();
    EXPECT_TRUE(thread.expired()); // joined in the destructor
    ASSERT_TRUE(waitFor(outcome));
    settle();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->isCancelled());
}

// Connections the server has closed while they lay idle in the pool look alive to the TLS layer
// (the server's closing alert reads as data), so each request tried on one fails to send and goes
// out again on the next pooled connection, a few times at most. However many connections a burst
// left behind, the next burst, after the service's keep-alive of a second, arrives whole.
TEST_F(HTTPClientTest, ABurstAfterTheServiceClosedItsIdleConnectionsArrivesWhole) {
    auto client = catalogueClient();
    constexpr int kBurst = 12;
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            // The service closes the connections, now idle (the wait is the service's own, in real
            // time).
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(1.2));
        }
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < kBurst; ++i) {
            outcomes.push_back(send(*client, Method::get, "mixtapes/" + std::to_string(101 + i)));
        }
        ASSERT_TRUE(core::RunLoop::main().runUntil(
            [&] {
                return std::all_of(outcomes.begin(), outcomes.end(),
                                   [](const auto& o) { return o->calls > 0; });
            },
            kWait));
        for (const auto& outcome : outcomes) {
            EXPECT_TRUE(outcome->succeeded)
                << "round " << round << ": " << (outcome->error ? outcome->error->description : "");
        }
    }
}

} // namespace

/*
 * Fetches audio from a local catalogue service with libcurl and checks the status, headers and
 * bytes that come back, for whole files, byte ranges, connections cut short and unknown tracks.
 * One service is started before the first test and shared by the suite. Tests may register audio
 * for a path before fetching it, and what they registered is cleared after each test, so that the
 * next one starts from the catalogue's own tones.
 */
#include "tools/CatalogueService.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Fetched {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string headers;
    std::string body;

    // Searches the raw header text, so the name must be spelled in the case the service sends. The
    // value begins two characters past the name, after the colon and the space, and ends at the
    // next CRLF; a header that was not sent gives none.
    std::optional<std::string> header(const std::string& name) const {
        const auto at = headers.find(name + ": ");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const auto begin = at + name.size() + 2;
        return headers.substr(begin, headers.find("\r\n", begin) - begin);
    }
};

// libcurl takes any return value other than the number of bytes it handed over as a write error
// and ends the transfer. Body and header callbacks have the same shape, so one function fills both
// strings.
std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

class AudioRoutesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        service_ = new tools::CatalogueService(tools::CatalogueService::Options{});
        ASSERT_TRUE(service_->start()) << service_->startError();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void TearDown() override { service_->clearAudio(); }

    // Keeps the transfer result apart from the HTTP status, because a reply that is cut short
    // still has status 200. Without a range the whole file is asked for.
    Fetched fetch(const std::string& path, const std::optional<std::string>& range = std::nullopt) {
        Fetched out;
        CURL* easy = curl_easy_init();
        const std::string url = service_->baseURL() + path;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, service_->caCertificateFile().c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out.body);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &append);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &out.headers);
        curl_slist* fields = nullptr;
        if (range) {
            // libcurl copies string options but not this list, so it must stay alive until the
            // transfer is over and is freed afterwards. Freeing the null list of a plain request
            // does nothing.
            fields = curl_slist_append(fields, ("Range: " + *range).c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
        }
        out.result = curl_easy_perform(easy);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
        curl_slist_free_all(fields);
        curl_easy_cleanup(easy);
        return out;
    }

    static tools::CatalogueService* service_;
};

tools::CatalogueService* AudioRoutesTest::service_ = nullptr;

// The values start 7, 38, 69 and wrap at 256. As 31 is odd, all 256 byte values occur before the
// pattern repeats, so a slice that starts up to 255 bytes off does not compare equal.
std::string someBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + 7);
    }
    return bytes;
}

TEST_F(AudioRoutesTest, AnswersOneByteRangeWithPartialContent) {
    const std::string bytes = someBytes(10000);
    const std::string path = "/media/tracks/1.mp3";
    service_->setAudio(path, tools::AudioAnswer{bytes});

    const Fetched whole = fetch(path);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");

    // Both positions are inclusive and count from 0: the last 50 of 10000 bytes are 9950 to 9999.
    const struct {
        const char* range;
        std::size_t first;
        std::size_t last;
    } cases[] = {
        {"bytes=100-199", 100, 199},      {"bytes=9000-", 9000, 9999}, {"bytes=-50", 9950, 9999},
        {"bytes=4000-20000", 4000, 9999}, // past the end: up to the last byte
        {"bytes=9999-9999", 9999, 9999},
    };
    for (const auto& c : cases) {
        const Fetched part = fetch(path, c.range);
        EXPECT_EQ(part.result, CURLE_OK) << c.range;
        EXPECT_EQ(part.status, 206) << c.range;
        EXPECT_EQ(part.header("Content-Range"),
                  "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/10000")
            << c.range;
        // With inclusive ends, 100 to 199 is 199 - 100 + 1 = 100 bytes.
        EXPECT_EQ(part.body, bytes.substr(c.first, c.last - c.first + 1)) << c.range;
    }

    // The last byte is 9999, so a range from 10000 holds nothing and is refused with the full
    // size.
    const Fetched beyond = fetch(path, "bytes=10000-");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */10000");
    EXPECT_TRUE(beyond.body.empty());
}

TEST_F(AudioRoutesTest, DropsTheConnectionAfterTheGivenBytes) {
    const std::string bytes = someBytes(200000);
    // The second value is the number of body bytes sent before the connection closes. The full
    // length is still announced, which is how libcurl knows that the transfer is incomplete.
    service_->setAudio("/media/tracks/2.mp3", tools::AudioAnswer{bytes, 50000});
    const Fetched cut = fetch("/media/tracks/2.mp3");
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.header("Content-Length"), "200000");
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body, bytes.substr(0, 50000));
    // A range request counts its own bytes.
    const Fetched part = fetch("/media/tracks/2.mp3", "bytes=100000-");
    // The range covers 100000 bytes and is cut after 50000 of them, at offset 150000 of the file.
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bytes.substr(100000, 50000));
}

TEST_F(AudioRoutesTest, CatalogueTracksAnswerAToneOfTheirLengthAndUnknownOnesNotFound) {
    // Track 2108 of the sample catalogue lasts 95 s: at 128 kbps about 1.52 MB.
    const Fetched tone = fetch("/media/tracks/2108.mp3");
    EXPECT_EQ(tone.status, 200);
    ASSERT_GT(tone.body.size(), 4u);
    // 128 kbps is 16000 bytes a second, so 95 s gives 1520000 bytes, and 1 % leaves 15200 either
    // way for whole frames and headers.
    EXPECT_NEAR(static_cast<double>(tone.body.size()), 95 * 16000.0, 95 * 16000.0 * 0.01);
    EXPECT_EQ(static_cast<unsigned char>(tone.body[0]), 0xFF) << "an MPEG frame header";
    EXPECT_EQ(fetch("/media/tracks/2108.mp3", "bytes=0-3").body, tone.body.substr(0, 4))
        << "the same tone, kept";

    EXPECT_EQ(fetch("/media/tracks/424242.mp3").status, 404);
    EXPECT_EQ(fetch("/media/singles/424242.mp3").status, 404);
}

} // namespace

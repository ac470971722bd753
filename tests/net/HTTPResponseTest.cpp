/*
 * Builds responses and header lists by hand, with no connection, to check how media type, charset
 * and announced length are derived from header fields and that field names match regardless of
 * case.
 */
#include "net/HTTPResponse.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* contentType; // nullptr: no field
    std::optional<std::string> mimeType;
    std::optional<std::string> charset;
};

// The media type comes out in lower case, while the charset keeps its case and loses its quotes:
// Text/JSON with "ISO-8859-1" gives text/json and ISO-8859-1. An empty charset counts as none.
TEST(HTTPResponseTest, ReadsMediaTypeAndCharset) {
    const Case cases[] = {
        {"application/json", "application/json", std::nullopt},
        {"application/json; charset=utf-8", "application/json", "utf-8"},
        {"Text/JSON;Charset=\"ISO-8859-1\"", "text/json", "ISO-8859-1"},
        {"text/html; q=1; charset=windows-1252 ", "text/html", "windows-1252"},
        {"application/json; charset=", "application/json", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        net::HTTPResponse response;
        if (c.contentType != nullptr) {
            response.headers.set("content-type", c.contentType);
        }
        EXPECT_EQ(response.mimeType(), c.mimeType) << (c.contentType ? c.contentType : "(none)");
        EXPECT_EQ(response.textEncodingName(), c.charset) << (c.contentType ? c.contentType : "(none)");
    }
}

TEST(HTTPResponseTest, ReadsTheAnnouncedLength) {
    net::HTTPResponse response;
    EXPECT_EQ(response.expectedContentLength(), -1);
    response.headers.set("Content-Length", "4000000");
    EXPECT_EQ(response.expectedContentLength(), 4000000);
    // The whole value has to be a number: the leading 12 of 12x is not used, and the result is -1,
    // as without the field.
    response.headers.set("Content-Length", "12x");
    EXPECT_EQ(response.expectedContentLength(), -1);
}

TEST(HTTPHeadersTest, LooksUpAndReplacesWithoutRegardToCase) {
    net::HTTPHeaders headers;
    headers.add("Accept", "a");
    headers.add("X-Thing", "1");
    headers.add("accept", "b");
    headers.set("ACCEPT", "c");
    // set keeps the first field's place and spelling and drops the second Accept, so three fields
    // become two.
    ASSERT_EQ(headers.fields().size(), 2u);
    EXPECT_EQ(headers.fields()[0], (net::HTTPHeaders::Field{"Accept", "c"}));
    EXPECT_EQ(headers.value("x-thing"), "1");
    headers.remove("X-THING");
    EXPECT_FALSE(headers.contains("X-Thing"));
}

} // namespace

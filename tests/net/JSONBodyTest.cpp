/*
 * Hands raw bodies to net::parseJSONBody, with no network, to check that the charset, a byte order
 * mark and blank or deeply nested input lead to the right mix of value and error.
 */
#include "net/JSONRequestOperation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

net::HTTPResponse responseOfType(const char* contentType) {
    net::HTTPResponse response;
    response.statusCode = 200;
    response.headers.set("Content-Type", contentType);
    return response;
}

TEST(JSONBodyTest, ReadsCharsetsAndByteOrderMarks) {
    const auto utf8 = net::parseJSONBody("\xef\xbb\xbf{\"a\":1}", responseOfType("application/json"));
    ASSERT_TRUE(utf8.value);
    EXPECT_EQ((*utf8.value)["a"], 1);
    // The length is given because the text holds zero bytes: a 2-byte little-endian mark and five
    // 2-byte units make 12. The string comes back as UTF-8, so E9 becomes C3 A9.
    const auto utf16 = net::parseJSONBody(std::string("\xff\xfe[\0\"\0\xe9\0\"\0]\0", 12),
                                          responseOfType("text/json; charset=UTF-16"));
    ASSERT_TRUE(utf16.value) << utf16.error->description;
    EXPECT_EQ((*utf16.value)[0], "\xc3\xa9");
}

TEST(JSONBodyTest, EmptyAndSpaceGiveNoValueButOtherWhitespaceIsNoJSON) {
    EXPECT_FALSE(net::parseJSONBody("", responseOfType("application/json")).value);
    EXPECT_FALSE(net::parseJSONBody("", responseOfType("application/json")).error);
    // An empty body or one single space counts as no content, whereas two spaces are parsed and
    // fail.
    EXPECT_FALSE(net::parseJSONBody(" ", responseOfType("application/json")).error);
    const auto twoSpaces = net::parseJSONBody("  ", responseOfType("application/json"));
    ASSERT_TRUE(twoSpaces.error);
    EXPECT_EQ(twoSpaces.error->code, net::Error::Code::cannotParseResponse);
}

TEST(JSONBodyTest, DeepNestingNeitherCrashesNorOverflows) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto body = net::parseJSONBody(deep, responseOfType("application/json"));
    // Either result will do for 100000 closed levels; the unclosed brackets below have to give an
    // error.
    EXPECT_TRUE(body.value || body.error);
    const auto broken = net::parseJSONBody(std::string(100000, '['), responseOfType("application/json"));
    EXPECT_TRUE(broken.error);
}

} // namespace

/*
 * Checks that bytes in a named charset come out as UTF-8, and that malformed input or an unknown
 * charset name gives an empty result.
 */
#include "net/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDecodingTest, DecodesNamedCharsetsIntoUTF8) {
    EXPECT_EQ(net::decodeText("caf\xe9", "ISO-8859-1"), "caf\xc3\xa9");
    EXPECT_EQ(net::decodeText("caf\xe9", "latin1"), "caf\xc3\xa9");
    EXPECT_EQ(net::decodeText("\x80", "windows-1252"), "\xe2\x82\xac");
    EXPECT_EQ(net::decodeText("caf\xc3\xa9", "utf-8"), "caf\xc3\xa9");
    // The length is passed because the text holds NUL bytes; FF FE marks little endian and does
    // not reach the result.
    EXPECT_EQ(net::decodeText(std::string("\xff\xfe[\0]\0", 6), "UTF-16"), "[]");
}

TEST(TextDecodingTest, RefusesMalformedTextAndUnknownCharsets) {
    EXPECT_FALSE(net::decodeText("caf\xe9", "UTF-8"));                           // a Latin-1 byte is no UTF-8
    EXPECT_FALSE(net::decodeText("caf\xc3", "UTF-8"));                           // truncated sequence
    EXPECT_FALSE(net::decodeText("\xed\xa0\x80", "UTF-8"));                      // an encoded surrogate
    // The bytes 00 D8 form the unit D800, which needs a low surrogate after it, not "]".
    EXPECT_FALSE(net::decodeText(std::string("[\0\x00\xd8]\0", 6), "UTF-16LE")); // lone surrogate
    EXPECT_FALSE(net::decodeText(std::string("[\0]", 3), "UTF-16LE"));           // odd length
    EXPECT_FALSE(net::decodeText("text", "x-no-such-charset"));
}

} // namespace

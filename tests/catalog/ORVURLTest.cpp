/*
 * Checks how URLs are parsed, taken apart and built. Parsing is strict and answers nothing for
 * text that is not a well-formed reference, while the builders take raw paths and escape them. The
 * two sides meet where a built URL is parsed again, so the escaping must produce what the parser
 * accepts.
 */
#include "catalog/ORVURL.h"

#include <gtest/gtest.h>

namespace {

// Relative references count as valid, so success does not mean that there is a scheme or a host.
// Characters must already be escaped, a percent sign needs two hex digits after it, a second hash
// is refused, and a scheme can't begin with a digit.
TEST(ORVURLTest, ParsesReferencesAndRefusesMalformedText) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"https://cdn.example.com/covers/1-huge.jpg", true},
        {"https://127.0.0.1:8443/api/v1/?a=b&c=%20d#frag", true},
        {"file:///home/u/Documents/12.mp3", true},
        {"relative/path.png", true},
        {"/absolute/path", true},
        {"mailto:someone@example.com", true},
        {"", false},
        {"https://example.com/with space", false},
        {"https://example.com/\"quoted\"", false},
        {"https://example.com/caf\xC3\xA9", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://example.com/a#b#c", false},
        {"1http://example.com", false},
        {"ht tp://example.com", false},
        {"https://example.com/<tag>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ORVURL::parse(c.text).has_value(), c.valid) << c.text;
    }
}

// The user name before the @ is not part of the host. A port that isn't written is none, not a
// default for the scheme. An IPv6 host keeps its brackets, so its own colons are not mistaken for
// the one before the port.
TEST(ORVURLTest, AnswersItsParts) {
    const auto url = ORVURL::parse("https://user@127.0.0.1:8443/media/12.mp3?x=1#t");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "127.0.0.1");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/media/12.mp3");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_FALSE(url->isFileURL());

    const auto plain = ORVURL::parse("https://example.com");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host(), "example.com");
    EXPECT_EQ(plain->port(), std::nullopt);
    EXPECT_EQ(plain->path(), "");

    const auto v6 = ORVURL::parse("https://[::1]:9000/x");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "[::1]");
    EXPECT_EQ(v6->port(), 9000);
}

TEST(ORVURLTest, BuildsURLsFromSchemeHostAndPath) {
    struct Case {
        const char* host;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "/media/12.mp3", "https://127.0.0.1/media/12.mp3"},
        {"127.0.0.1:8443", "/media/12.mp3", "https://127.0.0.1:8443/media/12.mp3"},
        {"catalog.example", "media/12.mp3", "https://catalog.example/media/12.mp3"},
        {"catalog.example", "/a b/c?d#e", "https://catalog.example/a%20b/c%3Fd%23e"},
        {"catalog.example", "/already%20escaped/100%", "https://catalog.example/already%20escaped/100%25"},
    };
    for (const auto& c : cases) {
        const auto url = ORVURL::withSchemeHostPath("https", c.host, c.path);
        EXPECT_EQ(url.string(), c.expected);
        EXPECT_TRUE(ORVURL::parse(url.string())) << url.string();
    }
}

// The host is empty, hence three slashes. path() answers the escaped form, so it must be unescaped
// before it is used as a file name. The scheme is compared without regard to case.
TEST(ORVURLTest, FileURLsAreFileURLs) {
    const auto url = ORVURL::fileURLWithPath("/home/u/My Documents/12.mp3");
    EXPECT_EQ(url.string(), "file:///home/u/My%20Documents/12.mp3");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/home/u/My%20Documents/12.mp3");
    EXPECT_TRUE(ORVURL::parse("FILE:///x")->isFileURL());
}

} // namespace

#include "core/Strings.h"

#include <gtest/gtest.h>

namespace {

TEST(StringsTest, ComparesIgnoringCaseByUnicodeRules) {
    EXPECT_EQ(core::compareCaseInsensitive("Q", "q"), 0);
    EXPECT_LT(core::compareCaseInsensitive("auth_token", "Fetch_fields"), 0);
    EXPECT_GT(core::compareCaseInsensitive("search_fields", "Q"), 0);
    EXPECT_EQ(core::compareCaseInsensitive("Stra\xc3\x9f"
                                           "e",
                                           "STRASSE"),
              0); // full case folding
    EXPECT_EQ(core::compareCaseInsensitive("\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"), 0);
    EXPECT_LT(core::compareCaseInsensitive("b", "B2"), 0);
}

TEST(StringsTest, OrdersTiesByBytesSoThatDifferentTextsNeverTie) {
    EXPECT_TRUE(core::lessCaseInsensitive("A", "a"));
    EXPECT_FALSE(core::lessCaseInsensitive("a", "A"));
    EXPECT_FALSE(core::lessCaseInsensitive("a", "a"));
    EXPECT_TRUE(core::lessCaseInsensitive("a", "B"));
    EXPECT_TRUE(core::lessCaseInsensitive("\xff", "\xfe"
                                                  "a")); // malformed UTF-8 still orders
}

TEST(StringsTest, HandlesASCIICaseAndWhitespace) {
    EXPECT_EQ(core::asciiLowercase("Text/JSON; Charset=\xc3\x89"), "text/json; charset=\xc3\x89");
    EXPECT_TRUE(core::equalsIgnoringASCIICase("Content-Type", "content-type"));
    EXPECT_FALSE(core::equalsIgnoringASCIICase("Content-Type", "Content-Typ"));
    EXPECT_EQ(core::trimWhitespace(" \t value \t"), "value");
    EXPECT_EQ(core::trimWhitespace("   "), "");
}

} // namespace

TEST(StringsTest, MakesTextValidUTF8ByReplacingWhatIsIllFormed) {
    const std::pair<std::string, std::string> cases[] = {
        {"Caf\xc3\xa9 \xe2\x99\xab", "Caf\xc3\xa9 \xe2\x99\xab"},     // valid text stays
        {"Caf\xe9", "Caf\xef\xbf\xbd"},                               // Latin-1 byte
        {"a\xc3", "a\xef\xbf\xbd"},                                   // cut short at the end
        {std::string("a\0b", 3), std::string("a\xef\xbf\xbd") + "b"}, // NUL
        {"\xed\xa0\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx"},   // a surrogate
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(core::validUTF8(in), out);
    }
}

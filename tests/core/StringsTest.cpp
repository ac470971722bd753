/*
 * Pins down the text helpers by literal input and expected output: comparison and ordering without
 * case, ASCII-only case and trimming, full Unicode uppercasing, the alphanumeric test, and
 * conversion and repair of UTF-8 and UTF-16. Text outside ASCII is given as escapes, so the
 * results do not hang on the encoding of the source. Only the uppercasing test touches state
 * shared by the process, ICU's default locale, which it puts back at its end.
 */
#include "core/Strings.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace {

TEST(StringsTest, ComparesIgnoringCaseByUnicodeRules) {
    EXPECT_EQ(core::compareCaseInsensitive("Q", "q"), 0);
    // By bytes 'F' (0x46) would come before 'a' (0x61); ignoring case, a comes before f.
    EXPECT_LT(core::compareCaseInsensitive("auth_token", "Fetch_fields"), 0);
    EXPECT_GT(core::compareCaseInsensitive("search_fields", "Q"), 0);
    // Both sides fold to "strasse". The literal is split because a hex escape takes in every hex
    // digit that follows, and 'e' is one.
    EXPECT_EQ(core::compareCaseInsensitive("Stra\xc3\x9f"
                                           "e",
                                           "STRASSE"),
              0); // full case folding
    EXPECT_EQ(core::compareCaseInsensitive("\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"), 0);
    // Once folded, "b" is a prefix of "b2", and the shorter text comes first.
    EXPECT_LT(core::compareCaseInsensitive("b", "B2"), 0);
}

TEST(StringsTest, OrdersTiesByBytesSoThatDifferentTextsNeverTie) {
    // The two are equal without case, so the bytes decide: 0x41 before 0x61.
    EXPECT_TRUE(core::lessCaseInsensitive("A", "a"));
    EXPECT_FALSE(core::lessCaseInsensitive("a", "A"));
    // A text is never less than itself, as sorting and ordered containers require.
    EXPECT_FALSE(core::lessCaseInsensitive("a", "a"));
    EXPECT_TRUE(core::lessCaseInsensitive("a", "B"));
    // By bytes alone 0xff would come after 0xfe, so the expected answer does not come from the
    // tie-break.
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

TEST(StringsTest, UppercasesByTheFullLocaleFreeMapping) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"alpha", "ALPHA"},
        {"\xc3\x9f", "SS"},                         // sharp s grows to two letters
        {"\xef\xac\x81", "FI"},                     // the fi ligature
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"}, // é
        {"\xcf\x89", "\xce\xa9"},                   // omega
        {"i", "I"},                                 // no dotted capital, whatever the locale
        {" x", " X"},
        {"7", "7"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // an emoji stays
        {"", ""},
    };
    // A Turkish default locale would give a dotted capital I; the mapping ignores it.
    UErrorCode status = U_ZERO_ERROR;
    // Must be read before the Turkish locale is set, or there would be nothing to restore.
    const icu::Locale before = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    for (const auto& c : cases) {
        EXPECT_EQ(core::uppercase(c.text), c.upper) << c.text;
        // The same cases go through the UTF-16 overload, so both must agree.
        EXPECT_EQ(core::uppercase(core::toUTF16(c.text)), core::toUTF16(c.upper)) << c.text;
    }
    icu::Locale::setDefault(before, status);
}

TEST(StringsTest, UppercasingALoneSurrogateKeepsItInUTF16) {
    const std::u16string lone(1, u'\xd83d');
    EXPECT_EQ(core::uppercase(lone), lone);
    // UTF-8 cannot hold a lone surrogate, so it becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(core::toUTF8(lone), "\xef\xbf\xbd");
}

TEST(StringsTest, LettersMarksAndNumbersAreAlphanumeric) {
    const char32_t yes[] = {U'a',
                            U'Z',
                            U'7',
                            U'\u00e9',
                            U'\u0301' /* combining acute */,
                            U'\u0663' /* Arabic-Indic three */,
                            U'\u216b' /* Roman twelve */,
                            U'\u03c9',
                            U'\u4e2d',
                            U'\U0001d400' /* mathematical bold A */};
    // The last three are plain numbers because no escape may name them: two surrogate halves, and
    // the value just past the last code point, 0x10FFFF.
    const char32_t no[] = {U' ', U'#', U'-', U'_', U'\u00a0', U'\U0001f600', 0xd83d, 0xdc00, 0x110000};
    for (char32_t c : yes) {
        EXPECT_TRUE(core::isAlphanumeric(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : no) {
        EXPECT_FALSE(core::isAlphanumeric(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(StringsTest, TextIsAlphanumericWhenEveryCodePointIs) {
    EXPECT_TRUE(core::isAlphanumeric(std::u16string_view(u"SS")));
    // Judged unit by unit this would fail, since a surrogate half on its own is not alphanumeric.
    EXPECT_TRUE(core::isAlphanumeric(std::u16string_view(u"\U0001d400x"))); // a surrogate pair
    EXPECT_TRUE(core::isAlphanumeric(std::u16string_view(u"")));
    EXPECT_FALSE(core::isAlphanumeric(std::u16string_view(u"A#")));
    EXPECT_FALSE(core::isAlphanumeric(std::u16string_view(u" A")));
    EXPECT_FALSE(core::isAlphanumeric(std::u16string(1, u'\xd83d'))); // the first half of an emoji
}

TEST(StringsTest, ConvertsBetweenUTF8AndUTF16) {
    EXPECT_EQ(core::toUTF16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001f600");
    EXPECT_EQ(core::toUTF8(u"a\u00e9\U0001f600"), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(core::toUTF16("\xff"), u"\ufffd");
}

} // namespace

TEST(StringsTest, MakesTextValidUTF8ByReplacingWhatIsIllFormed) {
    // The pairs hold std::string so that the text with a NUL inside keeps its full length of 3.
    // NUL is replaced although UTF-8 allows it, and the encoded surrogate gives three
    // replacements, one for each of its bytes.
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

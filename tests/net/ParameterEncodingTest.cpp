/*
 * Compares whole query strings built from parameter trees, and single escaped texts, with the
 * exact output expected. Nested keys are written in brackets, and a leaf value gives one
 * name=value pair, except that null gives the bare name. Dictionary keys are sorted without regard
 * to case, while array items keep their order.
 */
#include "net/ParameterEncoding.h"

#include <gtest/gtest.h>

namespace {

using net::ParameterArray;
using net::Parameters;

struct Case {
    const char* what;
    Parameters parameters;
    const char* expected;
};

TEST(ParameterEncodingTest, EncodesAsTheServicesExpect) {
    // Brackets that mark nesting stay as they are, while names and values are escaped: a b&c
    // becomes a%20b%26c. An array item adds [] to the name, so the array 1, 2 inside array a gives
    // a[][]=1 and a[][]=2.
    const Case cases[] = {
        {"no parameters", {}, ""},
        {"numbers as decimal text", {{"count", 10}, {"offset", 20}}, "count=10&offset=20"},
        {"negative and real numbers", {{"a", -1}, {"b", 0.5}, {"c", 2.0}, {"d", true}}, "a=-1&b=0.5&c=2&d=1"},
        {"keys in case-insensitive order",
         {{"q", "x"}, {"search_fields", "s"}, {"auth_token", "t"}, {"fetch_fields", "f"}},
         "auth_token=t&fetch_fields=f&q=x&search_fields=s"},
        {"case is ignored, not used", {{"b", 1}, {"A", 2}, {"c", 3}, {"B2", 4}}, "A=2&b=1&B2=4&c=3"},
        {"null as the bare name", {{"flag", nullptr}, {"x", "1"}}, "flag&x=1"},
        {"space and ampersand escaped", {{"q", "rook & ivy"}}, "q=rook%20%26%20ivy"},
        {"nested dictionary and arrays",
         {{"fetch_fields", Parameters{{"album", ParameterArray{"external_id", "title", "artist"}}}},
          {"search_fields", Parameters{{"album", ParameterArray{"title", "artist"}}}}},
         "fetch_fields[album][]=external_id&fetch_fields[album][]=title&fetch_fields[album][]=artist&"
         "search_fields[album][]=title&search_fields[album][]=artist"},
        {"inner keys sorted too",
         {{"d", Parameters{{"z", 1}, {"Y", 2}, {"x", Parameters{{"b", 1}, {"a", 2}}}}}},
         "d[x][a]=2&d[x][b]=1&d[Y]=2&d[z]=1"},
        {"arrays of dictionaries and arrays",
         {{"a", ParameterArray{Parameters{{"k", "v"}}, ParameterArray{1, 2}}}},
         "a[][k]=v&a[][]=1&a[][]=2"},
        {"empty containers give nothing", {{"a", ParameterArray{}}, {"b", Parameters{}}, {"c", 1}}, "c=1"},
        {"names are escaped too", {{"a b&c", "v"}}, "a%20b%26c=v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::queryStringFromParameters(c.parameters), c.expected) << c.what;
    }
}

TEST(ParameterEncodingTest, EscapesAllButLettersDigitsAndFiveMarks) {
    EXPECT_EQ(net::percentEscape("AZaz09-_.[]"), "AZaz09-_.[]");
    // Space becomes %20 and not +, and a literal + becomes %2B.
    EXPECT_EQ(net::percentEscape(":/?&=;+!@#$()~',* %\""),
              "%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%7E%27%2C%2A%20%25%22");
    // Escaping goes byte by byte, so the two UTF-8 bytes of the accented letter give two escapes.
    EXPECT_EQ(net::percentEscape("caf\xc3\xa9"), "caf%C3%A9");
    // The length is passed so that the zero byte is part of the text.
    EXPECT_EQ(net::percentEscape(std::string("\0\x7f", 2)), "%00%7F");
}

} // namespace

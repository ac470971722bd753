/*
 * Feeds JSON values to ORVAttributes and checks what its typed readers make of them. The number
 * and boolean tests wrap a table value in a one-key object and read it back, so a row is the whole
 * case. Values that cannot be used read as 0 or false, while string and url give an empty
 * optional, which keeps "present but empty" apart from "absent".
 */
#include "catalog/ORVAttributes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ORVAttributesTest, IntegersFromNumbersAndDecimalText) {
    struct Case {
        json value;
        std::int32_t expected;
    };
    // Fractions are cut toward zero, so -1.5 gives -1 where rounding down would give -2. The
    // smallest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int.
    const Case cases[] = {
        {42, 42},
        {-1, -1},
        {0, 0},
        {42.9, 42},
        {-1.5, -1},
        {"42", 42},
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {2147483647, 2147483647},
        // Out of the 32-bit range, not decimal text, or another type: absent.
        {2147483648LL, 0},
        {-2147483649LL, 0},
        {18446744073709551615ULL, 0},
        {1e300, 0},
        {-1e300, 0},
        {"2147483648", 0},
        {"99999999999999999999999", 0},
        {"", 0},
        {"-", 0},
        {" 42", 0},
        {"42 ", 0},
        {"4x2", 0},
        {"0x10", 0},
        {"4.2", 0},
        {true, 0},
        {nullptr, 0},
        {json::array({1}), 0},
        {json::object({{"id", 1}}), 0},
    };
    for (const auto& c : cases) {
        const json object = {{"n", c.value}};
        EXPECT_EQ(ORVAttributes(object).integer("n"), c.expected) << c.value.dump();
    }
    // A missing key gives the same 0 as a stored 0 or an unusable value, so integer alone cannot
    // tell them apart.
    EXPECT_EQ(ORVAttributes(json::object()).integer("n"), 0);
}

TEST(ORVAttributesTest, BooleansFromTrueFalseAndNumbers) {
    struct Case {
        json value;
        bool expected;
    };
    // A number is true when it differs from zero, before any cutting to an integer: 0.5 is true
    // though its integer reading would be 0. Text is false here even when it reads "1", unlike in
    // integer.
    const Case cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {-3, true},
        {0.5, true},
        {0.0, false},
        {"true", false},
        {"1", false},
        {nullptr, false},
        {json::array({true}), false},
        {json::object(), false},
    };
    for (const auto& c : cases) {
        const json object = {{"b", c.value}};
        EXPECT_EQ(ORVAttributes(object).boolean("b"), c.expected) << c.value.dump();
    }
}

TEST(ORVAttributesTest, StringsAndURLsOnlyFromJSONStrings) {
    const json object = {{"s", "text"},        {"n", 5},      {"null", nullptr}, {"url", "https://a.b/c"},
                         {"bad", "not a url"}, {"empty", ""}, {"arr", {"x"}}};
    const ORVAttributes a(object);
    EXPECT_EQ(a.string("s"), "text");
    EXPECT_EQ(a.string("empty"), "");
    EXPECT_EQ(a.string("n"), std::nullopt);
    EXPECT_EQ(a.string("null"), std::nullopt);
    EXPECT_EQ(a.string("arr"), std::nullopt);
    EXPECT_EQ(a.string("missing"), std::nullopt);
    ASSERT_TRUE(a.url("url"));
    EXPECT_EQ(a.url("url")->absoluteString(), "https://a.b/c");
    EXPECT_FALSE(a.url("bad"));
    EXPECT_FALSE(a.url("empty"));
    EXPECT_FALSE(a.url("n"));
    // A key holding null is present and null; a missing key is neither.
    EXPECT_TRUE(a.isNull("null"));
    EXPECT_FALSE(a.isNull("missing"));
    EXPECT_TRUE(a.contains("null"));
}

TEST(ORVAttributesTest, AValueThatIsNotAnObjectHasNoKeys) {
    // The last value is an array holding an object with the key: the lookup must not reach into
    // elements, or integer would give 3.
    for (const json& value : {json(nullptr), json(3), json("id"), json::array({json::object({{"id", 3}})})}) {
        const ORVAttributes a(value);
        EXPECT_FALSE(a.contains("id"));
        EXPECT_EQ(a.integer("id"), 0);
    }
}

} // namespace

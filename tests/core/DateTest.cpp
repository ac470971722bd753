#include "core/Date.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTest, OneAndTwoDigitDaysGiveTheSameInstant) {
    const auto a = core::parseTimestamp("2013-11-05T18:30:00-05:00");
    const auto b = core::parseTimestamp("2013-11-5T18:30:00-05:00");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
    EXPECT_DOUBLE_EQ(a->secondsSince1970, 1383694200.0); // 2013-11-05T23:30:00Z
}

TEST(DateTest, ZonesShiftTheInstant) {
    struct Case {
        const char* text;
        double seconds;
    };
    const Case cases[] = {
        {"2013-11-05T18:30:00Z", 1383676200.0},
        {"2013-11-05T18:30:00+01:00", 1383672600.0},
        {"1970-01-01T00:00:00Z", 0.0},
        {"2012-02-29T12:00:00Z", 1330516800.0},
    };
    for (const auto& c : cases) {
        const auto d = core::parseTimestamp(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_DOUBLE_EQ(d->secondsSince1970, c.seconds) << c.text;
    }
}

TEST(DateTest, AnythingElseGivesNone) {
    for (const char* text : {"garbage", "", "2013-13-40T99:00:00+01:00", "2013-11-05", "2013-11-05T18:30:00",
                             "2013-11-05T18:30:00+0500", "2013-11-05 18:30:00Z", "2013-04-31T00:00:00Z",
                             "2013-02-29T00:00:00Z", "2013-11-05T24:00:00Z", "2013-11-05T18:30:00Zx",
                             "13-11-05T18:30:00Z", "2013-11-005T18:30:00Z"}) {
        EXPECT_FALSE(core::parseTimestamp(text)) << text;
    }
}

} // namespace

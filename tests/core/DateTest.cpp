/*
 * Checks how timestamp text becomes an instant, how the current time can be fixed for tests, and
 * how core::Platform derives preferred languages and the system generation. Instants are compared
 * as seconds since 1970, so differently written timestamps can be checked against one number. The
 * tests for the clock, the environment and the Foundation version change process-wide state, and
 * each puts it back before it ends.
 */
#include "core/Date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(DateTest, OneAndTwoDigitDaysGiveTheSameInstant) {
    const auto a = core::parseTimestamp("2013-11-05T18:30:00-05:00");
    const auto b = core::parseTimestamp("2013-11-5T18:30:00-05:00");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
    // 18:30 at five hours behind UTC is 23:30Z, so the offset is subtracted from the local time:
    // 1383676200 + 18000 = 1383694200.
    EXPECT_DOUBLE_EQ(a->secondsSince1970, 1383694200.0); // 2013-11-05T23:30:00Z
}

TEST(DateTest, ZonesShiftTheInstant) {
    struct Case {
        const char* text;
        double seconds;
    };
    // The first two rows differ by the 3600 seconds of the +01:00 offset, and the last one needs
    // the leap day of 2012.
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
    // Among these are a missing time or zone, an offset without its colon, a space instead of the
    // T, days that the month lacks, hour 24, trailing text, a two-digit year and a three-digit
    // day.
    for (const char* text : {"garbage", "", "2013-13-40T99:00:00+01:00", "2013-11-05", "2013-11-05T18:30:00",
                             "2013-11-05T18:30:00+0500", "2013-11-05 18:30:00Z", "2013-04-31T00:00:00Z",
                             "2013-02-29T00:00:00Z", "2013-11-05T24:00:00Z", "2013-11-05T18:30:00Zx",
                             "13-11-05T18:30:00Z", "2013-11-005T18:30:00Z"}) {
        EXPECT_FALSE(core::parseTimestamp(text)) << text;
    }
}

TEST(DateTest, NowIsTheWallClockUnlessATestFixesIt) {
    const auto wall = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = wall();
    const double now = core::Date::now().secondsSince1970;
    // The reading must lie between two direct readings of the system clock, which needs no
    // tolerance for a slow machine.
    EXPECT_GE(now, before);
    EXPECT_LE(now, wall());

    core::Date::setNowForTesting(core::Date{1383694200.0});
    EXPECT_EQ(core::Date::now(), core::Date{1383694200.0});
    EXPECT_EQ(core::Date::now().addingSeconds(60), core::Date{1383694260.0});
    // Takes the fixed instant away again. The next check can tell, because the fixed time in 2013
    // lies well before the reading taken at the start.
    core::Date::setNowForTesting(std::nullopt);
    EXPECT_GE(core::Date::now().secondsSince1970, before);
}

} // namespace

#include "core/Platform.h"

namespace {

TEST(PlatformTest, PreferredLanguagesComeFromTheLocaleVariablesInOrder) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LANGUAGE is a colon-separated list that wins over LANG, and LC_ALL also comes before LANG.
    // Codeset and modifier are dropped and the underscore becomes a hyphen, so "fr_FR.UTF-8:de"
    // gives "fr-FR" and "de"; "C" gives "en".
    const Case cases[] = {
        {"fr_FR.UTF-8:de", nullptr, "en_US.UTF-8", {"fr-FR", "de"}},
        {nullptr, "de_DE@euro", "en_US.UTF-8", {"de-DE"}},
        {nullptr, nullptr, "en_GB.UTF-8", {"en-GB"}},
        {nullptr, nullptr, "C", {"en"}},
        {"", nullptr, nullptr, {"en"}},
    };
    const auto save = [](const char* name) {
        const char* v = std::getenv(name);
        // Copied into a string, since later setenv calls may invalidate the pointer.
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& v) {
        v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
    };
    const auto oldLanguage = save("LANGUAGE");
    const auto oldLcAll = save("LC_ALL");
    const auto oldLang = save("LANG");
    for (const auto& c : cases) {
        // The null check comes first because a std::string must not be built from a null pointer;
        // no value makes restore unset the variable.
        restore("LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt);
        restore("LC_ALL", c.lcAll ? std::optional<std::string>(c.lcAll) : std::nullopt);
        restore("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        EXPECT_EQ(core::Platform::preferredLanguages(), c.expected);
    }
    restore("LANGUAGE", oldLanguage);
    restore("LC_ALL", oldLcAll);
    restore("LANG", oldLang);
}

TEST(PlatformTest, TheLaterSystemIsTheOneAboveFoundationVersion993) {
    EXPECT_TRUE(core::Platform::isIOS7OrLater());
    // The boundary is tested from both sides: 993.99 still counts as the earlier system and 994.0
    // as the later one.
    core::Platform::setFoundationVersionNumber(993.99);
    EXPECT_FALSE(core::Platform::isIOS7OrLater());
    core::Platform::setFoundationVersionNumber(994.0);
    EXPECT_TRUE(core::Platform::isIOS7OrLater());
    core::Platform::resetToDefaults();
    EXPECT_DOUBLE_EQ(core::Platform::screenScale(), 2.0);
}

} // namespace

/*
 * Checks that core::DateFormatter turns one fixed instant into the right text for a pattern or a
 * style, and that core::Platform finds the locale and zone to format with. The formatter tests
 * share a fixture that sets both through Platform's process-wide settings and resets them
 * afterwards. The last test drops those settings first and works through environment variables
 * instead, which the Environment helper puts back when it goes out of scope.
 */
#include "core/DateFormatter.h"
#include "core/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2013-11-05T23:30:00Z: evening of the 5th in New York, morning of the 6th in Tokyo.
const core::Date kEvening{1383694200.0};

class DateFormatterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::Platform::setLocaleIdentifier("en_US");
        core::Platform::setTimeZoneName("America/New_York");
    }
    // The settings outlive the test object, so without this a Tokyo zone or a French locale would
    // carry over into later tests.
    void TearDown() override { core::Platform::resetToDefaults(); }
};

TEST_F(DateFormatterTest, FormatsByPatternOrStyleInTheLocaleAndZone) {
    using S = core::DateFormatterStyle;
    struct Case {
        // Built while SetUp's en_US and New York still hold. The row's own locale and zone are set
        // later, so a formatter that fixed either one when built would give the wrong text.
        core::DateFormatter formatter;
        const char* locale;
        const char* zone;
        const char* text;
    };
    // The instant is 18:30 on the 5th in New York and 23:30 in London, but 00:30 on the 6th in
    // Paris and Berlin, which is why the expected day differs between rows.
    const Case cases[] = {
        {core::DateFormatter::withDateFormat("MMM d"), "en_US", "America/New_York", "Nov 5"},
        {core::DateFormatter::withDateFormat("MMM d"), "en_US", "Asia/Tokyo", "Nov 6"},
        {core::DateFormatter::withDateFormat("MMM d"), "fr_FR", "Europe/Paris", "nov. 6"},
        {core::DateFormatter::withDateFormat("MMM d"), "en_US", "UTC", "Nov 5"},
        {core::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm"), "en_US", "Europe/Paris",
         "2013-11-06 00:30"},
        {core::DateFormatter::withDateStyle(S::shortStyle), "en_US", "America/New_York", "11/5/13"},
        {core::DateFormatter::withDateStyle(S::shortStyle), "en_GB", "Europe/London", "05/11/2013"},
        {core::DateFormatter::withDateStyle(S::shortStyle), "de_DE", "Europe/Berlin", "06.11.13"},
        {core::DateFormatter::withDateStyle(S::longStyle), "en_US", "America/New_York", "November 5, 2013"},
    };
    for (const auto& c : cases) {
        core::Platform::setLocaleIdentifier(c.locale);
        core::Platform::setTimeZoneName(c.zone);
        EXPECT_EQ(c.formatter.stringFromDate(kEvening), c.text) << c.locale << " " << c.zone;
    }
}

TEST_F(DateFormatterTest, AKeptFormatterFollowsAChangeOfLocaleOrZone) {
    const auto formatter = core::DateFormatter::withDateFormat("MMM d");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "Nov 5");
    core::Platform::setTimeZoneName("Asia/Tokyo");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "Nov 6");
    core::Platform::setLocaleIdentifier("fr_FR");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "nov. 6");
    // Going back to the first settings must bring back the first text, which fails if the
    // formatter holds on to anything from Tokyo or fr_FR.
    core::Platform::setLocaleIdentifier("en_US");
    core::Platform::setTimeZoneName("America/New_York");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "Nov 5");
}

TEST_F(DateFormatterTest, AnUnknownZoneFallsBackToTheSystemsZone) {
    const auto formatter = core::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm");
    core::Platform::setTimeZoneName("");
    // The machine's own zone decides this text, so it is kept for comparison instead of being
    // written out as a literal.
    const std::string system = formatter.stringFromDate(kEvening);
    core::Platform::setTimeZoneName("Nowhere/Atlantis");
    EXPECT_EQ(formatter.stringFromDate(kEvening), system);
    EXPECT_FALSE(system.empty());
}

TEST_F(DateFormatterTest, APatternAndAStyleTakeEachOthersPlace) {
    core::DateFormatter formatter;
    EXPECT_EQ(formatter.stringFromDate(kEvening), ""); // nothing to format by
    // The later setter wins in both orders: a pattern set after a style gives "Nov 5", and a style
    // set after a pattern clears the pattern and gives "11/5/13".
    formatter.setDateStyle(core::DateFormatterStyle::shortStyle);
    formatter.setDateFormat("MMM d");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "Nov 5");
    formatter.setDateStyle(core::DateFormatterStyle::shortStyle);
    EXPECT_EQ(formatter.dateFormat(), "");
    EXPECT_EQ(formatter.stringFromDate(kEvening), "11/5/13");
}

TEST_F(DateFormatterTest, FormatsOnSeveralThreadsAtOnce) {
    const auto formatter = core::DateFormatter::withDateFormat("MMM d");
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element of a vector that is not resized meanwhile, so the one thing the threads
        // share in use is the formatter.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                texts[i] = formatter.stringFromDate(kEvening);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& text : texts) {
        EXPECT_EQ(text, "Nov 5");
    }
}

// Sets environment variables for one test and puts the old values back.
class Environment {
  public:
    void set(const char* name, const char* value) {
        // Only the value from before the first set is kept.
        const char* old = std::getenv(name);
        // emplace leaves an existing entry alone, so a second set of "TZ" does not overwrite the
        // saved value. The text is copied because setenv may invalidate the pointer that getenv
        // returned.
        saved_.emplace(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            // No value means the variable did not exist before, so it is removed rather than set
            // to an empty text.
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PlatformDateSettingsTest, LocaleAndZoneComeFromTheEnvironment) {
    // A setting overrides the environment, so one left in place would hide the variables under
    // test.
    core::Platform::resetToDefaults();
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* locale;
    };
    // LC_ALL comes before LC_TIME, and LC_TIME before LANG. The codeset and modifier are cut off,
    // so "de_DE@euro" gives "de_DE", while "C", "POSIX" or no variable at all gives "en_US_POSIX".
    const Case cases[] = {
        {nullptr, "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR"},
        {"de_DE@euro", "fr_FR.UTF-8", "en_US.UTF-8", "de_DE"},
        {"", "", "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, "C", "en_US_POSIX"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
        {"POSIX", nullptr, "fr_FR", "en_US_POSIX"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so the variables are back to their old values before the next
        // row sets its own.
        Environment env;
        env.set("LC_ALL", c.lcAll);
        env.set("LC_TIME", c.lcTime);
        env.set("LANG", c.lang);
        EXPECT_EQ(core::Platform::localeIdentifier(), c.locale) << c.locale;
    }
    {
        Environment env;
        // POSIX allows a leading colon in TZ; it must not become part of the zone name.
        env.set("TZ", ":Asia/Tokyo");
        EXPECT_EQ(core::Platform::timeZoneName(), "Asia/Tokyo");
        env.set("TZ", "Europe/Paris");
        EXPECT_EQ(core::Platform::timeZoneName(), "Europe/Paris");
        env.set("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(core::DateFormatter::withDateFormat("MMM d").stringFromDate(kEvening), "Nov 6");
        env.set("TZ", nullptr);
        EXPECT_EQ(core::Platform::timeZoneName(), "");
        core::Platform::setTimeZoneName("America/New_York"); // a setting overrides the environment
        env.set("TZ", "Asia/Tokyo");
        EXPECT_EQ(core::Platform::timeZoneName(), "America/New_York");
    }
    core::Platform::resetToDefaults();
}

} // namespace

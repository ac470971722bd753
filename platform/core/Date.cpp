/*
 * Gives the current instant, real or fixed by a test, and turns timestamps into seconds since
 * 1970. parseTimestamp moves a Cursor once from left to right, checks the date and time ranges
 * after the whole shape has matched, and gets the day count from daysFromCivil. One atomic double
 * holds the fixed date, with NaN for none.
 */
#include "core/Date.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace core {

namespace {

// Keeps a view of the text, which must outlive it. The position only moves forward, and a failed
// read of digits does not give back those it took, so the caller must stop at a failure.
class Cursor {
  public:
    explicit Cursor(std::string_view s) : s_(s) {}

    // Reads between min and max digits.
    std::optional<int> digits(int min, int max) {
        int value = 0;
        int count = 0;
        // Stops at max even if more digits follow: reading one or two digits from "123" gives 12
        // and leaves the 3, which then fails the next literal.
        while (count < max && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            value = value * 10 + (s_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count < min) {
            return std::nullopt;
        }
        return value;
    }
    bool literal(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<char> next() { return pos_ < s_.size() ? std::optional<char>(s_[pos_++]) : std::nullopt; }
    bool atEnd() const { return pos_ == s_.size(); }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; callers check it first.
int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the counted year.
    y -= m <= 2 ? 1 : 0;
    // The shift by 399 makes the division round down below zero. January of year 0 becomes year
    // -1, and (-1 - 399) / 400 gives era -1, where plain division would give 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0 and 1 January gives 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the zero from 1 March of year 0 to
    // 1970-01-01, which itself comes out as 0.
    return era * 146097 + doe - 719468;
}

// The date a test has fixed, NaN for none; atomic, so that now() reads it without a lock.
std::atomic<double> gFixedNow{std::nan("")};

} // namespace

Date Date::now() {
    const double fixed = gFixedNow.load(std::memory_order_acquire);
    // NaN is unequal even to itself, so a plain comparison could not detect it.
    if (!std::isnan(fixed)) {
        return Date{fixed};
    }
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(sinceEpoch).count()};
}

void Date::setNowForTesting(std::optional<Date> date) {
    gFixedNow.store(date ? date->secondsSince1970 : std::nan(""), std::memory_order_release);
}

std::optional<Date> parseTimestamp(std::string_view text) {
    Cursor c(text);
    const auto year = c.digits(4, 4);
    if (!year || !c.literal('-')) return std::nullopt;
    const auto month = c.digits(1, 2);
    if (!month || !c.literal('-')) return std::nullopt;
    const auto day = c.digits(1, 2);
    if (!day || !c.literal('T')) return std::nullopt;
    const auto hour = c.digits(2, 2);
    if (!hour || !c.literal(':')) return std::nullopt;
    const auto minute = c.digits(2, 2);
    if (!minute || !c.literal(':')) return std::nullopt;
    const auto second = c.digits(2, 2);
    if (!second) return std::nullopt;

    int offsetSeconds = 0;
    const auto sign = c.next();
    if (!sign) return std::nullopt;
    if (*sign == 'Z') {
        offsetSeconds = 0;
    } else if (*sign == '+' || *sign == '-') {
        const auto oh = c.digits(2, 2);
        if (!oh || !c.literal(':')) return std::nullopt;
        const auto om = c.digits(2, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" gives -19800.
        offsetSeconds = (*oh * 3600 + *om * 60) * (*sign == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (!c.atEnd()) return std::nullopt;

    // The month is tested before daysInMonth is called, which keeps the table index in range. A
    // leap second written as 60 is refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day);
    // The offset is subtracted to get from local time to UTC: 1970-01-01T02:00:00+02:00 gives 7200
    // - 7200 = 0. The day count is 64 bits wide, so the product does not overflow an int.
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return Date{static_cast<double>(seconds)};
}

} // namespace core

#pragma once

// Turns dates into text for people, with ICU: by a pattern of ICU's date symbols ("MMM d" gives
// "Nov 5" in en_US) or by a date and time style (the short date style gives "11/5/13" in en_US),
// in the platform's locale and time zone (core::Platform::localeIdentifier and timeZoneName) as
// they are at each call. A formatter is a small value; the ICU formatters behind it are made once
// per thread for each pattern, locale and zone, so a change of locale or zone shows at the next
// call. A formatter may be used on any thread, one thread at a time.

#include "core/Date.h"

#include <string>

namespace core {

enum class DateFormatterStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

class DateFormatter {
  public:
    // No pattern and both styles none: formats every date as the empty text.
    DateFormatter() = default;
    static DateFormatter withDateFormat(std::string pattern);
    static DateFormatter withDateStyle(DateFormatterStyle dateStyle,
                                       DateFormatterStyle timeStyle = DateFormatterStyle::none);

    // A pattern takes the place of the styles; setting a style drops the pattern.
    void setDateFormat(std::string pattern);
    const std::string& dateFormat() const { return pattern_; }
    void setDateStyle(DateFormatterStyle style);
    DateFormatterStyle dateStyle() const { return dateStyle_; }
    void setTimeStyle(DateFormatterStyle style);
    DateFormatterStyle timeStyle() const { return timeStyle_; }

    // The date as text; the empty text when ICU cannot format it (an unknown locale falls back
    // to ICU's root forms, an unknown zone to the system's zone).
    std::string stringFromDate(Date date) const;

  private:
    std::string pattern_;
    DateFormatterStyle dateStyle_ = DateFormatterStyle::none;
    DateFormatterStyle timeStyle_ = DateFormatterStyle::none;
};

} // namespace core

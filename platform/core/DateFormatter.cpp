/*
 * Writes an instant as text through ICU, in the locale and zone the platform reports at that call.
 * A non-empty pattern wins over the two styles. stringFromDate joins the settings, locale and zone
 * into a key and looks it up in a table of the current thread; makeFormatter runs only when the
 * key is not there.
 */
#include "core/DateFormatter.h"

#include "core/Platform.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace core {

namespace {

// The formatters this thread has made, by pattern or styles, locale and zone. A handful of
// combinations is ever used; the table is emptied should it grow past a few dozen.
constexpr std::size_t kMaxKeptFormatters = 32;
// Each thread has its own table, so looking up, adding and clearing need no lock. An entry may be
// null, which marks a formatter that could not be made.
thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> tFormatters;

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style) {
    switch (style) {
    case DateFormatterStyle::none:
        return icu::DateFormat::kNone;
    case DateFormatterStyle::shortStyle:
        return icu::DateFormat::kShort;
    case DateFormatterStyle::mediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatterStyle::longStyle:
        return icu::DateFormat::kLong;
    case DateFormatterStyle::fullStyle:
        return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumeration.
    return icu::DateFormat::kNone;
}

// The named zone, or the system's when the name is empty or unknown to ICU.
icu::TimeZone* makeTimeZone(const std::string& name) {
    if (!name.empty()) {
        icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name));
        // For an unknown name ICU answers with its "unknown" zone and not with null, so a null
        // test alone would let a mistyped name through. The caller owns whichever zone is
        // returned.
        if (zone != nullptr && *zone != icu::TimeZone::getUnknown()) {
            return zone;
        }
        delete zone;
    }
    return icu::TimeZone::detectHostTimeZone();
}

std::unique_ptr<icu::DateFormat> makeFormatter(const std::string& pattern, DateFormatterStyle dateStyle,
                                               DateFormatterStyle timeStyle, const std::string& localeName,
                                               const std::string& zoneName) {
    const icu::Locale locale(localeName.c_str());
    std::unique_ptr<icu::DateFormat> formatter;
    if (!pattern.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        formatter =
            std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, status);
        // A pattern ICU rejects gives null, which stringFromDate turns into an empty string.
        if (U_FAILURE(status)) {
            return nullptr;
        }
    } else {
        formatter.reset(
            icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    }
    if (formatter) {
        // The formatter takes ownership of the zone, so it must not be deleted here.
        formatter->adoptTimeZone(makeTimeZone(zoneName));
    }
    return formatter;
}

} // namespace

DateFormatter DateFormatter::withDateFormat(std::string pattern) {
    DateFormatter formatter;
    formatter.setDateFormat(std::move(pattern));
    return formatter;
}

DateFormatter DateFormatter::withDateStyle(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle) {
    DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter;
}

// The styles stay stored, so setting an empty pattern later brings them back into use.
void DateFormatter::setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }

void DateFormatter::setDateStyle(DateFormatterStyle style) {
    dateStyle_ = style;
    // Without this an earlier pattern would still win and the new style would have no effect.
    pattern_.clear();
}

void DateFormatter::setTimeStyle(DateFormatterStyle style) {
    timeStyle_ = style;
    pattern_.clear();
}

std::string DateFormatter::stringFromDate(Date date) const {
    // With no pattern and no style there is nothing to print, so ICU is not asked.
    if (pattern_.empty() && dateStyle_ == DateFormatterStyle::none &&
        timeStyle_ == DateFormatterStyle::none) {
        return {};
    }
    const std::string locale = Platform::localeIdentifier();
    const std::string zone = Platform::timeZoneName();
    // The prefixes keep a pattern from matching the key of a pair of styles.
    std::string key = pattern_.empty() ? "style:" + std::to_string(static_cast<int>(dateStyle_)) + "," +
                                             std::to_string(static_cast<int>(timeStyle_))
                                       : "pattern:" + pattern_;
    // The separator marks where one part ends and the next begins, so different settings do not
    // run together into one key.
    key += '\x1f' + locale + '\x1f' + zone;

    auto found = tFormatters.find(key);
    if (found == tFormatters.end()) {
        if (tFormatters.size() >= kMaxKeptFormatters) {
            // Clearing must come before the new entry is added, or found would point to a
            // destroyed one. With 32 kept, a new key empties the table and leaves 1.
            tFormatters.clear();
        }
        // A null result is stored too, so a bad pattern is not tried again while its entry lasts.
        found = tFormatters.emplace(key, makeFormatter(pattern_, dateStyle_, timeStyle_, locale, zone)).first;
    }
    if (!found->second) {
        return {};
    }
    icu::UnicodeString text;
    // ICU counts in milliseconds: 1.5 seconds becomes 1500.
    found->second->format(date.secondsSince1970 * 1000.0, text);
    std::string out;
    // Appends to the string it is given, so out has to start empty.
    text.toUTF8String(out);
    return out;
}

} // namespace core

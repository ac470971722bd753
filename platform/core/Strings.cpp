/*
 * Gives the program its Unicode text operations through ICU, and a few byte-wise ASCII ones
 * without it. Conversion, upper case and case-insensitive comparison pass through an
 * icu::UnicodeString, built and read out by the small helpers at the top. Grapheme search,
 * classification and UTF-8 repair read the caller's text in place. No state is kept between calls.
 */
#include "core/Strings.h"

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

#include <algorithm>
#include <limits>

namespace core {

namespace {

// ICU puts U+FFFD in place of ill-formed bytes here, which gives the functions built on this a
// defined result for malformed input.
icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString fromUTF16(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string utf16Of(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string utf8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The boundary before (forward false) or after the offset, by a character break iterator over
// the UTF-8 bytes themselves, so that its indexes are byte offsets.
std::size_t graphemeBoundary(std::string_view text, std::size_t offset, bool forward) {
    offset = std::min(offset, text.size());
    if (forward ? offset >= text.size() : offset == 0) {
        return offset;
    }
    // Texts beyond ICU's 32-bit indexes step by one byte (nothing shows such a text).
    const std::size_t step = forward ? offset + 1 : offset - 1;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return step;
    }
    // ICU calls do nothing once status holds a failure, so one check after both opens is enough.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
    }
    std::size_t answer = step;
    if (U_SUCCESS(status)) {
        const auto at = static_cast<int32_t>(offset);
        // Both searches exclude the offset itself. In "e", U+0301, "x" (1, 2 and 1 bytes),
        // following 0 or 1 gives 3, preceding 4 gives 3 and preceding 3 gives 0.
        const int32_t found = forward ? ubrk_following(breaks, at) : ubrk_preceding(breaks, at);
        if (found != UBRK_DONE) {
            answer = static_cast<std::size_t>(found);
        }
    }
    // Both closers accept null, so a failed open needs no branch of its own.
    ubrk_close(breaks);
    utext_close(utext);
    return answer;
}

} // namespace

std::size_t previousGraphemeBoundary(std::string_view text, std::size_t offset) {
    return graphemeBoundary(text, offset, false);
}

std::size_t nextGraphemeBoundary(std::string_view text, std::size_t offset) {
    return graphemeBoundary(text, offset, true);
}

// The root locale keeps language rules out: "i" becomes "I" even where Turkish would want a dotted
// capital.
std::string uppercase(std::string_view text) {
    return utf8Of(fromUTF8(text).toUpper(icu::Locale::getRoot()));
}

std::u16string uppercase(std::u16string_view text) {
    return utf16Of(fromUTF16(text).toUpper(icu::Locale::getRoot()));
}

bool isAlphanumeric(char32_t codePoint) {
    // Checked before the cast to the signed UChar32, where a large value would turn negative.
    if (codePoint > 0x10ffff) {
        return false;
    }
    constexpr std::uint32_t kLettersMarksNumbers = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    // The macro gives a single bit for the category: "5" (Nd) falls within the mask, "_" (Pc) does
    // not.
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & kLettersMarksNumbers) != 0;
}

bool isAlphanumeric(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        // Moves i by two over a surrogate pair, so a letter beyond U+FFFF is tested as one code
        // point.
        U16_NEXT(text.data(), i, text.size(), c);
        // A lone surrogate comes back as itself, whose category (Cs) is none of the three.
        if (!isAlphanumeric(static_cast<char32_t>(c))) {
            return false;
        }
    }
    return true;
}

std::u16string toUTF16(std::string_view text) { return utf16Of(fromUTF8(text)); }

std::string toUTF8(std::u16string_view text) { return utf8Of(fromUTF16(text)); }

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    return fromUTF8(a).caseCompare(fromUTF8(b), U_FOLD_CASE_DEFAULT);
}

// "Straße" and "STRASSE" fold alike and compare as 0, so bytes decide: "T" (0x54) is below "t"
// (0x74) and "STRASSE" comes first.
bool lessCaseInsensitive(std::string_view a, std::string_view b) {
    const int order = compareCaseInsensitive(a, b);
    return order != 0 ? order < 0 : a < b;
}

std::string validUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Leaves c negative for an ill-formed sequence and moves i on by at least one byte, so the
        // loop ends. The bytes 61 80 62 become 61 EF BF BD 62: the result can outgrow the reserved
        // size.
        U8_NEXT(bytes, i, length, c);
        if (c <= 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for the ill-formed sequence (or the NUL)
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside this range, so they pass through
        // intact.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    // ASCII folding keeps the length, so texts of different sizes cannot match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The result points into the caller's text and is valid only as long as that is. For a tab, a
// space, "ab" and a space, first is 2 and last is 3, giving the two bytes "ab". Line breaks are
// kept.
std::string_view trimWhitespace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace core

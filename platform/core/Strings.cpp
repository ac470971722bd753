#include "core/Strings.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace core {

namespace {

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

} // namespace

std::string uppercase(std::string_view text) {
    return utf8Of(fromUTF8(text).toUpper(icu::Locale::getRoot()));
}

std::u16string uppercase(std::u16string_view text) {
    return utf16Of(fromUTF16(text).toUpper(icu::Locale::getRoot()));
}

bool isAlphanumeric(char32_t codePoint) {
    if (codePoint > 0x10ffff) {
        return false;
    }
    constexpr std::uint32_t kLettersMarksNumbers = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & kLettersMarksNumbers) != 0;
}

bool isAlphanumeric(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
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

bool lessCaseInsensitive(std::string_view a, std::string_view b) {
    const int order = compareCaseInsensitive(a, b);
    return order != 0 ? order < 0 : a < b;
}

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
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

std::string_view trimWhitespace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace core

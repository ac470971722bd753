/*
 * Converts text in two stages, from the charset to UTF-16 and from there to UTF-8. Each stage runs
 * twice: once without a buffer to learn the length, once to fill one of that size.
 */
#include "net/TextDecoding.h"

#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <vector>

namespace net {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

} // namespace

std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset) {
    // ICU counts in int32_t. The quarter leaves room for growth: the windows-1252 byte 0x80
    // becomes three bytes of UTF-8.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(charset);
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    // By default ICU puts a substitute character in place of malformed input; this callback makes
    // it an error.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const auto length = static_cast<int32_t>(bytes.size());
    const int32_t unitCount = ucnv_toUChars(converter.get(), nullptr, 0, bytes.data(), length, &status);
    // Overflow is the expected outcome of measuring with no buffer; other failures mean bad input.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::vector<UChar> units(static_cast<std::size_t>(unitCount) + 1);
    // ICU functions return at once when handed a failed status, so it is reset before each further
    // call.
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(), length,
                  &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &utf8Length, units.data(), unitCount, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    // The byte 0xE9 in ISO-8859-1 is one UTF-16 unit and two bytes here.
    std::string out(static_cast<std::size_t>(utf8Length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), utf8Length, &utf8Length, units.data(), unitCount, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return out;
}

} // namespace net

/*
 * Parses the header fields anew at each call and stores nothing, so the answers follow the current
 * headers. Where a name occurs twice, the first field counts. Missing or unusable values come back
 * as nullopt or -1, not as errors.
 */
#include "net/HTTPResponse.h"

#include "core/Strings.h"

#include <charconv>

namespace net {

std::optional<std::string> HTTPResponse::mimeType() const {
    const auto field = headers.value("Content-Type");
    if (!field) {
        return std::nullopt;
    }
    // Without a semicolon find gives npos and substr takes the whole field. " Text/HTML ;
    // charset=utf-8" ends up as "text/html".
    const auto type = core::trimWhitespace(std::string_view(*field).substr(0, field->find(';')));
    if (type.empty()) {
        return std::nullopt;
    }
    return core::asciiLowercase(type);
}

std::optional<std::string> HTTPResponse::textEncodingName() const {
    const auto field = headers.value("Content-Type");
    if (!field) {
        return std::nullopt;
    }
    std::string_view rest(*field);
    // Each round cuts through the next semicolon, so the media type goes first. For text/html;
    // a=b; charset="utf-8" the first round skips a=b and the second returns utf-8 without its
    // quotes.
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest = rest.substr(semicolon + 1);
        const auto parameter = core::trimWhitespace(rest.substr(0, rest.find(';')));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            !core::equalsIgnoringASCIICase(core::trimWhitespace(parameter.substr(0, equals)), "charset")) {
            continue;
        }
        auto value = core::trimWhitespace(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.empty()) {
            return std::nullopt;
        }
        return std::string(value);
    }
    return std::nullopt;
}

std::int64_t HTTPResponse::expectedContentLength() const {
    const auto field = headers.value("Content-Length");
    if (!field) {
        return -1;
    }
    const auto text = core::trimWhitespace(*field);
    std::int64_t length = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), length);
    // from_chars stops at the first character that is no digit, so the pointer test rejects
    // "12abc"; a number too large for 64 bits or an empty text sets ec, and "-5" parses but is
    // refused as negative.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || length < 0) {
        return -1;
    }
    return length;
}

} // namespace net

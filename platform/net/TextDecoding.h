#pragma once

// Decoding of response bodies into UTF-8 text with ICU's converters. Pure functions, callable from
// any thread.

#include <optional>
#include <string>
#include <string_view>

namespace net {

// bytes decoded from the named charset (an IANA name or alias: "utf-8", "ISO-8859-1",
// "windows-1252", "UTF-16"...) into UTF-8. Nothing when the charset is unknown or the bytes are
// not valid text in it (malformed or truncated sequences are never replaced).
std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset);

} // namespace net

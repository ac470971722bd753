#pragma once

// Text helpers with Unicode rules (ICU) where they matter: case-insensitive ordering of UTF-8
// text, and ASCII-only case handling for protocol tokens (header names, MIME types). Pure
// functions, callable from any thread.

#include <string>
#include <string_view>

namespace core {

// Orders two UTF-8 texts by Unicode default case folding: negative when a comes first, zero when
// they are equal ignoring case, positive otherwise. Malformed UTF-8 compares by its replacement
// characters, so every input has a stable place.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// Case-insensitive ordering that never answers "equal" for different texts: ties of
// compareCaseInsensitive are broken by the plain byte order. Usable as a sort predicate.
bool lessCaseInsensitive(std::string_view a, std::string_view b);

// ASCII letters lowercased, every other byte kept.
std::string asciiLowercase(std::string_view text);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// The text with every ill-formed UTF-8 sequence and every NUL replaced by U+FFFD, so that it
// can go wherever valid UTF-8 is required (the session bus refuses anything else).
std::string validUTF8(std::string_view text);

// Text without leading and trailing spaces and tabs.
std::string_view trimWhitespace(std::string_view text);

} // namespace core

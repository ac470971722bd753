#pragma once

// Text helpers with Unicode rules (ICU) where they matter: case-insensitive ordering of UTF-8
// text, grapheme cluster boundaries, and ASCII-only case handling for protocol tokens (header names, MIME
// types). Pure functions, callable from any thread.

#include <cstddef>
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

// Grapheme clusters (what a reader takes for one character: "e" with a combining accent, a flag,
// an emoji with its modifiers) by ICU's rules, in UTF-8 text. The byte offset of the boundary
// before or after the offset (the offset need not lie on a boundary): 0 and text.size() at the
// ends.
std::size_t previousGraphemeBoundary(std::string_view text, std::size_t offset);
std::size_t nextGraphemeBoundary(std::string_view text, std::size_t offset);

// Text without leading and trailing spaces and tabs.
std::string_view trimWhitespace(std::string_view text);

} // namespace core

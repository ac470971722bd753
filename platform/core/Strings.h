#pragma once

// Text helpers with Unicode rules (ICU) where they matter: case-insensitive ordering of UTF-8
// text, grapheme cluster boundaries, upper case, letter and digit classes, conversion between UTF-8
// and UTF-16, and ASCII-only case handling for protocol tokens (header names, MIME types). Pure
// functions, callable from any thread.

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

// The upper-case form by Unicode's full case mapping, the same in every locale: it may be longer
// than the text ("\u00df" gives "SS", "\ufb01" gives "FI"). Malformed UTF-8 and lone surrogates map
// to themselves in the UTF-16 form and to U+FFFD in the UTF-8 form.
std::string uppercase(std::string_view text);
std::u16string uppercase(std::u16string_view text);

// Whether a code point is a letter, a mark or a number (general categories L, M and N, so digits
// and letters of every script). Surrogate halves and anything outside Unicode are not.
bool isAlphanumeric(char32_t codePoint);
// Whether every code point of the text is one (true for the empty text); a lone surrogate half
// counts as a code point that is not.
bool isAlphanumeric(std::u16string_view text);

// UTF-8 to UTF-16 and back; malformed UTF-8 and lone surrogates become U+FFFD.
std::u16string toUTF16(std::string_view text);
std::string toUTF8(std::u16string_view text);

// ASCII letters lowercased, every other byte kept.
std::string asciiLowercase(std::string_view text);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// The text with every ill-formed UTF-8 sequence and every NUL replaced by U+FFFD, so that it
// can go wherever valid UTF-8 is required (the session bus refuses anything else).
std::string validUTF8(std::string_view text);

// Grapheme clusters (what a reader takes for one character: "e" with a combining accent, a flag,
// an emoji with its modifiers) by ICU's rules, in UTF-8 text. The byte offset of the boundary
// before or after the offset (the offset need not lie on a boundary): 0 and text.size() at the
// ends.
std::size_t previousGraphemeBoundary(std::string_view text, std::size_t offset);
std::size_t nextGraphemeBoundary(std::string_view text, std::size_t offset);

// Text without leading and trailing spaces and tabs.
std::string_view trimWhitespace(std::string_view text);

} // namespace core

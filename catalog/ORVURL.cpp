/*
 * Validates, builds and takes apart URLs held as a single string. parse() accepts or rejects text
 * and stores it unchanged, while the two factories assemble the text and escape only the path. No
 * parsed parts are stored: the accessors scan the string again on each call, and host() and port()
 * both work on the result of authority().
 */
#include "catalog/ORVURL.h"

#include <cctype>

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}
bool isURLCharacter(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '/' || c == '?' || c == '#' || c == '[' ||
           c == ']' || c == '@';
}
// pchar of RFC 3986 plus "/", without "%" (escapes are handled by the caller).
bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }

// The bound makes sure both hex digits exist before they are read: in "a%2" the test at index 1
// fails, as 3 < 3 is false.
bool isEscapeAt(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && s[i] == '%' && isHex(s[i + 1]) && isHex(s[i + 2]);
}

// The byte is unsigned so that values above 0x7F still shift to an index from 0 to 15; a space
// (0x20) gives %20.
void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::string encodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size() + 1);
    if (path.empty() || path.front() != '/') {
        out += '/';
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // A valid escape keeps its "%", and its two digits then pass as path characters, so
        // nothing is escaped twice. A stray "%" becomes %25: "/a%20b%" gives "/a%20b%25".
        if (isPathCharacter(c) || isEscapeAt(path, i)) {
            out += c;
        } else {
            appendEscaped(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

// Length of the scheme (before its ":"), or 0 when the reference has none.
std::size_t schemeLength(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(s[0])) {
        return 0;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return colon;
}

} // namespace

std::optional<ORVURL> ORVURL::parse(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // "#" passes the character test, so repeats are counted apart: a fragment cannot contain
    // another "#".
    int hashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (!isEscapeAt(text, i)) {
                return std::nullopt;
            }
        } else if (!isURLCharacter(c)) {
            return std::nullopt;
        }
        hashes += c == '#' ? 1 : 0;
    }
    if (hashes > 1) {
        return std::nullopt;
    }
    // A ":" before the first "/", "?" or "#" must end a valid scheme.
    const auto firstColon = text.find(':');
    // npos is the largest value, so a colon with no delimiter after it also counts as first:
    // "1a:b" is rejected, while "/a:b" passes.
    const auto firstDelimiter = text.find_first_of("/?#");
    if (firstColon != std::string_view::npos && firstColon < firstDelimiter && schemeLength(text) == 0) {
        return std::nullopt;
    }
    return ORVURL(std::string(text));
}

ORVURL ORVURL::withSchemeHostPath(std::string_view scheme, std::string_view host, std::string_view path) {
    std::string text(scheme);
    text += "://";
    text += host;
    text += encodePath(path);
    return ORVURL(std::move(text));
}

ORVURL ORVURL::fileURLWithPath(const std::filesystem::path& path) {
    return ORVURL("file://" + encodePath(path.string()));
}

std::string ORVURL::scheme() const { return text_.substr(0, schemeLength(text_)); }

std::string ORVURL::authority() const {
    const auto schemeLen = schemeLength(text_);
    const std::size_t start = schemeLen == 0 ? 0 : schemeLen + 1;
    // start never exceeds the length, so compare() cannot throw, even for "mailto:", where it
    // equals the length.
    if (text_.compare(start, 2, "//") != 0) {
        return {};
    }
    const auto end = text_.find_first_of("/?#", start + 2);
    return text_.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

std::string ORVURL::host() const {
    std::string authority = this->authority();
    // User information ends at the last "@", and goes first so that its colon is not taken for the
    // port's: "u:p@h" leaves "h".
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon before the closing bracket belongs to an IPv6 address: "[::1]" stays whole, and
    // "[::1]:80" loses only ":80".
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        authority.resize(colon);
    }
    return authority;
}

std::optional<int> ORVURL::port() const {
    std::string authority = this->authority();
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // The user information is still present here, so a last colon with an "@" after it separates a
    // user from a password: "u:p@h" has no port.
    if (colon == std::string::npos || (close != std::string::npos && colon < close) ||
        authority.find('@', colon) != std::string::npos) {
        return std::nullopt;
    }
    const std::string digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below well within int.
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    return port;
}

std::string ORVURL::path() const {
    const auto schemeLen = schemeLength(text_);
    std::size_t start = schemeLen == 0 ? 0 : schemeLen + 1;
    if (text_.compare(start, 2, "//") == 0) {
        start = text_.find_first_of("/?#", start + 2);
        if (start == std::string::npos) {
            return {};
        }
    }
    const auto end = text_.find_first_of("?#", start);
    return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ORVURL::query() const {
    const auto hash = text_.find('#');
    const auto question = text_.find('?');
    // A "?" behind the "#" belongs to the fragment: "a#b?c" has no query. Without a "#", hash is
    // npos and the comparison cannot reject the query.
    if (question == std::string::npos || question > hash) {
        return {};
    }
    return text_.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
}

bool ORVURL::isFileURL() const {
    std::string s = scheme();
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s == "file";
}

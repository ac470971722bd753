/*
 * Parses, resolves and builds URLs that are held as one text plus the begin and end offsets of
 * each component. Parsing splits the text and checks every component's characters. Its result,
 * like that of resolving a reference or replacing a path or query, goes through compose, which
 * writes a new text and records the offsets. File URLs skip that path: their bytes are escaped
 * straight into a text whose length was counted beforehand. Components that are absent and
 * components that are present but empty are kept apart throughout, so "a" and "a?" remain
 * different URLs.
 */
#include "net/URL.h"

#include "core/Strings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <stdexcept>

namespace net {

namespace {

constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

constexpr bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool isSubDelim(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Every character is a pchar, one of extra, or the start of a valid percent escape.
bool onlyAllowed(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes, "%4" and "%zz" do not.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' ||
            extra.find(c) != std::string_view::npos) {
            continue;
        }
        // Spaces, control characters and bytes above 0x7F end up here, so they must be escaped
        // before parsing.
        return false;
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) {
        return false;
    }
    for (char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Views into the authority that was split; they are valid only as long as its text. The host keeps
// the brackets of an IPv6 literal, and hasPort tells "h:" from "h".
struct AuthorityParts {
    std::string_view userinfo;
    std::string_view host;
    std::string_view port;
    bool hasPort = false;
};

std::optional<AuthorityParts> splitAuthority(std::string_view authority) {
    AuthorityParts parts;
    std::string_view rest = authority;
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        parts.userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    // Brackets are handled before the search for a colon, since the colons of "[::1]:80" inside
    // them belong to the host.
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        parts.host = rest.substr(0, close + 1);
        rest = rest.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                return std::nullopt;
            }
            parts.hasPort = true;
            parts.port = rest.substr(1);
        }
    } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        parts.host = rest.substr(0, colon);
        parts.hasPort = true;
        parts.port = rest.substr(colon + 1);
    } else {
        parts.host = rest;
    }
    return parts;
}

bool validAuthority(std::string_view authority) {
    const auto parts = splitAuthority(authority);
    if (!parts) {
        return false;
    }
    if (!onlyAllowed(parts->userinfo, "")) {
        return false;
    }
    if (!parts->host.empty() && parts->host[0] == '[') {
        // Drops the two brackets. splitAuthority found both, so the host has at least two
        // characters.
        const auto inner = parts->host.substr(1, parts->host.size() - 2);
        for (char c : inner) {
            if (!isHex(c) && c != ':' && c != '.' && !isUnreserved(c) && !isSubDelim(c)) {
                return false;
            }
        }
    } else {
        for (char c : parts->host) {
            if (c == ':' || c == '@') {
                return false;
            }
        }
        if (!onlyAllowed(parts->host, "")) {
            return false;
        }
    }
    // Five digits at most keep the sum in port() far from overflowing an int.
    if (parts->port.size() > 5) {
        return false;
    }
    for (char c : parts->port) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    // Moves the path from in to out one segment at a time. For "/a/b/../c", out grows to "/a/b",
    // the ".." cuts it back to "/a", and "/c" is added to give "/a/c". Each pass shortens in or
    // turns it into "/", so the loop ends.
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            // Removes "/." and leaves the second slash to begin the next segment.
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            // Drops the last segment together with its slash. At the root out is already empty and
            // stays so, which means "/../a" becomes "/a" and cannot climb higher.
            const auto cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search skips a leading slash, so the slash moves along with the segment after
            // it.
            const auto next = in.find('/', in[0] == '/' ? 1 : 0);
            const auto segment = next == std::string::npos ? in.size() : next;
            out.append(in, 0, segment);
            in.erase(0, segment);
        }
    }
    return out;
}

// The bytes a file URL's path keeps as they are (pchar or "/"); every other byte is escaped.
constexpr auto kKeptInFilePath = [] {
    std::array<bool, 256> kept{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        // '%' is not kept, so a file named "a%20b" is written "a%2520b" and decodes to its real
        // name. '?' and '#' are escaped too, as they would end the path.
        kept[static_cast<std::size_t>(c)] =
            isUnreserved(ch) || isSubDelim(ch) || ch == '/' || ch == ':' || ch == '@';
    }
    return kept;
}();

// A place in a URL's text, which is never longer than 4 GiB.
std::uint32_t place(std::size_t offset) {
    // Offsets are stored in 32 bits, so a longer text must fail here before an offset is cut
    // short.
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("URL text too long");
    }
    return static_cast<std::uint32_t>(offset);
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    // Setting bit 0x20 turns an upper-case letter into lower case: 'F' becomes 'f', giving 15. The
    // character must already have passed isHex.
    return (c | 0x20) - 'a' + 10;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt; // longer than a URL's text may be
    }
    // The component split of RFC 3986, appendix B.
    Component scheme;
    Component authority;
    Component query;
    Component fragment;
    std::string_view rest = text;
    const auto schemeEnd = rest.find_first_of(":/?#");
    // A colon ends a scheme only when it comes before any '/', '?' or '#', so "a/b:c" has none.
    // With a colon in first place the scheme is missing as well, and the check on relative
    // references below rejects the text.
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':' && schemeEnd > 0) {
        scheme = rest.substr(0, schemeEnd);
        if (!validScheme(*scheme)) {
            return std::nullopt;
        }
        rest = rest.substr(schemeEnd + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        const auto end = rest.find_first_of("/?#", 2);
        authority = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        if (!validAuthority(*authority)) {
            return std::nullopt;
        }
        // What is left is empty or begins with '/', '?' or '#', so a path after an authority is
        // either empty or starts with a slash.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    const auto pathEnd = rest.find_first_of("?#");
    const auto path = rest.substr(0, pathEnd);
    if (!onlyAllowed(path, "/")) {
        return std::nullopt;
    }
    // A relative reference may not hold a colon in its first segment (it would read as a scheme).
    if (!scheme && !authority && path.substr(0, path.find('/')).find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    rest = pathEnd == std::string_view::npos ? std::string_view() : rest.substr(pathEnd);
    if (!rest.empty() && rest[0] == '?') {
        // Only '#' ends the query; further question marks belong to it.
        const auto end = rest.find('#');
        query = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        if (!onlyAllowed(*query, "/?")) {
            return std::nullopt;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!rest.empty() && rest[0] == '#') {
        fragment = rest.substr(1);
        // A second '#' is not in the allowed set, so it makes the whole text invalid.
        if (!onlyAllowed(*fragment, "/?")) {
            return std::nullopt;
        }
    }
    return compose(scheme, authority, path, query, fragment);
}

std::optional<URL> URL::parse(std::string_view reference, const URL& base) {
    auto ref = parse(reference);
    if (!ref) {
        return std::nullopt;
    }
    // The reference is parsed by itself first, so one that is malformed fails whatever the base
    // is.
    return ref->resolvedAgainst(base);
}

URL URL::resolvedAgainst(const URL& base) const {
    // RFC 3986, section 5.2.2 (strict: a reference with a scheme is taken as it stands).
    Component authority;
    std::string path;
    Component query;
    if (hasAuthority() || scheme_.present) {
        authority = component(authority_);
        path = removeDotSegments(this->path());
        query = component(query_);
    } else {
        if (this->path().empty()) {
            path = base.path();
            // With an empty path the base's path is kept as it is. "#z" also keeps the base's
            // query, while "?y" replaces it.
            query = hasQuery() ? component(query_) : base.component(base.query_);
        } else {
            if (this->path()[0] == '/') {
                path = removeDotSegments(this->path());
            } else {
                // Merge (section 5.2.3).
                std::string merged;
                if (base.hasAuthority() && base.path().empty()) {
                    merged = "/";
                } else {
                    const auto slash = base.path().rfind('/');
                    if (slash != std::string_view::npos) {
                        // Keeps the base's path up to its last slash. For "/a/b" and the reference
                        // "../c" the merged path is "/a/../c", which comes down to "/c".
                        merged = base.path().substr(0, slash + 1);
                    }
                }
                merged += this->path();
                path = removeDotSegments(merged);
            }
            query = component(query_);
        }
        authority = base.component(base.authority_);
    }
    const Component scheme = scheme_.present ? component(scheme_) : base.component(base.scheme_);
    // The fragment comes from the reference alone; the base's is dropped even when the reference
    // has none.
    return compose(scheme, authority, path, query, component(fragment_));
}

URL URL::compose(Component scheme, Component authority, std::string_view path, Component query,
                 Component fragment) {
    // RFC 3986, section 5.3. The components may lie in another URL's text: the new text is put
    // together before anything else changes.
    URL url;
    // Counts the separators as well (one character for ':', '?' and '#', two for "//"), so the
    // text is allocated once.
    url.text_.reserve((scheme ? scheme->size() + 1 : 0) + (authority ? authority->size() + 2 : 0) +
                      path.size() + (query ? query->size() + 1 : 0) + (fragment ? fragment->size() + 1 : 0));
    const auto append = [&](std::string_view text) {
        Part p{place(url.text_.size()), place(url.text_.size() + text.size()), true};
        url.text_ += text;
        return p;
    };
    if (scheme) {
        url.scheme_ = append(*scheme);
        url.text_ += ':';
    }
    if (authority) {
        url.text_ += "//";
        url.authority_ = append(*authority);
    }
    // The path is recorded even when empty, unlike the other components, which are skipped when
    // absent.
    url.path_ = append(path);
    if (query) {
        url.text_ += '?';
        url.query_ = append(*query);
    }
    if (fragment) {
        url.text_ += '#';
        url.fragment_ = append(*fragment);
    }
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        return fileURLOfBytes(path.native());
    }
    std::error_code ignored;
    return fileURLOfBytes(std::filesystem::absolute(path, ignored).native());
}

namespace {

constexpr std::string_view kFileURLPrefix = "file://";

std::size_t filePathEscapes(std::string_view path) {
    std::size_t escapes = 0;
    for (const char c : path) {
        // The cast matters where char is signed, as a byte above 0x7F would otherwise be a
        // negative index.
        escapes += kKeptInFilePath[static_cast<unsigned char>(c)] ? 0 : 1;
    }
    return escapes;
}

// Copies path to out with its escapes put in (escapes of them); answers the end.
char* copyEscapedFilePath(std::string_view path, std::size_t escapes, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The caller has already counted the escapes, so a path without any is copied in one go. out
    // must have room for the path plus two characters for each escape.
    if (escapes == 0) {
        return std::copy(path.begin(), path.end(), out);
    }
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (kKeptInFilePath[c]) {
            *out++ = ch;
        } else {
            *out++ = '%';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0xF];
        }
    }
    return out;
}

} // namespace

URL URL::fileURLOfBytes(std::string_view path) {
    const std::size_t escapes = filePathEscapes(path);
    URL url;
    url.text_.resize(kFileURLPrefix.size() + path.size() + 2 * escapes);
    copyEscapedFilePath(path, escapes,
                        std::copy(kFileURLPrefix.begin(), kFileURLPrefix.end(), url.text_.data()));
    url.scheme_ = Part{0, 4, true};
    // An empty authority that is present, between the "//" and the path. The offsets are set by
    // hand, as the text is never parsed.
    url.authority_ = Part{place(kFileURLPrefix.size()), place(kFileURLPrefix.size()), true};
    url.path_ = Part{place(kFileURLPrefix.size()), place(url.text_.size()), true};
    return url;
}

URL URL::appendingFilePath(std::string_view relativePath) const {
    // An absolute path replaces this URL altogether, including its scheme and authority.
    if (!relativePath.empty() && relativePath[0] == '/') {
        return fileURLOfBytes(relativePath);
    }
    const auto folder = path();
    const bool separator = folder.empty() || folder.back() != '/';
    const std::size_t escapes = filePathEscapes(relativePath);
    URL url;
    url.text_.resize(path_.end + (separator ? 1 : 0) + relativePath.size() + 2 * escapes);
    char* out = std::copy(text_.data(), text_.data() + path_.end, url.text_.data());
    if (separator) {
        *out++ = '/';
    }
    copyEscapedFilePath(relativePath, escapes, out);
    // The text up to the end of the old path is copied unchanged, so these offsets still hold;
    // only the path's end moves. Dot segments in the added path are not resolved.
    url.scheme_ = scheme_;
    url.authority_ = authority_;
    url.path_ = Part{path_.begin, place(url.text_.size()), true};
    return url;
}

bool URL::isFileURL() const { return scheme_.present && core::equalsIgnoringASCIICase(scheme(), "file"); }

std::string_view URL::host() const {
    if (!hasAuthority()) {
        return {};
    }
    const auto parts = splitAuthority(authority());
    // Userinfo and port are left out. An empty answer can mean either no authority or an authority
    // with an empty host.
    return parts ? parts->host : std::string_view();
}

std::optional<int> URL::port() const {
    if (!hasAuthority()) {
        return std::nullopt;
    }
    const auto parts = splitAuthority(authority());
    // "h" and "h:" both answer nothing; no default port is derived from the scheme.
    if (!parts || !parts->hasPort || parts->port.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : parts->port) {
        // The authority was checked for digits and length when it was parsed, so the value is at
        // most 99999.
        value = value * 10 + (c - '0');
    }
    return value;
}

// Decodes the path whatever the scheme is; callers that need a file URL ask isFileURL first.
std::filesystem::path URL::filePath() const { return std::filesystem::path(percentDecode(path())); }

std::optional<URL> URL::withPath(std::string_view path) const {
    if (!onlyAllowed(path, "/") || (hasAuthority() && !path.empty() && path[0] != '/')) {
        return std::nullopt;
    }
    return compose(component(scheme_), component(authority_), path, component(query_), component(fragment_));
}

std::optional<URL> URL::withQuery(std::string_view query) const {
    // The query is given without its '?'. A '#' is refused because it would begin a fragment, and
    // an empty query still leaves a '?' in the text.
    if (!onlyAllowed(query, "/?")) {
        return std::nullopt;
    }
    return compose(component(scheme_), component(authority_), path(), query, component(fragment_));
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands. Decoded output is not read
        // again, so "%2541" becomes "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace net

#include "net/URL.h"

#include "core/Strings.h"

#include <cctype>

namespace net {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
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
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            const auto cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            const auto next = in.find('/', in[0] == '/' ? 1 : 0);
            const auto segment = next == std::string::npos ? in.size() : next;
            out.append(in, 0, segment);
            in.erase(0, segment);
        }
    }
    return out;
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    // The component split of RFC 3986, appendix B.
    URL url;
    std::string_view rest = text;
    const auto schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':' && schemeEnd > 0) {
        const auto scheme = rest.substr(0, schemeEnd);
        if (!validScheme(scheme)) {
            return std::nullopt;
        }
        url.scheme_ = std::string(scheme);
        rest = rest.substr(schemeEnd + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        const auto end = rest.find_first_of("/?#", 2);
        const auto authority =
            rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        if (!validAuthority(authority)) {
            return std::nullopt;
        }
        url.authority_ = std::string(authority);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    const auto pathEnd = rest.find_first_of("?#");
    const auto path = rest.substr(0, pathEnd);
    if (!onlyAllowed(path, "/")) {
        return std::nullopt;
    }
    // A relative reference may not hold a colon in its first segment (it would read as a scheme).
    if (!url.scheme_ && !url.authority_ &&
        path.substr(0, path.find('/')).find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    url.path_ = std::string(path);
    rest = pathEnd == std::string_view::npos ? std::string_view() : rest.substr(pathEnd);
    if (!rest.empty() && rest[0] == '?') {
        const auto end = rest.find('#');
        const auto query = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        if (!onlyAllowed(query, "/?")) {
            return std::nullopt;
        }
        url.query_ = std::string(query);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!rest.empty() && rest[0] == '#') {
        const auto fragment = rest.substr(1);
        if (!onlyAllowed(fragment, "/?")) {
            return std::nullopt;
        }
        url.fragment_ = std::string(fragment);
    }
    url.recompose();
    return url;
}

std::optional<URL> URL::parse(std::string_view reference, const URL& base) {
    auto ref = parse(reference);
    if (!ref) {
        return std::nullopt;
    }
    return ref->resolvedAgainst(base);
}

URL URL::resolvedAgainst(const URL& base) const {
    // RFC 3986, section 5.2.2 (strict: a reference with a scheme is taken as it stands).
    URL target;
    if (scheme_) {
        target.scheme_ = scheme_;
        target.authority_ = authority_;
        target.path_ = removeDotSegments(path_);
        target.query_ = query_;
    } else {
        if (authority_) {
            target.authority_ = authority_;
            target.path_ = removeDotSegments(path_);
            target.query_ = query_;
        } else {
            if (path_.empty()) {
                target.path_ = base.path_;
                target.query_ = query_ ? query_ : base.query_;
            } else {
                if (path_[0] == '/') {
                    target.path_ = removeDotSegments(path_);
                } else {
                    // Merge (section 5.2.3).
                    std::string merged;
                    if (base.authority_ && base.path_.empty()) {
                        merged = "/" + path_;
                    } else {
                        const auto slash = base.path_.rfind('/');
                        merged =
                            (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) +
                            path_;
                    }
                    target.path_ = removeDotSegments(merged);
                }
                target.query_ = query_;
            }
            target.authority_ = base.authority_;
        }
        target.scheme_ = base.scheme_;
    }
    target.fragment_ = fragment_;
    target.recompose();
    return target;
}

void URL::recompose() {
    // RFC 3986, section 5.3.
    text_.clear();
    if (scheme_) {
        text_ += *scheme_;
        text_ += ':';
    }
    if (authority_) {
        text_ += "//";
        text_ += *authority_;
    }
    text_ += path_;
    if (query_) {
        text_ += '?';
        text_ += *query_;
    }
    if (fragment_) {
        text_ += '#';
        text_ += *fragment_;
    }
}

URL URL::fileURL(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    URL url;
    url.scheme_ = "file";
    url.authority_ = "";
    std::error_code ignored;
    const auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    for (unsigned char c : absolute.string()) {
        if (isUnreserved(static_cast<char>(c)) || c == '/' || isSubDelim(static_cast<char>(c)) || c == ':' ||
            c == '@') {
            url.path_ += static_cast<char>(c);
        } else {
            url.path_ += '%';
            url.path_ += kHex[c >> 4];
            url.path_ += kHex[c & 0xF];
        }
    }
    url.recompose();
    return url;
}

bool URL::isFileURL() const { return scheme_ && core::equalsIgnoringASCIICase(*scheme_, "file"); }

std::string_view URL::host() const {
    if (!authority_) {
        return {};
    }
    const auto parts = splitAuthority(*authority_);
    return parts ? parts->host : std::string_view();
}

std::optional<int> URL::port() const {
    if (!authority_) {
        return std::nullopt;
    }
    const auto parts = splitAuthority(*authority_);
    if (!parts || !parts->hasPort || parts->port.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : parts->port) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::filesystem::path URL::filePath() const { return std::filesystem::path(percentDecode(path_)); }

std::optional<URL> URL::withPath(std::string_view path) const {
    if (!onlyAllowed(path, "/") || (authority_ && !path.empty() && path[0] != '/')) {
        return std::nullopt;
    }
    URL copy = *this;
    copy.path_ = std::string(path);
    copy.recompose();
    return copy;
}

std::optional<URL> URL::withQuery(std::string_view query) const {
    if (!onlyAllowed(query, "/?")) {
        return std::nullopt;
    }
    URL copy = *this;
    copy.query_ = std::string(query);
    copy.recompose();
    return copy;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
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

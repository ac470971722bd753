#pragma once

// A URI reference (RFC 3986): parsed into its five components, checked for the characters the
// grammar allows, resolved against a base by the standard reference resolution. Values are
// immutable and may be read and copied on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class URL {
  public:
    // Parses a URI reference (absolute, or relative such as "mixtapes/12"). Answers nothing for
    // text that is no URI reference: characters outside the URI grammar (spaces, non-ASCII, control
    // characters), a "%" not followed by two hexadecimal digits, a bad scheme or port.
    static std::optional<URL> parse(std::string_view text);
    // Parses reference and resolves it against base (RFC 3986, section 5.2).
    static std::optional<URL> parse(std::string_view reference, const URL& base);
    // The "file" URL of a local path (a relative one is taken from the current folder), its bytes
    // percent-encoded where the grammar needs it.
    static URL fileURL(const std::filesystem::path& path);

    // This reference resolved against base, which should be absolute (have a scheme).
    URL resolvedAgainst(const URL& base) const;

    const std::string& absoluteString() const { return text_; }

    bool isAbsolute() const { return scheme_.has_value(); }
    bool isFileURL() const;

    // The components; a component that is absent is empty and its has...() is false.
    std::string_view scheme() const { return scheme_ ? std::string_view(*scheme_) : std::string_view(); }
    bool hasAuthority() const { return authority_.has_value(); }
    std::string_view authority() const {
        return authority_ ? std::string_view(*authority_) : std::string_view();
    }
    std::string_view path() const { return path_; }
    bool hasQuery() const { return query_.has_value(); }
    std::string_view query() const { return query_ ? std::string_view(*query_) : std::string_view(); }
    bool hasFragment() const { return fragment_.has_value(); }
    std::string_view fragment() const {
        return fragment_ ? std::string_view(*fragment_) : std::string_view();
    }

    // Parts of the authority: the host (an IP literal keeps its brackets) and the port.
    std::string_view host() const;
    std::optional<int> port() const;

    // The percent-decoded path of a file URL as a local path.
    std::filesystem::path filePath() const;

    // A copy whose path is replaced (the query and fragment stay); nothing when path is not a
    // valid path here (characters outside the grammar, or not starting with "/" below an authority).
    std::optional<URL> withPath(std::string_view path) const;
    // A copy with the given query (already percent-encoded); nothing when it is not a valid query.
    std::optional<URL> withQuery(std::string_view query) const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

    // The empty reference (which resolves to its base).
    URL() = default;

  private:
    void recompose();

    std::optional<std::string> scheme_;
    std::optional<std::string> authority_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::string text_;
};

// Percent-decodes text ("%41" becomes "A"); malformed escapes are kept as they are.
std::string percentDecode(std::string_view text);

} // namespace net

#pragma once

// A URI reference (RFC 3986): parsed into its five components, checked for the characters the
// grammar allows, resolved against a base by the standard reference resolution. Values are
// immutable and may be read and copied on any thread. A value holds its text in one string and
// notes where each component lies in it, so making or copying one allocates once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace net {

class URL {
  public:
    // Parses a URI reference (absolute, or relative such as "mixtapes/12"). Answers nothing for
    // text that is no URI reference: characters outside the URI grammar (spaces, non-ASCII, control
    // characters), a "%" not followed by two hexadecimal digits, a bad scheme or port, or text longer
    // than 4 GiB (the longest text a URL holds; making a longer one throws std::length_error).
    static std::optional<URL> parse(std::string_view text);
    // Parses reference and resolves it against base (RFC 3986, section 5.2).
    static std::optional<URL> parse(std::string_view reference, const URL& base);
    // The "file" URL of a local path (a relative one is taken from the current folder), its bytes
    // percent-encoded where the grammar needs it.
    static URL fileURL(const std::filesystem::path& path);

    // This reference resolved against base, which should be absolute (have a scheme).
    URL resolvedAgainst(const URL& base) const;

    const std::string& absoluteString() const { return text_; }

    bool isAbsolute() const { return scheme_.present; }
    bool isFileURL() const;

    // The components; a component that is absent is empty and its has...() is false.
    std::string_view scheme() const { return part(scheme_); }
    bool hasAuthority() const { return authority_.present; }
    std::string_view authority() const { return part(authority_); }
    std::string_view path() const { return part(path_); }
    bool hasQuery() const { return query_.present; }
    std::string_view query() const { return part(query_); }
    bool hasFragment() const { return fragment_.present; }
    std::string_view fragment() const { return part(fragment_); }

    // Parts of the authority: the host (an IP literal keeps its brackets) and the port.
    std::string_view host() const;
    std::optional<int> port() const;

    // The percent-decoded path of a file URL as a local path.
    std::filesystem::path filePath() const;
    // The file URL of relativePath inside the folder this file URL names: the same URL as
    // fileURL(filePath() / relativePath), made by copying this URL's text as it stands and escaping
    // only relativePath (an absolute one replaces the folder, as it does for a path). A quick way of
    // making the URLs of many files in one folder.
    URL appendingFilePath(std::string_view relativePath) const;

    // A copy whose path is replaced (the query and fragment stay); nothing when path is not a
    // valid path here (characters outside the grammar, or not starting with "/" below an authority).
    std::optional<URL> withPath(std::string_view path) const;
    // A copy with the given query (already percent-encoded); nothing when it is not a valid query.
    std::optional<URL> withQuery(std::string_view query) const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

    // The empty reference (which resolves to its base).
    URL() = default;
    URL(const URL&) = default;
    URL& operator=(const URL&) = default;
    // The URL moved from is left as the empty reference.
    URL(URL&& other)
    noexcept
        : text_(std::move(other.text_)), scheme_(other.scheme_), authority_(other.authority_),
          path_(other.path_), query_(other.query_), fragment_(other.fragment_) {
        other.clear();
    }
    URL& operator=(URL&& other) noexcept {
        if (this != &other) {
            text_ = std::move(other.text_);
            scheme_ = other.scheme_;
            authority_ = other.authority_;
            path_ = other.path_;
            query_ = other.query_;
            fragment_ = other.fragment_;
            other.clear();
        }
        return *this;
    }

  private:
    // Where a component lies in the text.
    struct Part {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        bool present = false;
    };
    using Component = std::optional<std::string_view>;

    // The URL of these components (RFC 3986, section 5.3), which may lie in another URL's text.
    static URL compose(Component scheme, Component authority, std::string_view path, Component query,
                       Component fragment);
    // The "file" URL whose path is these bytes, escaped where the grammar needs it.
    static URL fileURLOfBytes(std::string_view path);
    void clear() {
        text_.clear();
        scheme_ = authority_ = query_ = fragment_ = Part{};
        path_ = Part{0, 0, true};
    }
    std::string_view part(const Part& p) const {
        return std::string_view(text_.data() + p.begin, p.end - p.begin);
    }
    Component component(const Part& p) const { return p.present ? Component(part(p)) : std::nullopt; }

    std::string text_;
    Part scheme_;
    Part authority_;
    Part path_{0, 0, true};
    Part query_;
    Part fragment_;
};

// Percent-decodes text ("%41" becomes "A"); malformed escapes are kept as they are.
std::string percentDecode(std::string_view text);

} // namespace net

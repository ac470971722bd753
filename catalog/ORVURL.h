#pragma once

// A URL as the records hold it: an RFC 3986 reference kept as its text, with its scheme, host,
// port and path at hand. Values; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class ORVURL {
  public:
    // Parses text as a URL reference: none for empty text, characters that may not appear in a
    // URL (spaces, quotes, non-ASCII...), a broken percent escape, a second "#" or a bad scheme.
    static std::optional<ORVURL> parse(std::string_view text);

    // scheme://host/path. The host may carry a port; the path gets a leading "/" when it has
    // none, and characters that may not stand in a path are percent-encoded (valid escapes stay).
    static ORVURL withSchemeHostPath(std::string_view scheme, std::string_view host, std::string_view path);

    // file:// URL of an absolute path, percent-encoded.
    static ORVURL fileURLWithPath(const std::filesystem::path& path);

    const std::string& string() const { return text_; }
    std::string scheme() const;      // as written; empty for a relative reference
    std::string host() const;        // without user information and port; empty when none
    std::optional<int> port() const; // none when the authority names none
    std::string path() const;        // percent-encoded, as written
    std::string query() const;       // without "?"; empty when none
    bool isFileURL() const;

    bool operator==(const ORVURL& other) const { return text_ == other.text_; }

  private:
    explicit ORVURL(std::string text) : text_(std::move(text)) {}
    std::string authority() const;

    std::string text_;
};

#pragma once

// The head of an HTTP response: status code, header fields and the URL that answered (after
// redirects), with the parts of "Content-Type" and "Content-Length" that clients read. Written
// once by the network thread, then only read.

#include "net/HTTPHeaders.h"
#include "net/URL.h"

#include <cstdint>
#include <optional>
#include <string>

namespace net {

struct HTTPResponse {
    int statusCode = 0;
    HTTPHeaders headers;
    std::optional<URL> url;

    // The media type of "Content-Type", lowercased, without parameters ("application/json");
    // nothing when the response names none.
    std::optional<std::string> mimeType() const;
    // The "charset" parameter of "Content-Type" as sent ("ISO-8859-1"); nothing when absent.
    std::optional<std::string> textEncodingName() const;
    // "Content-Length", or -1 when the response announces no length.
    std::int64_t expectedContentLength() const;
};

} // namespace net

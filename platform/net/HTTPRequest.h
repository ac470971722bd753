#pragma once

// One HTTP request as it goes on the wire: method, absolute URL, header fields, body, and how it
// may use the connections that libcurl keeps open. A plain value: built on the caller's thread,
// then read by the network thread.

#include "net/HTTPHeaders.h"
#include "net/URL.h"

#include <string>

namespace net {

// How a request may use the connections that libcurl keeps open between requests.
enum class ConnectionUse {
    // An idle connection to the same server may carry it. libcurl sends a request once more, on a
    // new connection, when the reused one turns out to have closed before any answer, so the
    // server may see it twice.
    pooled,
    // A new connection carries the request and closes after its answer: the request goes out once,
    // for requests that a server counts or that change something.
    fresh,
};

struct HTTPRequest {
    std::string method = "GET";
    URL url;
    HTTPHeaders headers;
    std::string body;
    ConnectionUse connection = ConnectionUse::pooled;
};

} // namespace net

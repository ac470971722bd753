#pragma once

// One HTTP request as it goes on the wire: method, absolute URL, header fields and body. A plain
// value: built on the caller's thread, then read by the network thread.

#include "net/HTTPHeaders.h"
#include "net/URL.h"

#include <string>

namespace net {

struct HTTPRequest {
    std::string method = "GET";
    URL url;
    HTTPHeaders headers;
    std::string body;
};

} // namespace net

#pragma once

// Where the platform's libcurl handles connect: the connection redirects of the platform
// (core::Platform::connectionRedirects, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"), handed to
// every handle the network thread and the stream player make, so that a host name keeps its TLS
// name and certificate check while its connections go to another address. Any thread.

#include <curl/curl.h>

namespace net {

// Sets easy's connection redirects to the platform's current ones (none: libcurl's own lookup).
void applyConnectionRedirects(CURL* easy);

} // namespace net

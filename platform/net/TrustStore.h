#pragma once

// How every libcurl handle of the platform (the network thread's transfers and the stream
// player's) verifies TLS servers: against one OpenSSL certificate store of the process, which
// holds the system's authorities and, when the platform names one
// (core::Platform::extraTrustedCAFile()), the extra trusted authority. The store is built by the
// first handle that asks and handed, shared, to each new connection through libcurl's SSL context
// callback, so no connection parses the authorities again; it is built afresh when the extra
// file's name, size or modification time changes. The system's authorities come from libcurl's CA
// folder (hashed certificates, read only when a chain needs them, then kept in the store), or
// from its CA bundle where libcurl knows no folder.
//
// Threads: any. The store is made and swapped under a lock; OpenSSL guards a shared store itself.

#include <curl/curl.h>

#include <optional>
#include <string>

namespace net {

class TrustStore {
  public:
    // Sets easy up to verify servers against the shared store (libcurl's own CA file and folder
    // are not read). Nothing on success; otherwise why the extra authority cannot be trusted (its
    // file cannot be read or holds no certificate), and the handle must not be used.
    static std::optional<std::string> configure(CURL* easy);
};

} // namespace net

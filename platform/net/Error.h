#pragma once

// The error a request ends with: what went wrong (code), a text for people (description), and
// what is known about the exchange (the failing URL, the response's status code, the transfer
// library's own code). A plain value, copied to the main thread with the failure handler.

#include <string>

namespace net {

struct Error {
    enum class Code {
        // The transfer did not complete.
        cancelled,                  // the request was cancelled (or its client went away)
        badURL,                     // the request's URL or a header field cannot be sent
        cannotConnectToHost,        // no connection (host not found, connection refused)
        secureConnectionFailed,     // the TLS handshake failed
        serverCertificateUntrusted, // the server's certificate chain did not verify
        trustedCAFileUnreadable,    // the extra trusted CA file named by the platform cannot be read
        networkConnectionLost,      // the connection closed before the response was complete
        timedOut,                   // nothing arrived for longer than the download stall limit
        transferFailed,             // any other transfer failure
        // The response arrived but is not accepted.
        badStatusCode,           // "Expected status code in (%@), got %d"
        unacceptableContentType, // "Expected content type %@, got %@"
        cannotDecodeContentData, // the body is not text in its charset
        cannotParseResponse,     // the body is not valid JSON
        unacceptableContent,     // a downloaded body that its check refused (not what was asked for)
    };

    Code code = Code::transferFailed;
    std::string description = {};
    std::string failingURL = {};
    int statusCode = 0;   // the response's status code, 0 when no response arrived
    int transferCode = 0; // libcurl's CURLcode for transfer failures, else 0

    bool isCancelled() const { return code == Code::cancelled; }
};

} // namespace net

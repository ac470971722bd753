#pragma once

// A client of one web service: a base URL that request paths are resolved against, default
// header fields sent with every request, the encoding of request parameters, and JSON requests
// whose handlers run on the main thread. Each client adds the "User-Agent" and "Accept-Language"
// fields itself, from the platform settings at the time it is made; services add theirs
// ("Accept", the Basic "Authorization").
//
// Threads: configure a client (setDefaultHeader, setAuthorizationHeader) while setting it up;
// after that getPath, postPath and the other request calls may be made from any thread (the
// default headers are guarded by a lock). Every request runs on the process's network thread
// (NetworkThread), which the client holds; its response is checked and parsed on the network
// thread's processing queue, and exactly one of its handlers runs on the main thread at a later
// turn of the main run loop, so a call made on the main thread has always returned before its
// handler runs. Requests of a client run concurrently, without a limit, time-out, cache or retry
// of the client's own. Destroying the last client stops the network thread, and requests still
// on the wire end with a cancelled error.

#include "net/HTTPHeaders.h"
#include "net/HTTPRequest.h"
#include "net/JSONRequestOperation.h"
#include "net/ParameterValue.h"
#include "net/URL.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class NetworkThread;

class HTTPClient {
  public:
    using JSONSuccess = JSONRequestOperation::Success;
    using Failure = HTTPRequestOperation::Failure;

    // A base URL with a non-empty path that does not end in "/" gets one appended, so that
    // relative paths land below it. The base URL should be usable (isUsableBaseURL); requests of a
    // client with another fail with a bad-URL error.
    explicit HTTPClient(const URL& baseURL);
    // Nothing when text is not a usable base URL.
    static std::shared_ptr<HTTPClient> create(std::string_view baseURL);
    // An absolute http or https URL with a host.
    static bool isUsableBaseURL(const URL& url);

    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;
    virtual ~HTTPClient();

    const URL& baseURL() const { return baseURL_; }

    // Default header fields; a value of none removes the field.
    void setDefaultHeader(std::string_view name, std::optional<std::string_view> value);
    std::optional<std::string> defaultValueForHeader(std::string_view name) const;
    HTTPHeaders defaultHeaders() const;
    // "Authorization: Basic ..." with the Base64 form of "username:password", computed once here.
    void setAuthorizationHeader(std::string_view username, std::string_view password);
    void clearAuthorizationHeader();

    // The request for path (resolved against the base URL) with the default headers. Parameters
    // go into the query of GET, HEAD and DELETE requests (after "?", or "&" when the URL already
    // has a query) and into a form body with its "Content-Type" for the other methods. A path
    // that is no URI reference gives a request with an empty URL, which fails as a bad URL.
    HTTPRequest requestWithMethod(std::string_view method, std::string_view path,
                                  const Parameters& parameters = {}) const;

    std::shared_ptr<JSONRequestOperation>
    JSONRequestOperationWithRequest(HTTPRequest request, JSONSuccess success, Failure failure) const;
    // Starts operation on the network thread.
    void enqueueHTTPRequestOperation(const std::shared_ptr<HTTPRequestOperation>& operation);

    // A JSON request of path with parameters, started at once. The answer goes to exactly one of
    // the handlers, on the main thread; the returned operation may be kept to cancel it. A request
    // that must reach the server once goes out on a fresh connection (ConnectionUse).
    std::shared_ptr<JSONRequestOperation> getPath(std::string_view path, const Parameters& parameters,
                                                  JSONSuccess success, Failure failure,
                                                  ConnectionUse connection = ConnectionUse::pooled);
    std::shared_ptr<JSONRequestOperation> postPath(std::string_view path, const Parameters& parameters,
                                                   JSONSuccess success, Failure failure,
                                                   ConnectionUse connection = ConnectionUse::pooled);

    const std::shared_ptr<NetworkThread>& networkThread() const { return thread_; }

  private:
    URL baseURL_;
    mutable std::mutex mutex_; // guards defaultHeaders_
    HTTPHeaders defaultHeaders_;
    std::shared_ptr<NetworkThread> thread_;
};

// The header values the client computes from the platform's settings.
std::string userAgentHeaderValue();
// Nothing when the user has no preferred language.
std::optional<std::string> acceptLanguageHeaderValue();
// RFC 4648 Base64 with the standard alphabet and "=" padding.
std::string base64Encode(std::string_view bytes);

} // namespace net

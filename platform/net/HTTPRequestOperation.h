#pragma once

// One HTTP request and its outcome: it runs on the network thread, keeps the whole response body
// in memory, checks the response against its acceptable status codes and content types, and then
// runs exactly one of its two handlers, once, on the main thread, at a later turn of the main run
// loop than the call that started it.
//
// Threads: the request and the handlers are set on the creating thread before start(); while the
// transfer runs the response and body are written by the network thread only, then checked (and,
// in subclasses, decoded) on the network thread's processing queue; response(), responseData() and
// error() are read on the main thread once the handlers run. cancel() may be called from any thread.
// The handlers are called and destroyed on the main thread.

#include "net/Error.h"
#include "net/HTTPRequest.h"
#include "net/HTTPResponse.h"
#include "net/Transfer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

class NetworkThread;

class HTTPRequestOperation : public Transfer, public std::enable_shared_from_this<HTTPRequestOperation> {
  public:
    using Success = std::function<void(const std::shared_ptr<HTTPRequestOperation>& operation)>;
    using Failure =
        std::function<void(const std::shared_ptr<HTTPRequestOperation>& operation, const Error& error)>;
    // Inclusive ranges of status codes.
    using StatusCodeRanges = std::vector<std::pair<int, int>>;

    explicit HTTPRequestOperation(HTTPRequest request);
    static std::shared_ptr<HTTPRequestOperation> create(HTTPRequest request);
    HTTPRequestOperation(const HTTPRequestOperation&) = delete;
    HTTPRequestOperation& operator=(const HTTPRequestOperation&) = delete;
    ~HTTPRequestOperation() override;

    const HTTPRequest& request() const override { return request_; }

    // Acceptance, set before start(): status codes 200 to 299 and any content type by default.
    void setAcceptableStatusCodes(StatusCodeRanges ranges);
    // The accepted media types (lowercase, without parameters); none accepts every type.
    void setAcceptableContentTypes(std::optional<std::vector<std::string>> types);
    const StatusCodeRanges& acceptableStatusCodes() const { return acceptableStatusCodes_; }
    const std::optional<std::vector<std::string>>& acceptableContentTypes() const {
        return acceptableContentTypes_;
    }

    // The handlers, set before start(); either may be empty.
    void setCompletionBlock(Success success, Failure failure);

    // Hands the request to the network thread (once; later calls do nothing).
    void start(const std::shared_ptr<NetworkThread>& thread);
    // Stops the request if it is still on the wire: the failure handler then runs with a cancelled
    // error. A request whose response has fully arrived finishes as it would have.
    void cancel();
    bool isCancelled() const;

    // Main thread, once the handlers run.
    const std::optional<HTTPResponse>& response() const { return response_; }
    const std::string& responseData() const { return responseData_; }
    const std::optional<Error>& error() const { return error_; }

  protected:
    // Processing queue, after a transfer that ended without a transfer error: the acceptance checks.
    // Subclasses decode the body after calling this one, when error() is still empty.
    virtual void processResponse();
    // Main thread, when the request succeeded: runs the success handler. Subclasses with their own
    // kind of success handler override this.
    virtual void deliverSuccess();
    // Main thread, after the outcome was delivered: drops every handler, so that what they hold is
    // released on the main thread.
    virtual void releaseHandlers();
    void setError(Error error) { error_ = std::move(error); }
    bool hasAcceptableStatusCode() const;
    bool hasAcceptableContentType() const;

    // Network thread. The body is kept in memory; an operation that streams it elsewhere (to a
    // file) overrides didReceiveData.
    void didReceiveResponse(const HTTPResponse& response) override;
    bool didReceiveData(std::string_view chunk) override;
    void didFinish(std::optional<Error> error, NetworkThread& thread) override;

  private:
    void postDelivery();
    void deliver();

    HTTPRequest request_;
    StatusCodeRanges acceptableStatusCodes_{{200, 299}};
    std::optional<std::vector<std::string>> acceptableContentTypes_;
    Success success_;
    Failure failure_;

    mutable std::mutex stateMutex_; // guards the three fields below
    bool started_ = false;
    bool cancelled_ = false;
    std::weak_ptr<NetworkThread> thread_;

    std::optional<HTTPResponse> response_;
    std::string responseData_;
    std::optional<Error> error_;
    bool delivered_ = false; // main thread
};

// The texts of the acceptance errors: "200-299" for the range 200 to 299, ranges joined by ", ";
// "{application/json, text/json}" for a set of content types.
std::string describeStatusCodes(const HTTPRequestOperation::StatusCodeRanges& ranges);
std::string describeContentTypes(const std::vector<std::string>& types);

} // namespace net

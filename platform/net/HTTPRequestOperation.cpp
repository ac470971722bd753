/*
 * Carries one request from start to a single handler call. The network thread's callbacks fill
 * response_ and responseData_ and end in didFinish. A transfer error goes straight to
 * postDelivery; otherwise processResponse runs on the processing queue first and may set error_.
 * deliver then chooses the handler on the main thread by whether error_ is set. The mutex guards
 * only the start and cancel state; the other fields rely on this order of hand-overs.
 */
#include "net/HTTPRequestOperation.h"

#include "net/NetworkThread.h"

#include "core/RunLoop.h"

#include <algorithm>
#include <cassert>

namespace net {

namespace {

// The media type that a response without "Content-Type" counts as.
constexpr const char* kUnknownContentType = "application/octet-stream";

} // namespace

HTTPRequestOperation::HTTPRequestOperation(HTTPRequest request) : request_(std::move(request)) {}

HTTPRequestOperation::~HTTPRequestOperation() = default;

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperation::create(HTTPRequest request) {
    return std::make_shared<HTTPRequestOperation>(std::move(request));
}

void HTTPRequestOperation::setAcceptableStatusCodes(StatusCodeRanges ranges) {
    acceptableStatusCodes_ = std::move(ranges);
}

void HTTPRequestOperation::setAcceptableContentTypes(std::optional<std::vector<std::string>> types) {
    acceptableContentTypes_ = std::move(types);
}

void HTTPRequestOperation::setCompletionBlock(Success success, Failure failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void HTTPRequestOperation::start(const std::shared_ptr<NetworkThread>& thread) {
    assert(thread);
    {
        std::lock_guard lock(stateMutex_);
        if (started_) {
            return;
        }
        started_ = true;
        // thread_ stays empty when the operation was cancelled before it started, so nothing is
        // sent and the branch below reports the cancellation itself. Since started_ is set either
        // way, a second start cannot deliver a second time.
        if (!cancelled_) {
            thread_ = thread;
        }
    }
    if (isCancelled()) {
        error_ = Error{Error::Code::cancelled, "cancelled", request_.url.absoluteString()};
        postDelivery();
        return;
    }
    thread->start(shared_from_this());
    // A cancel() from another thread may have reached the network thread before the transfer did;
    // asking again stops it now that it is there (a finished transfer is left alone).
    if (isCancelled()) {
        thread->cancel(shared_from_this());
    }
}

void HTTPRequestOperation::cancel() {
    std::shared_ptr<NetworkThread> thread;
    {
        std::lock_guard lock(stateMutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        // Empty before start and once the network thread is gone; cancelling then only sets the
        // flag. The call into the thread is made after the block ends, so that stateMutex_, which
        // is not recursive, is not held while other code runs and perhaps asks isCancelled.
        thread = thread_.lock();
    }
    if (thread) {
        thread->cancel(shared_from_this());
    }
}

bool HTTPRequestOperation::isCancelled() const {
    std::lock_guard lock(stateMutex_);
    return cancelled_;
}

void HTTPRequestOperation::didReceiveResponse(const HTTPResponse& response) { response_ = response; }

bool HTTPRequestOperation::didReceiveData(std::string_view chunk) {
    responseData_.append(chunk);
    return true;
}

void HTTPRequestOperation::didFinish(std::optional<Error> error, NetworkThread& thread) {
    if (error) {
        error_ = std::move(error);
        postDelivery();
        return;
    }
    // The block owns the operation, which therefore outlives the transfer even if the caller has
    // dropped it. Checking and posting share one block because deliver must not read error_ before
    // processResponse has finished writing it.
    auto self = shared_from_this();
    thread.processingQueue().addOperationWithBlock([self] {
        self->processResponse();
        self->postDelivery();
    });
}

void HTTPRequestOperation::processResponse() {
    // The status is checked first, so a 404 with an HTML body is reported as a bad status, not as
    // a wrong content type. The second branch may dereference response_ and
    // acceptableContentTypes_ without a test: a missing response already fails the first check,
    // and a missing type list passes the second.
    if (!hasAcceptableStatusCode()) {
        setError(Error{Error::Code::badStatusCode,
                       "Expected status code in (" + describeStatusCodes(acceptableStatusCodes_) + "), got " +
                           std::to_string(response_ ? response_->statusCode : 0),
                       request_.url.absoluteString(), response_ ? response_->statusCode : 0});
    } else if (!hasAcceptableContentType()) {
        setError(Error{Error::Code::unacceptableContentType,
                       "Expected content type " + describeContentTypes(*acceptableContentTypes_) + ", got " +
                           response_->mimeType().value_or(kUnknownContentType),
                       request_.url.absoluteString(), response_->statusCode});
    }
}

bool HTTPRequestOperation::hasAcceptableStatusCode() const {
    if (!response_) {
        return false;
    }
    const int status = response_->statusCode;
    // Both ends count: with the range 200 to 299, 299 passes and 300 fails. An empty list of
    // ranges accepts no status at all.
    return std::any_of(
        acceptableStatusCodes_.begin(), acceptableStatusCodes_.end(),
        [status](const auto& range) { return status >= range.first && status <= range.second; });
}

bool HTTPRequestOperation::hasAcceptableContentType() const {
    if (!acceptableContentTypes_) {
        return true;
    }
    if (!response_) {
        return false;
    }
    // The comparison is exact, which is why the accepted types must be lowercase: "Image/PNG; q=1"
    // arrives here as "image/png". A response without a type passes only if the list names the
    // fallback type.
    const std::string type = response_->mimeType().value_or(kUnknownContentType);
    return std::find(acceptableContentTypes_->begin(), acceptableContentTypes_->end(), type) !=
           acceptableContentTypes_->end();
}

void HTTPRequestOperation::postDelivery() {
    // Holding the operation in the posted block keeps it alive until its handler has run, even
    // when nobody else refers to it any more.
    auto self = shared_from_this();
    core::RunLoop::main().post([self] { self->deliver(); });
}

void HTTPRequestOperation::deliver() {
    assert(core::isMainThread());
    assert(!delivered_);
    if (delivered_) {
        return;
    }
    delivered_ = true;
    if (error_) {
        // The handler is moved to a local first, because releaseHandlers clears failure_; it then
        // runs with the operation's own handlers already gone. On success the order is reversed,
        // since deliverSuccess is virtual and takes its handler from a member that releaseHandlers
        // would have emptied.
        Failure failure = std::move(failure_);
        releaseHandlers();
        if (failure) {
            failure(shared_from_this(), *error_);
        }
    } else {
        deliverSuccess();
        releaseHandlers();
    }
}

void HTTPRequestOperation::releaseHandlers() {
    success_ = nullptr;
    failure_ = nullptr;
}

void HTTPRequestOperation::deliverSuccess() {
    Success success = std::move(success_);
    if (success) {
        success(shared_from_this());
    }
}

std::string describeStatusCodes(const HTTPRequestOperation::StatusCodeRanges& ranges) {
    std::string out;
    // A range of one code is written as a single number: {200, 299} and {304, 304} give "200-299,
    // 304".
    for (const auto& [first, last] : ranges) {
        if (!out.empty()) {
            out += ", ";
        }
        out += std::to_string(first);
        if (last != first) {
            out += "-" + std::to_string(last);
        }
    }
    return out;
}

std::string describeContentTypes(const std::vector<std::string>& types) {
    std::string out = "{";
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += types[i];
    }
    return out + "}";
}

} // namespace net

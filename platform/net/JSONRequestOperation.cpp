/*
 * Turns a finished HTTP answer into a parsed JSON value and hands it to the success handler.
 * processResponse() lets the base class go first, then gives the body to the free function
 * parseJSONBody() and keeps either its error or its value. deliverSuccess() passes on what
 * processResponse() stored, so it must run after it.
 */
#include "net/JSONRequestOperation.h"

#include "net/TextDecoding.h"

#include <nlohmann/json.hpp>

namespace net {

JSONRequestOperation::JSONRequestOperation(HTTPRequest request) : HTTPRequestOperation(std::move(request)) {
    setAcceptableContentTypes(acceptableJSONContentTypes());
}

JSONRequestOperation::~JSONRequestOperation() = default;

// deliverSuccess() calls shared_from_this(), so an operation has to be owned by a shared_ptr, as
// it is here.
std::shared_ptr<JSONRequestOperation> JSONRequestOperation::create(HTTPRequest request) {
    return std::make_shared<JSONRequestOperation>(std::move(request));
}

const std::vector<std::string>& JSONRequestOperation::acceptableJSONContentTypes() {
    static const std::vector<std::string> types{"application/json", "text/json", "text/javascript"};
    return types;
}

void JSONRequestOperation::setCompletionBlock(Success success, Failure failure) {
    jsonSuccess_ = std::move(success);
    // The base class gets no success handler, because deliverSuccess() calls jsonSuccess_ itself.
    HTTPRequestOperation::setCompletionBlock(nullptr, std::move(failure));
}

void JSONRequestOperation::processResponse() {
    HTTPRequestOperation::processResponse();
    // An error the base class has set stands; the body is not parsed then.
    if (error()) {
        return;
    }
    auto body = parseJSONBody(responseData(), *response());
    if (body.error) {
        // parseJSONBody() knows nothing of the request, so the URL and status are filled in here.
        body.error->failingURL = request().url.absoluteString();
        body.error->statusCode = response()->statusCode;
        setError(std::move(*body.error));
        return;
    }
    responseJSON_ = std::move(body.value);
}

void JSONRequestOperation::deliverSuccess() {
    // Moved out first, so the handler can run only once and its captures go when this call
    // returns.
    Success success = std::move(jsonSuccess_);
    if (success) {
        success(shared_from_this(), responseJSON_);
    }
}

void JSONRequestOperation::releaseHandlers() {
    jsonSuccess_ = nullptr;
    HTTPRequestOperation::releaseHandlers();
}

JSONBody parseJSONBody(std::string_view body, const HTTPResponse& response) {
    if (body.empty()) {
        return {};
    }
    const std::string type = response.mimeType().value_or(std::string());
    const std::string charset =
        response.textEncodingName().value_or(type.rfind("text/", 0) == 0 ? "ISO-8859-1" : "UTF-8");
    const auto text = decodeText(body, charset);
    if (!text) {
        return {nullptr, Error{Error::Code::cannotDecodeContentData,
                               "The response body cannot be read as text in the charset " + charset + "."}};
    }
    // Exactly one space only: two spaces go on to the parser and fail as invalid JSON.
    if (*text == " ") {
        return {};
    }
    try {
        return {std::make_shared<const JSON>(JSON::parse(*text)), std::nullopt};
    } catch (const std::exception& e) {
        // Parse errors, and running out of memory on a huge body, end here: nothing crosses threads.
        return {nullptr, Error{Error::Code::cannotParseResponse,
                               std::string("The response is not valid JSON: ") + e.what()}};
    }
}

} // namespace net

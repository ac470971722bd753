#pragma once

// A request whose answer is JSON: accepted for the content types "application/json", "text/json"
// and "text/javascript" (and the status codes of HTTPRequestOperation); the body is decoded from
// its charset (the one the response names; else ISO-8859-1 for a "text/..." type and UTF-8 for
// the others) and parsed on the processing queue, off the main thread. An empty body, or one that
// is exactly one space, is a success with no value. The parsed value is immutable and handed to
// the success handler on the main thread.

#include "net/HTTPRequestOperation.h"

#include <nlohmann/json_fwd.hpp>

namespace net {

using JSON = nlohmann::json;

class JSONRequestOperation : public HTTPRequestOperation {
  public:
    // responseJSON is null when the body held no value.
    using Success = std::function<void(const std::shared_ptr<HTTPRequestOperation>& operation,
                                       std::shared_ptr<const JSON> responseJSON)>;

    explicit JSONRequestOperation(HTTPRequest request);
    static std::shared_ptr<JSONRequestOperation> create(HTTPRequest request);
    ~JSONRequestOperation() override;

    static const std::vector<std::string>& acceptableJSONContentTypes();

    void setCompletionBlock(Success success, Failure failure);

    // Main thread, once the handlers run: the parsed value, or null.
    const std::shared_ptr<const JSON>& responseJSON() const { return responseJSON_; }

  protected:
    void processResponse() override;
    void deliverSuccess() override;
    void releaseHandlers() override;

  private:
    Success jsonSuccess_;
    std::shared_ptr<const JSON> responseJSON_;
};

// What a JSON response body holds, read as the operation reads it (decoded from the response's
// charset or the default for its type, then parsed): no value for an empty or single-space body,
// or a cannotDecodeContentData / cannotParseResponse error. Pure; any thread (fuzz targets feed it
// arbitrary bytes).
struct JSONBody {
    std::shared_ptr<const JSON> value;
    std::optional<Error> error;
};
JSONBody parseJSONBody(std::string_view body, const HTTPResponse& response);

} // namespace net

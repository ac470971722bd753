/*
 * Both public calls funnel into one send(), which wraps the caller's handlers and passes them to
 * the client's getPath or postPath. The wrappers skip empty handlers and drop the operation
 * object, so a caller deals only with a JSON value or an error. Without a client nothing is sent,
 * and the failure is posted to the main run loop instead.
 */
#include "catalog/ORVRequest.h"

#include "core/RunLoop.h"
#include "net/HTTPClient.h"

#include <nlohmann/json.hpp>

namespace {

enum class Method { get, post };

void send(Method method, const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
          const net::Parameters& parameters, ORVRequest::Success success, ORVRequest::Failure failure,
          ORVRequest::Delivery delivery) {
    // Posting, instead of calling failure directly, keeps the promise that a handler runs on the
    // main thread and after this call has returned. The success handler is dropped.
    if (client == nullptr) {
        core::RunLoop::main().post([failure = std::move(failure)] {
            if (failure) {
                net::Error error;
                error.code = net::Error::Code::badURL;
                error.description = "The service's base URL is not usable";
                failure(error);
            }
        });
        return;
    }
    auto onSuccess = [success = std::move(success)](const std::shared_ptr<net::HTTPRequestOperation>&,
                                                    std::shared_ptr<const net::JSON> value) {
        if (success) {
            // A default-constructed json is null, so an answer without a value reaches success as
            // JSON null, which ORVSingle::listFromResponse turns into an empty list.
            static const nlohmann::json kNoValue;
            success(value != nullptr ? *value : kNoValue);
        }
    };
    auto onFailure = [failure = std::move(failure)](const std::shared_ptr<net::HTTPRequestOperation>&,
                                                    const net::Error& error) {
        if (failure) {
            failure(error);
        }
    };
    const auto connection =
        delivery == ORVRequest::Delivery::once ? net::ConnectionUse::fresh : net::ConnectionUse::pooled;
    if (method == Method::get) {
        client->getPath(path, parameters, std::move(onSuccess), std::move(onFailure), connection);
    } else {
        client->postPath(path, parameters, std::move(onSuccess), std::move(onFailure), connection);
    }
}

} // namespace

void ORVRequest::get(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                     const net::Parameters& parameters, Success success, Failure failure, Delivery delivery) {
    send(Method::get, client, path, parameters, std::move(success), std::move(failure), delivery);
}

void ORVRequest::post(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                      const net::Parameters& parameters, Success success, Failure failure,
                      Delivery delivery) {
    send(Method::post, client, path, parameters, std::move(success), std::move(failure), delivery);
}

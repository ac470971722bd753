#pragma once

// Sends one request of the catalogue's class operations on a shared client and hands its outcome
// on: the parsed JSON value (JSON null when the answer held none) or the error, exactly once, on
// the main thread, after the sending call has returned. A client of none (its base URL setting is
// not usable) ends the request with a bad-URL error in the same way. Requests the services count
// (the view and download counters, the search) go out on a fresh connection (Delivery::once),
// which no dead pooled connection can make libcurl send twice. Callable from any thread.

#include "net/Error.h"
#include "net/ParameterValue.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace net {
class HTTPClient;
}

class ORVRequest {
  public:
    using Success = std::function<void(const nlohmann::json& value)>;
    using Failure = std::function<void(const net::Error& error)>;

    // How often the service may see the request: a read may arrive twice when libcurl resends it
    // after a pooled connection closed unanswered; a counted request arrives once.
    enum class Delivery { mayRepeat, once };

    // Either handler may be empty (the counters ignore their outcome).
    static void get(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                    const net::Parameters& parameters, Success success, Failure failure,
                    Delivery delivery = Delivery::mayRepeat);
    static void post(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                     const net::Parameters& parameters, Success success, Failure failure,
                     Delivery delivery = Delivery::mayRepeat);
};

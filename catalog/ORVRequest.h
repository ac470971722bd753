#pragma once

// Sends one request of the catalogue's class operations on a shared client and hands its outcome
// on: the parsed JSON value (JSON null when the answer held none) or the error, exactly once, on
// the main thread, after the sending call has returned. A client of none (its base URL setting is
// not usable) ends the request with a bad-URL error in the same way. Callable from any thread.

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

    // Either handler may be empty (the counters ignore their outcome).
    static void get(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                    const net::Parameters& parameters, Success success, Failure failure);
    static void post(const std::shared_ptr<net::HTTPClient>& client, std::string_view path,
                     const net::Parameters& parameters, Success success, Failure failure);
};

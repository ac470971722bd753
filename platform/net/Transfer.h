#pragma once

// One request on the wire as the network thread sees it. The network thread reads request() once
// when it starts the transfer, then calls the other members on itself only, in this order:
// didReceiveResponse once when the final response's head is known (before its first body bytes,
// and not at all when no response arrived), didReceiveData for each chunk of the body, and
// didFinish exactly once. Implementations (request operations, later downloads) hand their outcome
// on to other threads from didFinish.

#include "net/Error.h"
#include "net/HTTPRequest.h"
#include "net/HTTPResponse.h"

#include <optional>
#include <string_view>

namespace net {

class NetworkThread;

class Transfer {
  public:
    virtual ~Transfer() = default;

    virtual const HTTPRequest& request() const = 0;

    virtual void didReceiveResponse(const HTTPResponse& response) = 0;
    // Answers false to stop the transfer, which then finishes with a transfer error.
    virtual bool didReceiveData(std::string_view chunk) = 0;
    // No error: the whole response arrived (whatever its status). thread is the network thread
    // that ran the transfer, for handing work on to its processing queue.
    virtual void didFinish(std::optional<Error> error, NetworkThread& thread) = 0;
};

} // namespace net

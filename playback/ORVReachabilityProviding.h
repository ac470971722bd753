#pragma once

// What the player asks of the application delegate: the reachability monitor of the catalogue
// host, whose status 0 means the catalogue cannot be reached (none before the launch). The player
// finds it through the shared application's delegate; a delegate that does not provide one, or
// provides none yet, leaves the host counted as reachable. Main thread only.

#include <memory>

namespace net {
class ReachabilityMonitor;
}

class ORVReachabilityProviding {
  public:
    virtual ~ORVReachabilityProviding() = default;
    virtual const std::shared_ptr<net::ReachabilityMonitor>& reachability() const = 0;
};

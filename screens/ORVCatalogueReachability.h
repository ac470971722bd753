#pragma once

// How the catalogue host can be reached now, as the application delegate's reachability monitor
// answers it: not reachable when the delegate keeps no monitor (before the launch, or a delegate
// of another kind). Main thread only.

#include "net/ReachabilityMonitor.h"

net::NetworkStatus ORVCatalogueReachabilityStatus();

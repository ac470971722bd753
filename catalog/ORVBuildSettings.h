#pragma once

// The build settings that name the two web services and carry their secrets: the catalogue host
// (the catalogue's base URL, every track's play URL and the host the reachability monitor
// watches), the catalogue password, the search host, the search token and the analytics key.
// They are fixed when the application is built (CMake cache variables of catalog/); a host may
// carry a port ("127.0.0.1:8443"). Tests point them at the local catalogue service through
// overrideForTesting() before the first request. The secrets are never printed or logged, so
// this type has no output operator. Readable from any thread.

#include <optional>
#include <string>

struct ORVBuildSettings {
    std::string catalogHost;
    std::string catalogPassword;
    std::string searchHost;
    std::string searchAuthToken;
    std::string analyticsApplicationKey;

    // The settings in effect: the test override when one is set, else the values compiled in.
    static ORVBuildSettings current();
    // The values compiled in.
    static ORVBuildSettings compiled();
    // Test-only: replaces the settings in effect; none goes back to the compiled values. The
    // shared clients read the hosts once, when they are created, so tests set this first.
    static void overrideForTesting(std::optional<ORVBuildSettings> settings);
};

// The settings in effect, one by one, under the names the rest of the system uses.
std::string ORVCatalogHost();
std::string ORVCatalogPassword();
std::string ORVSearchHost();
std::string ORVSearchAuthToken();
std::string ORVAnalyticsApplicationKey();

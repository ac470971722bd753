#pragma once

// How the local catalogue service answers: a table of routes (method, path pattern, who may call
// it, handler). Each group of paths registers its routes in its own file (the catalogue, the
// search, the audio, the covers); the service matches a request's path against them in order. Handlers run
// on the service's worker threads and may run concurrently.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <regex>
#include <string>
#include <vector>

namespace tools {

class CatalogueData;
class ServiceAudio;

// What a handler may use besides the request.
struct ServiceContext {
    CatalogueData& catalogue;
    std::string host; // "127.0.0.1:<port>": the authority that URLs in answers name
    ServiceAudio& audio;
    // Waits up to the given time, cut short when the service stops; answers false when it stopped.
    std::function<bool(std::chrono::milliseconds)> waitUnlessStopping;
};

enum class Access {
    open,                // anyone
    catalogueCredential, // the Basic credential of the catalogue (401 otherwise)
    searchToken,         // the form field "auth_token" of the search (401 otherwise)
};

struct Route {
    using Handler =
        std::function<void(const httplib::Request&, httplib::Response&, const std::smatch&, ServiceContext&)>;
    std::string method; // "GET" also answers HEAD
    std::regex path;    // matched against the whole decoded path
    Access access;
    Handler handle;
};

void addCatalogueRoutes(std::vector<Route>& routes);
void addSearchRoutes(std::vector<Route>& routes);
void addAudioRoutes(std::vector<Route>& routes);
void addCoverRoutes(std::vector<Route>& routes);

// Writes value as the JSON answer ("application/json; charset=utf-8").
void sendJSON(httplib::Response& response, int status, const nlohmann::json& value);

} // namespace tools

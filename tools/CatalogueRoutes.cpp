// The catalogue's paths below "/api/v1/": the mixtape feeds, one mixtape, the new singles and the
// two counters. Every one of them needs the catalogue's Basic credential.

#include "tools/CatalogueData.h"
#include "tools/ServiceRoutes.h"

#include <charconv>

namespace tools {

namespace {

using nlohmann::json;

// Stands in for count when integerParameter() finds none it can use; a count that does parse is
// passed on as it is.
constexpr int kDefaultPageSize = 10;

// The integer parameter name of the request, or fallback when it is missing or not a number.
int integerParameter(const httplib::Request& request, const char* name, int fallback) {
    if (!request.has_param(name)) {
        return fallback;
    }
    const std::string text = request.get_param_value(name);
    int value = fallback;
    // from_chars() does not throw: it reports failure through ec, and ptr marks where it stopped
    // reading.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a text read to its last character counts: "12" gives 12, but "12abc" stops at the "a",
    // an empty text is an error and "99999999999" does not fit an int, so those three give
    // fallback.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : fallback;
}

// Reads the first group of a route's expression. The routes here admit one to nine digits, at most
// 999999999, which fits an int, so the result of from_chars() needs no check; a group of ten
// digits would let through numbers that overflow and come back as 0.
int pathNumber(const std::smatch& match) {
    int value = 0;
    // A named copy, because str() returns a temporary and the pointers below must outlive that
    // statement.
    const std::string text = match[1].str();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void notFound(httplib::Response& response) { sendJSON(response, 404, json{{"error", "Not found"}}); }

} // namespace

// Appends to the table that State::answer() searches in order. An expression must match the whole
// path, so "new_releases" and the digits group cannot take each other's requests. The handlers
// capture nothing: catalogue and host come with each request through context, so a change of
// catalogue needs no new routes.
void addCatalogueRoutes(std::vector<Route>& routes) {
    const Access access = Access::catalogueCredential;
    routes.push_back({"GET", std::regex("/api/v1/mixtapes/new_releases"), access,
                      [](const auto& request, auto& response, const auto&, ServiceContext& context) {
                          sendJSON(response, 200,
                                   context.catalogue.newReleases(
                                       integerParameter(request, "offset", 0),
                                       integerParameter(request, "count", kDefaultPageSize), context.host));
                      }});
    routes.push_back({"GET", std::regex("/api/v1/mixtapes/upcoming"), access,
                      [](const auto& request, auto& response, const auto&, ServiceContext& context) {
                          sendJSON(response, 200,
                                   context.catalogue.upcoming(
                                       integerParameter(request, "offset", 0),
                                       integerParameter(request, "count", kDefaultPageSize), context.host));
                      }});
    routes.push_back({"GET", std::regex("/api/v1/mixtapes/popular"), access,
                      [](const auto&, auto& response, const auto&, ServiceContext& context) {
                          sendJSON(response, 200, context.catalogue.popular(context.host));
                      }});
    // An identifier of ten digits does not match, so answer() sends the 404 instead of this
    // handler.
    routes.push_back({"GET", std::regex("/api/v1/mixtapes/([0-9]{1,9})"), access,
                      [](const auto&, auto& response, const auto& match, ServiceContext& context) {
                          if (const auto mixtape =
                                  context.catalogue.mixtape(pathNumber(match), context.host)) {
                              sendJSON(response, 200, *mixtape);
                          } else {
                              notFound(response);
                          }
                      }});
    // Each request that gets here counts one view, a HEAD included, since answer() hands it to GET
    // routes.
    routes.push_back({"GET", std::regex("/api/v1/mixtapes/([0-9]{1,9})/record_view"), access,
                      [](const auto&, auto& response, const auto& match, ServiceContext& context) {
                          const int id = pathNumber(match);
                          if (const auto views = context.catalogue.recordView(id)) {
                              sendJSON(response, 200, json{{"id", id}, {"views", *views}});
                          } else {
                              notFound(response);
                          }
                      }});
    // The track is named by a parameter, not by the path. A missing or malformed id becomes 0 and
    // is looked up like another number.
    routes.push_back({"GET", std::regex("/api/v1/tracks/download"), access,
                      [](const auto& request, auto& response, const auto&, ServiceContext& context) {
                          const int id = integerParameter(request, "id", 0);
                          if (const auto downloads = context.catalogue.recordDownload(id)) {
                              sendJSON(response, 200, json{{"id", id}, {"downloads", *downloads}});
                          } else {
                              notFound(response);
                          }
                      }});
    routes.push_back({"GET", std::regex("/api/v1/singles/new_releases"), access,
                      [](const auto& request, auto& response, const auto&, ServiceContext& context) {
                          sendJSON(response, 200,
                                   context.catalogue.newSingles(
                                       integerParameter(request, "offset", 0),
                                       integerParameter(request, "count", kDefaultPageSize), context.host));
                      }});
}

} // namespace tools

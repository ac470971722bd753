// The search service's path: a POST form with "auth_token", "q", "fetch_fields[album][]" and
// "search_fields[album][]", answered with the matching mixtapes under "records" and "album".

#include "tools/CatalogueData.h"
#include "tools/ServiceRoutes.h"

namespace tools {

namespace {

std::vector<std::string> allValues(const httplib::Request& request, const char* name) {
    std::vector<std::string> out;
    const auto count = request.get_param_value_count(name);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(request.get_param_value(name, i));
    }
    return out;
}

} // namespace

void addSearchRoutes(std::vector<Route>& routes) {
    routes.push_back({"POST", std::regex("/api/v1/engines/orvalo/document_types/album/search\\.json"),
                      Access::searchToken,
                      [](const auto& request, auto& response, const auto&, ServiceContext& context) {
                          sendJSON(response, 200,
                                   context.catalogue.search(request.get_param_value("q"),
                                                            allValues(request, "fetch_fields[album][]"),
                                                            allValues(request, "search_fields[album][]")));
                      }});
}

} // namespace tools

// The cover images that the catalogue's records name: "/covers/mixtapes/<id>-large.jpg" (300
// pixels a side) and "-huge.jpg" (600), and "/covers/singles/<id>.jpg" (300); each also as
// ".png". They are drawn for the record's identifier (CoverArt.h) and open to anyone, as covers
// on a public host are. An identifier the catalogue does not hold answers 404.

#include "tools/CatalogueData.h"
#include "tools/CoverArt.h"
#include "tools/ServiceRoutes.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace tools {

namespace {

constexpr int kLargeSide = 300;
constexpr int kHugeSide = 600;

int number(const std::ssub_match& match) {
    int value = 0;
    const std::string text = match.str();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void sendCover(httplib::Response& response, int seed, int side, const std::string& extension) {
    const CoverFormat format = extension == "png" ? CoverFormat::png : CoverFormat::jpeg;
    const auto bytes = encodedCover(seed, side, format);
    if (!bytes) {
        sendJSON(response, 500, nlohmann::json{{"error", "The cover could not be drawn"}});
        return;
    }
    response.status = 200;
    response.set_content(*bytes, format == CoverFormat::png ? "image/png" : "image/jpeg");
}

void notFound(httplib::Response& response) {
    sendJSON(response, 404, nlohmann::json{{"error", "Not found"}});
}

} // namespace

void addCoverRoutes(std::vector<Route>& routes) {
    routes.push_back(
        {"GET", std::regex("/covers/mixtapes/([0-9]{1,9})-(large|huge)\\.(jpg|png)"), Access::open,
         [](const auto&, auto& response, const auto& match, ServiceContext& context) {
             const int id = number(match[1]);
             if (!context.catalogue.hasMixtape(id)) {
                 notFound(response);
                 return;
             }
             sendCover(response, id, match[2] == "large" ? kLargeSide : kHugeSide, match[3].str());
         }});
    routes.push_back({"GET", std::regex("/covers/singles/([0-9]{1,9})\\.(jpg|png)"), Access::open,
                      [](const auto&, auto& response, const auto& match, ServiceContext& context) {
                          const int id = number(match[1]);
                          if (!context.catalogue.hasSingle(id)) {
                              notFound(response);
                              return;
                          }
                          // A single's cover differs from the cover of the mixtape with the same number.
                          sendCover(response, id + 1000000, kLargeSide, match[2].str());
                      }});
}

} // namespace tools

/*
 * Builds the HTTP client for the catalogue: create() parses and checks the base URL, then the
 * constructor adds the credential and the default header.
 */
#include "catalog/ORVAPIClient.h"

#include "catalog/ORVBuildSettings.h"

namespace {

constexpr char kCatalogBasePath[] = "/api/v1/";

} // namespace

// A null result is kept as well, so a host setting corrected later has no effect here.
std::shared_ptr<ORVAPIClient> ORVAPIClient::sharedClient() {
    static const std::shared_ptr<ORVAPIClient> client =
        create(std::string("https://") + ORVCatalogHost() + kCatalogBasePath);
    return client;
}

std::shared_ptr<ORVAPIClient> ORVAPIClient::create(std::string_view baseURL) {
    const auto url = net::URL::parse(baseURL);
    if (!url || !isUsableBaseURL(*url)) {
        return nullptr;
    }
    return std::make_shared<ORVAPIClient>(*url);
}

ORVAPIClient::ORVAPIClient(const net::URL& baseURL) : net::HTTPClient(baseURL) {
    setAuthorizationHeader(kUsername, ORVCatalogPassword());
    setDefaultHeader("Accept", "application/json");
}

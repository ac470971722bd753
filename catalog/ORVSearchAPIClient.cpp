/*
 * Builds the search client from the host setting and shares one instance; an unusable base URL is
 * rejected in create(), before any client is constructed.
 */
#include "catalog/ORVSearchAPIClient.h"

#include "catalog/ORVBuildSettings.h"

namespace {

// The client appends the final "/", so that paths land below document_types.
constexpr char kSearchBasePath[] = "/api/v1/engines/orvalo/document_types";

} // namespace

std::shared_ptr<ORVSearchAPIClient> ORVSearchAPIClient::sharedClient() {
    // A function-local static is initialised once even when threads race. A null result is kept
    // too, so later calls do not try again.
    static const std::shared_ptr<ORVSearchAPIClient> client =
        create(std::string("https://") + ORVSearchHost() + kSearchBasePath);
    return client;
}

std::shared_ptr<ORVSearchAPIClient> ORVSearchAPIClient::create(std::string_view baseURL) {
    const auto url = net::URL::parse(baseURL);
    if (!url || !isUsableBaseURL(*url)) {
        return nullptr;
    }
    return std::make_shared<ORVSearchAPIClient>(*url);
}

ORVSearchAPIClient::ORVSearchAPIClient(const net::URL& baseURL) : net::HTTPClient(baseURL) {
    setDefaultHeader("Accept", "application/json");
}

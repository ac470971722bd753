#pragma once

// The shared client of the catalogue service: the HTTP client on the base URL
// https://<ORVCatalogHost>/api/v1/ with the Basic credential of the user "orvalo_api" and the
// header "Accept: application/json". Created once, on the first call of sharedClient() from any
// thread, and kept for the life of the process; its configuration never changes afterwards.
// Requests may be issued from any thread; their handlers run on the main thread.

#include "net/HTTPClient.h"

#include <memory>
#include <string_view>

class ORVAPIClient : public net::HTTPClient {
  public:
    // The catalogue's user name for the Basic credential.
    static constexpr std::string_view kUsername = "orvalo_api";

    // The one client, made on the first call (with the settings in effect then); none when the
    // catalogue host setting gives no usable base URL.
    static std::shared_ptr<ORVAPIClient> sharedClient();

    // The HTTP client on baseURL, configured for the catalogue; none when baseURL is not usable.
    static std::shared_ptr<ORVAPIClient> create(std::string_view baseURL);

    explicit ORVAPIClient(const net::URL& baseURL);
};

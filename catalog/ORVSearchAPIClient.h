#pragma once

// The shared client of the search service: the HTTP client on the base URL
// https://<ORVSearchHost>/api/v1/engines/orvalo/document_types/ with the header
// "Accept: application/json" and no credential (each search carries the token in its form).
// Created once, on the first call of sharedClient() from any thread, and kept for the life of
// the process. Requests may be issued from any thread; their handlers run on the main thread.

#include "net/HTTPClient.h"

#include <memory>
#include <string_view>

class ORVSearchAPIClient : public net::HTTPClient {
  public:
    // The one client, made on the first call (with the settings in effect then); none when the
    // search host setting gives no usable base URL.
    static std::shared_ptr<ORVSearchAPIClient> sharedClient();

    // The HTTP client on baseURL, configured for the search service; none when baseURL is not usable.
    static std::shared_ptr<ORVSearchAPIClient> create(std::string_view baseURL);

    explicit ORVSearchAPIClient(const net::URL& baseURL);
};

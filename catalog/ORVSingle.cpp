/*
 * Fills singles from JSON by reusing ORVTrack's parsing and adding the cover and artist name. A
 * page request goes through ORVRequest, and its answer through listFromResponse() and create()
 * before it reaches the block.
 */
#include "catalog/ORVSingle.h"

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVAttributes.h"
#include "catalog/ORVRequest.h"

#include <nlohmann/json.hpp>

std::shared_ptr<ORVSingle> ORVSingle::create(const nlohmann::json& attributes) {
    const ORVAttributes a(attributes);
    auto single = std::make_shared<ORVSingle>();
    single->applyTrackAttributes(a);
    single->coverURL_ = a.url("cover_url");
    single->artistName_ = a.string("artist_name");
    return single;
}

ORVSingleList ORVSingle::listFromResponse(const nlohmann::json& response) {
    ORVSingleList list;
    if (response.is_array()) {
        list.reserve(response.size());
        for (const auto& element : response) {
            // An element that is not an object still becomes a single with absent values, so the
            // list keeps the array's length.
            list.push_back(create(element));
        }
    }
    return list;
}

void ORVSingle::newReleasesAtOffset(std::int32_t offset, std::int32_t count, ORVSingleListBlock block) {
    // Both handlers need the block, so they share one copy; moving it into one would leave the
    // other empty.
    auto shared = std::make_shared<ORVSingleListBlock>(std::move(block));
    ORVRequest::get(
        ORVAPIClient::sharedClient(), "singles/new_releases", {{"count", count}, {"offset", offset}},
        [shared](const nlohmann::json& value) {
            if (*shared) {
                (*shared)(ORVSingle::listFromResponse(value), std::nullopt);
            }
        },
        [shared](const net::Error& error) {
            if (*shared) {
                (*shared)({}, error);
            }
        });
}

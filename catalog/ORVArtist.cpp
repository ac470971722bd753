/*
 * Turns a JSON artist into a shared record, reading its keys through ORVAttributes.
 */
#include "catalog/ORVArtist.h"

#include "catalog/ORVAttributes.h"

#include <nlohmann/json.hpp>

std::shared_ptr<ORVArtist> ORVArtist::create() { return std::make_shared<ORVArtist>(); }

std::shared_ptr<ORVArtist> ORVArtist::create(const nlohmann::json& attributes) {
    const ORVAttributes a(attributes);
    auto artist = create();
    artist->setName(a.string("name"));
    artist->setIdentifier(a.integer("id"));
    // string() answers none for null and for a missing key, so null is tested first.
    artist->setTwitter(a.isNull("twitter") ? std::optional<std::string>("") : a.string("twitter"));
    return artist;
}

/*
 * Fetches mixtapes from the catalogue and search services and turns the JSON answers into
 * ORVMixtape objects. Requests pass their answer to a parsing function and then call the caller's
 * block with either a result or an error. A mixtape owns its tracks in ownedTracks_ and
 * trackBlocks_, while tracks_ is an optional ordered list of bare pointers to them. Tracks point
 * back weakly, and the track pointers handed out share ownership of the whole mixtape, so holding
 * one track keeps its mixtape and sibling tracks alive.
 */
#include "catalog/ORVMixtape.h"

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVAttributes.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVRequest.h"
#include "catalog/ORVSearchAPIClient.h"
#include "core/Platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The coartist "id" the catalogue sends for a mixtape without a second artist.
constexpr std::int32_t kNoCoartistIdentifier = -1;

// Sends a GET whose answer is a list of mixtapes.
void getMixtapeList(std::string_view path, const net::Parameters& parameters, ORVMixtapeListBlock block) {
    // The success and failure handlers both need the block, so they share one copy of it. An empty
    // block is allowed and skipped.
    auto shared = std::make_shared<ORVMixtapeListBlock>(std::move(block));
    ORVRequest::get(
        ORVAPIClient::sharedClient(), path, parameters,
        [shared](const nlohmann::json& value) {
            if (*shared) {
                (*shared)(ORVMixtape::listFromResponse(value), std::nullopt);
            }
        },
        [shared](const net::Error& error) {
            if (*shared) {
                (*shared)({}, error);
            }
        });
}

net::Parameters page(std::int32_t offset, std::int32_t count) {
    return {{"count", count}, {"offset", offset}};
}

// ORVArtist::create() reads this as a value that is not an object, which gives an artist with
// absent fields. Being static, it can be returned by reference.
const nlohmann::json& nullJSON() {
    static const nlohmann::json null;
    return null;
}

} // namespace

void ORVMixtape::newReleasesAtOffset(std::int32_t offset, std::int32_t count, ORVMixtapeListBlock block) {
    getMixtapeList("mixtapes/new_releases", page(offset, count), std::move(block));
}

void ORVMixtape::upcomingMixtapesAtOffset(std::int32_t offset, std::int32_t count,
                                          ORVMixtapeListBlock block) {
    getMixtapeList("mixtapes/upcoming", page(offset, count), std::move(block));
}

void ORVMixtape::popularMixtapesWithBlock(ORVMixtapeListBlock block) {
    getMixtapeList("mixtapes/popular", {}, std::move(block));
}

void ORVMixtape::mixtapeWithID(std::int32_t identifier, ORVMixtapeBlock block) {
    auto shared = std::make_shared<ORVMixtapeBlock>(std::move(block));
    ORVRequest::get(
        ORVAPIClient::sharedClient(), "mixtapes/" + std::to_string(identifier), {},
        [shared](const nlohmann::json& value) {
            if (*shared) {
                (*shared)(ORVMixtape::create(value), std::nullopt);
            }
        },
        [shared](const net::Error& error) {
            if (*shared) {
                (*shared)(nullptr, error);
            }
        });
}

void ORVMixtape::incrementView(std::int32_t identifier) {
    // No handlers are passed, so the caller learns nothing about the outcome.
    ORVRequest::get(ORVAPIClient::sharedClient(), "mixtapes/" + std::to_string(identifier) + "/record_view",
                    {}, nullptr, nullptr, ORVRequest::Delivery::once);
}

void ORVMixtape::mixtapesWithSearchQuery(std::string query, ORVMixtapeListBlock block) {
    const net::Parameters parameters = {
        {"auth_token", ORVSearchAuthToken()},
        {"q", std::move(query)},
        {"fetch_fields", net::Parameters{{"album", net::ParameterArray{"external_id", "title", "artist"}}}},
        {"search_fields", net::Parameters{{"album", net::ParameterArray{"title", "artist"}}}},
    };
    auto shared = std::make_shared<ORVMixtapeListBlock>(std::move(block));
    ORVRequest::post(
        ORVSearchAPIClient::sharedClient(), "album/search.json", parameters,
        [shared](const nlohmann::json& value) {
            if (*shared) {
                (*shared)(ORVMixtape::searchResultsFromResponse(value), std::nullopt);
            }
        },
        [shared](const net::Error& error) {
            if (*shared) {
                (*shared)({}, error);
            }
        },
        ORVRequest::Delivery::once);
}

std::shared_ptr<ORVMixtape> ORVMixtape::create() { return std::make_shared<ORVMixtape>(Key{}); }

std::shared_ptr<ORVMixtape> ORVMixtape::create(const nlohmann::json& attributes) {
    auto mixtape = create();
    mixtape->applyAttributes(attributes);
    return mixtape;
}

// An answer that is not an array gives an empty list. Elements are not filtered: one that is not
// an object still yields a mixtape, with identifier 0 and no title.
ORVMixtapeList ORVMixtape::listFromResponse(const nlohmann::json& response) {
    ORVMixtapeList list;
    if (response.is_array()) {
        list.reserve(response.size());
        for (const auto& element : response) {
            list.push_back(create(element));
        }
    }
    return list;
}

std::vector<std::shared_ptr<ORVMixtape>>
ORVMixtape::searchResultsFromResponse(const nlohmann::json& response) {
    ORVMixtapeList list;
    // The temporary readers may go away at once, because the pointers they return lead into
    // response itself.
    const auto* records = ORVAttributes(response).value("records");
    const auto* albums = records != nullptr ? ORVAttributes(*records).value("album") : nullptr;
    if (albums == nullptr || !albums->is_array()) {
        return list;
    }
    list.reserve(albums->size());
    for (const auto& element : *albums) {
        const ORVAttributes a(element);
        // Search records name their fields differently, so they are rebuilt in the catalogue's
        // form: "external_id": "42" becomes "id": "42", which applyAttributes() reads as 42.
        nlohmann::json mixtapeAttributes = nlohmann::json::object();
        if (const auto* id = a.value("external_id")) {
            mixtapeAttributes["id"] = *id;
        }
        if (const auto* title = a.value("title")) {
            mixtapeAttributes["title"] = *title;
        }
        nlohmann::json artistAttributes = nlohmann::json::object();
        if (const auto* name = a.value("artist")) {
            artistAttributes["name"] = *name;
        }
        auto mixtape = create(mixtapeAttributes);
        // The search sends the artist as a bare name, not an object, so the artist is built apart
        // and replaces the blank one that create() has set.
        mixtape->setArtist(ORVArtist::create(artistAttributes));
        list.push_back(std::move(mixtape));
    }
    return list;
}

// The mixtape must already be held by a shared_ptr, since shared_from_this() is used below; this
// work therefore can't move into the constructor.
void ORVMixtape::applyAttributes(const nlohmann::json& attributes) {
    const ORVAttributes a(attributes);
    identifier_ = a.integer("id");
    title_ = a.string("title");
    // The large cover suits a screen of scale 1; every other scale gets the huge one.
    frontCoverURL_ =
        a.url(core::Platform::screenScale() == 1.0 ? "front_cover_large_url" : "front_cover_huge_url");
    shortURL_ = a.url("short_url");

    const auto* artist = a.value("artist");
    // There is an artist even when the key is missing; its fields are then absent.
    artist_ = ORVArtist::create(artist != nullptr ? *artist : nullJSON());

    const auto* coartist = a.value("coartist");
    // Cleared first, so that applying new attributes doesn't leave an earlier coartist behind. An
    // object without "id" reads as 0, not -1, and so counts as a coartist.
    coartist_.reset();
    if (coartist != nullptr && coartist->is_object() &&
        ORVAttributes(*coartist).integer("id") != kNoCoartistIdentifier) {
        coartist_ = ORVArtist::create(*coartist);
    }

    const auto releasedAt = a.string("released_at");
    releasedAt_ = releasedAt ? core::parseTimestamp(*releasedAt) : std::nullopt;
    released_ = a.boolean("released");

    const auto* tracks = a.value("tracks");
    // An explicit null means no track list, whereas a missing key or a value of another type gives
    // an empty one.
    if (tracks != nullptr && tracks->is_null()) {
        tracks_.reset();
    } else {
        tracks_.emplace();
        if (tracks != nullptr && tracks->is_array()) {
            const auto self = shared_from_this();
            for (const auto& element : *tracks) {
                // The list takes the bare address. A stored pointer of the kind adopt() returns
                // would count as a reference to this mixtape and keep it alive for good.
                tracks_->push_back(ORVTrack::create(element, self).get());
            }
        }
    }
}

std::shared_ptr<ORVTrack> ORVMixtape::adopt(std::unique_ptr<ORVTrack> track) {
    track->mixtape_ = weak_from_this();
    ORVTrack* raw = track.get();
    ownedTracks_.push_back(std::move(track));
    // This aliasing pointer refers to the track but shares the mixtape's reference count, so no
    // separate owner ever deletes the track.
    return std::shared_ptr<ORVTrack>(shared_from_this(), raw);
}

// Makes count default tracks in one allocation and lists them in order, replacing the current
// list. The span lets the caller fill them in and is valid as long as the mixtape lives; a count
// of 0 gives an empty list and an empty span.
std::span<ORVTrack> ORVMixtape::makeTrackList(std::size_t count) {
    std::vector<ORVTrack*> list;
    list.reserve(count);
    if (count > 0) {
        // The array stays at its address when trackBlocks_ grows, so pointers into earlier blocks
        // remain good.
        auto& block = trackBlocks_.emplace_back(std::make_unique<ORVTrack[]>(count));
        const auto self = weak_from_this();
        for (std::size_t i = 0; i < count; ++i) {
            block[i].mixtape_ = self;
            list.push_back(&block[i]);
        }
    }
    // Replacing the list frees no tracks, so pointers handed out before stay usable.
    tracks_ = std::move(list);
    return count > 0 ? std::span<ORVTrack>(trackBlocks_.back().get(), count) : std::span<ORVTrack>();
}

ORVTrackList ORVMixtape::tracks() const {
    // Callers can't tell no list from an empty one here, as both come back empty.
    if (!tracks_) {
        return {};
    }
    const auto self = shared_from_this();
    ORVTrackList list;
    list.reserve(tracks_->size());
    for (ORVTrack* track : *tracks_) {
        list.emplace_back(self, track);
    }
    return list;
}

void ORVMixtape::setTracks(const std::optional<ORVTrackList>& tracks) {
    if (!tracks) {
        tracks_.reset();
        return;
    }
    std::vector<ORVTrack*> list;
    list.reserve(tracks->size());
    for (const auto& track : *tracks) {
        // Tracks of another mixtape are dropped, as are null entries: the list holds bare
        // pointers, and nothing here would keep a foreign track alive. Order and duplicates are
        // kept.
        if (track != nullptr && track->mixtape_.lock().get() == this) {
            list.push_back(track.get());
        }
    }
    tracks_ = std::move(list);
}

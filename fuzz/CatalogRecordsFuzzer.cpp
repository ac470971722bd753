// Arbitrary bytes through the HTTP client's reading of a JSON body (as an "application/json"
// answer) and every mapping of the catalogue's answers into records: a mixtape (with its tracks),
// a single, an artist, a track, the list answers and the search answer, at the screen scales that
// choose different cover keys. Every field is read back, so the URL accessors and the track list
// run too. Nothing may crash, throw or leak.

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"
#include "net/HTTPResponse.h"
#include "net/JSONRequestOperation.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

volatile std::size_t gSink;

void touch(const std::optional<net::URL>& url) {
    if (url) {
        gSink = gSink + url->absoluteString().size() + url->scheme().size() + url->host().size() +
                url->path().size() + url->query().size() + static_cast<std::size_t>(url->port().value_or(0)) +
                url->isFileURL();
    }
}

void touch(const std::optional<std::string>& text) { gSink = gSink + (text ? text->size() : 0); }

void touch(const std::shared_ptr<ORVArtist>& artist) {
    if (artist) {
        gSink = gSink + static_cast<std::size_t>(artist->identifier());
        touch(artist->name());
        touch(artist->twitter());
    }
}

void touch(const std::shared_ptr<ORVTrack>& track) {
    gSink = gSink + static_cast<std::size_t>(track->identifier() + track->position() + track->duration());
    touch(track->title());
    touch(track->playURL());
    gSink = gSink + (track->mixtape() != nullptr);
    if (const auto single = std::dynamic_pointer_cast<ORVSingle>(track)) {
        touch(single->coverURL());
        touch(single->artistName());
    }
}

void touch(const std::shared_ptr<ORVMixtape>& mixtape) {
    gSink = gSink + static_cast<std::size_t>(mixtape->identifier()) + mixtape->released() +
            mixtape->hasTrackList();
    touch(mixtape->artist());
    touch(mixtape->coartist());
    touch(mixtape->title());
    touch(mixtape->frontCoverURL());
    touch(mixtape->shortURL());
    if (mixtape->releasedAt()) {
        gSink = gSink + static_cast<std::size_t>(mixtape->releasedAt()->secondsSince1970 > 0);
    }
    for (const auto& track : mixtape->tracks()) {
        touch(track);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const net::HTTPResponse response = [] {
        net::HTTPResponse r;
        r.statusCode = 200;
        r.headers.set("Content-Type", "application/json");
        return r;
    }();
    const auto body =
        net::parseJSONBody(std::string_view(reinterpret_cast<const char*>(data), size), response);
    static const nlohmann::json kNoValue;
    const nlohmann::json& json = body.value != nullptr ? *body.value : kNoValue;
    for (const double scale : {1.0, 2.0}) {
        core::Platform::setScreenScale(scale);
        touch(ORVMixtape::create(json));
    }
    touch(ORVSingle::create(json));
    touch(ORVArtist::create(json));
    touch(ORVTrack::create(json, nullptr));
    touch(ORVTrack::create(json, ORVMixtape::create()));
    for (const auto& mixtape : ORVMixtape::listFromResponse(json)) {
        touch(mixtape);
    }
    for (const auto& single : ORVSingle::listFromResponse(json)) {
        touch(single);
    }
    for (const auto& mixtape : ORVMixtape::searchResultsFromResponse(json)) {
        touch(mixtape);
    }
    return 0;
}

#include "catalog/ORVTrack.h"

#include "catalog/ORVAttributes.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"

#include <nlohmann/json.hpp>

namespace {

// The catalogue serves track audio over https on its own host.
constexpr char kCatalogScheme[] = "https";

} // namespace

std::shared_ptr<ORVTrack> ORVTrack::create(const std::shared_ptr<ORVMixtape>& mixtape) {
    auto track = std::make_unique<ORVTrack>();
    if (mixtape == nullptr) {
        return std::shared_ptr<ORVTrack>(std::move(track));
    }
    return mixtape->adopt(std::move(track));
}

std::shared_ptr<ORVTrack> ORVTrack::create(const nlohmann::json& attributes,
                                           const std::shared_ptr<ORVMixtape>& mixtape) {
    auto track = create(mixtape);
    track->applyTrackAttributes(ORVAttributes(attributes));
    return track;
}

void ORVTrack::applyTrackAttributes(const ORVAttributes& a) {
    // A play URL is a path on the catalogue host; an empty path names no audio.
    if (const auto path = a.string("play_url"); path && !path->empty()) {
        playURL_ = ORVURL::withSchemeHostPath(kCatalogScheme, ORVCatalogHost(), *path);
    } else {
        playURL_.reset();
    }
    identifier_ = a.integer("id");
    title_ = a.string("title");
    position_ = a.integer("position");
    duration_ = a.integer("duration");
}

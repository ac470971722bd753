#include "catalog/ORVTrack.h"

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVAttributes.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVRequest.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters that stand for themselves in a URL path (RFC 3986 pchar and "/").
bool isPathCharacter(char c) {
    static constexpr std::string_view kOthers = "-._~!$&'()*+,;=:@/";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kOthers.find(c) != std::string_view::npos;
}

// The play URL of a catalogue track: https on the catalogue host with the value as its path,
// which gets a leading "/" when it has none and percent escapes for the characters that cannot
// stand in a path (escapes already in it stay). None when the host setting makes no URL.
std::optional<net::URL> playURLOnCatalogueHost(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "https://" + ORVCatalogHost();
    if (path.empty() || path.front() != '/') {
        text += '/';
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool escape = c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2]);
        if (isPathCharacter(c) || escape) {
            text += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
    }
    return net::URL::parse(text);
}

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

void ORVTrack::bumpTrackDownloadCount(std::int32_t identifier) {
    ORVRequest::get(ORVAPIClient::sharedClient(), "tracks/download", {{"id", identifier}}, nullptr, nullptr,
                    ORVRequest::Delivery::once);
}

void ORVTrack::applyTrackAttributes(const ORVAttributes& a) {
    // A play URL is a path on the catalogue host; an empty path names no audio.
    if (const auto path = a.string("play_url"); path && !path->empty()) {
        playURL_ = playURLOnCatalogueHost(*path);
    } else {
        playURL_.reset();
    }
    identifier_ = a.integer("id");
    title_ = a.string("title");
    position_ = a.integer("position");
    duration_ = a.integer("duration");
}

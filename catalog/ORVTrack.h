#pragma once

// One track: of a mixtape (its `mixtape` is set and the mixtape's track list holds it) or, as an
// ORVSingle, on its own. A plain record shared by reference and touched on the main thread only.
//
// Ownership: a track that belongs to a mixtape lives inside that mixtape's storage and shares the
// mixtape's lifetime. Every pointer to such a track is an aliasing pointer to the mixtape, so
// holding the track keeps the mixtape, its track list and its artists alive, while the mixtape's
// list refers to its tracks without a cycle. Such a track is made by create() with its mixtape,
// which therefore cannot change afterwards. See docs/ARCHITECTURE.md.

#include "net/URL.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ORVAttributes;
class ORVMixtape;

class ORVTrack {
  public:
    // Every field zero or none; with a mixtape the track belongs to it (it is not added to the
    // mixtape's list: setTracks() does that).
    static std::shared_ptr<ORVTrack> create(const std::shared_ptr<ORVMixtape>& mixtape = nullptr);
    // From a track object of the catalogue: "id", "title", "position", "duration" (integers and a
    // string) and "play_url", a path on the catalogue host that becomes https://<host><path>. A
    // value that is not an object gives every field its absent value.
    static std::shared_ptr<ORVTrack> create(const nlohmann::json& attributes,
                                            const std::shared_ptr<ORVMixtape>& mixtape);

    // GET "tracks/download" with "id": counts a download of the track, fire and forget. Callable
    // from any thread.
    static void bumpTrackDownloadCount(std::int32_t identifier);

    ORVTrack() = default;
    ORVTrack(const ORVTrack&) = delete;
    ORVTrack& operator=(const ORVTrack&) = delete;
    virtual ~ORVTrack() = default;

    std::int32_t identifier() const { return identifier_; }
    void setIdentifier(std::int32_t identifier) { identifier_ = identifier; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::int32_t position() const { return position_; }
    void setPosition(std::int32_t position) { position_ = position; }
    // An https URL on the catalogue host for a catalogue track, a file URL for a downloaded one.
    const std::optional<net::URL>& playURL() const { return playURL_; }
    void setPlayURL(std::optional<net::URL> url) { playURL_ = std::move(url); }
    // The mixtape this track belongs to; none for a single.
    std::shared_ptr<ORVMixtape> mixtape() const { return mixtape_.lock(); }
    std::int32_t duration() const { return duration_; }
    void setDuration(std::int32_t seconds) { duration_ = seconds; }

  protected:
    void applyTrackAttributes(const ORVAttributes& attributes);

  private:
    friend class ORVMixtape;

    std::int32_t identifier_ = 0;
    std::optional<std::string> title_;
    std::int32_t position_ = 0;
    std::optional<net::URL> playURL_;
    std::weak_ptr<ORVMixtape> mixtape_; // set once, by the mixtape that owns this track
    std::int32_t duration_ = 0;
};

using ORVTrackList = std::vector<std::shared_ptr<ORVTrack>>;

#pragma once

// One mixtape of the catalogue with its artists and its track list. A plain record shared by
// reference (screens, the player and the download queue hold the very same object); built from
// the catalogue's JSON or from plain values through create() and the setters. Main thread only.
//
// Ownership: the mixtape owns every track made for it (ORVTrack::create with this mixtape) and
// hands them out as aliasing pointers that share its own lifetime, so a held track keeps the
// mixtape, its track list and its artists alive and nothing forms a reference cycle. Tracks
// removed from the list stay valid for whoever still holds them. See docs/ARCHITECTURE.md.

#include "catalog/ORVArtist.h"
#include "catalog/ORVTrack.h"
#include "core/Date.h"
#include "net/Error.h"
#include "net/URL.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ORVMixtape;

using ORVMixtapeList = std::vector<std::shared_ptr<ORVMixtape>>;
// Completions of the requests: called exactly once, on the main thread, after the request call
// has returned; on success with the result and no error, on failure with no result (an empty
// list, a null mixtape) and the error.
using ORVMixtapeListBlock =
    std::function<void(const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error)>;
using ORVMixtapeBlock =
    std::function<void(const std::shared_ptr<ORVMixtape>& mixtape, const std::optional<net::Error>& error)>;

class ORVMixtape : public std::enable_shared_from_this<ORVMixtape> {
    struct Key {
        explicit Key() = default;
    };

  public:
    // Every field zero, false or none (no artist, no track list).
    static std::shared_ptr<ORVMixtape> create();
    // From a mixtape object of the catalogue, key by key; the tracks under "tracks" belong to the
    // new mixtape. A value that is not an object gives every field its absent value (an empty
    // artist and an empty track list).
    static std::shared_ptr<ORVMixtape> create(const nlohmann::json& attributes);

    // The mixtapes of a list answer, in its order: each element of a JSON array mapped by
    // create(); anything but an array gives an empty list.
    static ORVMixtapeList listFromResponse(const nlohmann::json& response);
    // The partial mixtapes of a search answer: for each element of "records"."album", in order, a
    // mixtape with only the identifier (its "external_id"), the title ("title") and an artist
    // with only a name ("artist"). No "records" or no "album" list gives an empty list.
    static ORVMixtapeList searchResultsFromResponse(const nlohmann::json& response);

    // Requests to the catalogue (and, for the search, the search service). They may be called
    // from any thread; nothing is cached, retried or cancellable.
    //
    // GET "mixtapes/new_releases" and "mixtapes/upcoming" with "count" and "offset": a page of the
    // feed. GET "mixtapes/popular": the popular list.
    static void newReleasesAtOffset(std::int32_t offset, std::int32_t count, ORVMixtapeListBlock block);
    static void upcomingMixtapesAtOffset(std::int32_t offset, std::int32_t count, ORVMixtapeListBlock block);
    static void popularMixtapesWithBlock(ORVMixtapeListBlock block);
    // GET "mixtapes/<identifier>": the mixtape with its tracks (an answer without a value gives a
    // mixtape with every field absent).
    static void mixtapeWithID(std::int32_t identifier, ORVMixtapeBlock block);
    // GET "mixtapes/<identifier>/record_view", fire and forget.
    static void incrementView(std::int32_t identifier);
    // POST "album/search.json" to the search service with the token, the query text as given, and
    // the fetch and search fields: partial mixtapes (see searchResultsFromResponse).
    static void mixtapesWithSearchQuery(std::string query, ORVMixtapeListBlock block);

    explicit ORVMixtape(Key) {}
    ORVMixtape(const ORVMixtape&) = delete;
    ORVMixtape& operator=(const ORVMixtape&) = delete;

    std::int32_t identifier() const { return identifier_; }
    void setIdentifier(std::int32_t identifier) { identifier_ = identifier; }
    const std::shared_ptr<ORVArtist>& artist() const { return artist_; }
    void setArtist(std::shared_ptr<ORVArtist> artist) { artist_ = std::move(artist); }
    const std::shared_ptr<ORVArtist>& coartist() const { return coartist_; }
    void setCoartist(std::shared_ptr<ORVArtist> coartist) { coartist_ = std::move(coartist); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<net::URL>& frontCoverURL() const { return frontCoverURL_; }
    void setFrontCoverURL(std::optional<net::URL> url) { frontCoverURL_ = std::move(url); }
    const std::optional<core::Date>& releasedAt() const { return releasedAt_; }
    void setReleasedAt(std::optional<core::Date> date) { releasedAt_ = date; }
    bool released() const { return released_; }
    void setReleased(bool released) { released_ = released; }

    // The tracks in play order, as a new list of pointers to the same records; empty when the
    // mixtape has no list. No list and an empty list both mean that the tracks are still to be
    // fetched; hasTrackList() tells them apart (no list: the service sent null, or a plain record).
    ORVTrackList tracks() const;
    bool hasTrackList() const { return tracks_.has_value(); }
    // Replaces the list (none: no list). Only tracks that belong to this mixtape can be in it
    // (the others are left out): this keeps the records free of reference cycles.
    void setTracks(const std::optional<ORVTrackList>& tracks);
    // Replaces the list by count fresh tracks of this mixtape (every field zero or none), made in
    // one block of its storage, and answers them, in list order, for their fields to be set. A
    // quick way of building a mixtape with many tracks.
    std::span<ORVTrack> makeTrackList(std::size_t count);

    const std::optional<net::URL>& shortURL() const { return shortURL_; }
    void setShortURL(std::optional<net::URL> url) { shortURL_ = std::move(url); }

  private:
    friend class ORVTrack;

    // Takes the track into this mixtape's storage and answers it as an aliasing pointer.
    std::shared_ptr<ORVTrack> adopt(std::unique_ptr<ORVTrack> track);
    void applyAttributes(const nlohmann::json& attributes);

    std::int32_t identifier_ = 0;
    std::shared_ptr<ORVArtist> artist_;
    std::shared_ptr<ORVArtist> coartist_;
    std::optional<std::string> title_;
    std::optional<net::URL> frontCoverURL_;
    std::optional<core::Date> releasedAt_;
    bool released_ = false;
    std::optional<std::vector<ORVTrack*>> tracks_; // into ownedTracks_ and trackBlocks_
    std::optional<net::URL> shortURL_;

    // Every track made for this mixtape: one by one, and in blocks by makeTrackList().
    std::vector<std::unique_ptr<ORVTrack>> ownedTracks_;
    std::vector<std::unique_ptr<ORVTrack[]>> trackBlocks_;
};

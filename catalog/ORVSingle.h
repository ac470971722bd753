#pragma once

// A track published on its own: no mixtape, with its own cover and artist name. A plain record
// shared by reference; main thread only. Consumers tell a single from a mixtape's track by its
// class (std::dynamic_pointer_cast<ORVSingle>).

#include "catalog/ORVTrack.h"
#include "net/Error.h"

#include <functional>

class ORVSingle;

using ORVSingleList = std::vector<std::shared_ptr<ORVSingle>>;
// Called exactly once, on the main thread, after the request call has returned: the singles and
// no error, or an empty list and the error.
using ORVSingleListBlock =
    std::function<void(const ORVSingleList& singles, const std::optional<net::Error>& error)>;

class ORVSingle : public ORVTrack {
  public:
    // From a single object: the track's keys (no mixtape), then "cover_url" (URL) and
    // "artist_name" (string; null gives none).
    static std::shared_ptr<ORVSingle> create(const nlohmann::json& attributes);
    // The singles of a list answer, in its order; anything but a JSON array gives an empty list.
    static ORVSingleList listFromResponse(const nlohmann::json& response);

    // GET "singles/new_releases" with "count" and "offset": a page of the new singles. Callable
    // from any thread.
    static void newReleasesAtOffset(std::int32_t offset, std::int32_t count, ORVSingleListBlock block);

    const std::optional<net::URL>& coverURL() const { return coverURL_; }
    const std::optional<std::string>& artistName() const { return artistName_; }

  private:
    std::optional<net::URL> coverURL_;
    std::optional<std::string> artistName_;
};

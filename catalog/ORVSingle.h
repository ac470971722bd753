#pragma once

// A track published on its own: no mixtape, with its own cover and artist name. A plain record
// shared by reference; main thread only. Consumers tell a single from a mixtape's track by its
// class (std::dynamic_pointer_cast<ORVSingle>).

#include "catalog/ORVTrack.h"

class ORVSingle : public ORVTrack {
  public:
    // From a single object: the track's keys (no mixtape), then "cover_url" (URL) and
    // "artist_name" (string; null gives none).
    static std::shared_ptr<ORVSingle> create(const nlohmann::json& attributes);
    // The singles of a list answer, in its order; anything but a JSON array gives an empty list.
    static std::vector<std::shared_ptr<ORVSingle>> listFromResponse(const nlohmann::json& response);

    const std::optional<ORVURL>& coverURL() const { return coverURL_; }
    const std::optional<std::string>& artistName() const { return artistName_; }

  private:
    std::optional<ORVURL> coverURL_;
    std::optional<std::string> artistName_;
};

#pragma once

// The sample catalogue that the local service serves: artists, mixtapes with their tracks and
// singles, read from a JSON file, and rendered into the service's answers (covers, short links
// and audio paths on the service's own host). The view and download counters change as requests
// arrive; everything is safe to call from the service's worker threads.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct GeneratedCatalogue;

class CatalogueData {
  public:
    // Nothing, with the reason in error, when the file cannot be read or is not a catalogue.
    static std::unique_ptr<CatalogueData> load(const std::filesystem::path& file, std::string& error);
    // The made-up catalogue that GeneratedCatalogue describes (CatalogueService.h).
    static std::unique_ptr<CatalogueData> generate(const GeneratedCatalogue& catalogue);

    // host is "127.0.0.1:<port>", the authority that URLs in the answers name.
    nlohmann::json newReleases(int offset, int count, const std::string& host) const;
    nlohmann::json upcoming(int offset, int count, const std::string& host) const;
    nlohmann::json popular(const std::string& host) const;
    std::optional<nlohmann::json> mixtape(int identifier, const std::string& host) const;
    nlohmann::json newSingles(int offset, int count, const std::string& host) const;

    // The search answer: mixtapes whose search fields hold every word of query (ignoring ASCII
    // case), each with the fetch fields (all of them when none are named).
    nlohmann::json search(const std::string& query, const std::vector<std::string>& fetchFields,
                          const std::vector<std::string>& searchFields) const;

    // The duration in seconds of a mixtape track or of a single, or nothing for an unknown one.
    std::optional<int> trackDuration(int identifier) const;
    std::optional<int> singleDuration(int identifier) const;

    // Whether the catalogue holds a mixtape or a single of that identifier (their covers exist).
    bool hasMixtape(int identifier) const;
    bool hasSingle(int identifier) const;

    // The counters: the new count, or nothing for an unknown identifier.
    std::optional<int> recordView(int mixtapeIdentifier);
    std::optional<int> recordDownload(int trackIdentifier);

  private:
    explicit CatalogueData(nlohmann::json data);

    const nlohmann::json* artist(const nlohmann::json& identifier) const;
    nlohmann::json renderArtist(const nlohmann::json& identifier) const;
    nlohmann::json renderMixtape(const nlohmann::json& mixtape, bool withTracks,
                                 const std::string& host) const;
    nlohmann::json renderSingle(const nlohmann::json& single, const std::string& host) const;
    std::vector<const nlohmann::json*> mixtapesWhere(bool released) const;
    std::string searchText(const nlohmann::json& mixtape, const std::string& field) const;

    const nlohmann::json data_;

    mutable std::mutex mutex_; // guards the counters
    std::map<int, int> views_;
    std::map<int, int> downloads_;
};

} // namespace tools

#pragma once

// The MP3 audio of the local catalogue service: the answers that tests set for paths, and the
// tones made for the catalogue's tracks and singles (one per path, made on first request and
// kept). Safe to call from the service's worker threads.

#include "tools/CatalogueService.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tools {

class CatalogueData;

class ServiceAudio {
  public:
    void set(std::string path, AudioAnswer answer);
    void clear();

    // The answer set for path, else the tone of the catalogue's track ("tracks") or single
    // ("singles") with that identifier; nothing for an unknown one.
    std::shared_ptr<const AudioAnswer> find(const std::string& path, const std::string& kind, int identifier,
                                            const CatalogueData& catalogue);

  private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const AudioAnswer>> set_;
    std::map<std::string, std::shared_ptr<const AudioAnswer>> made_;
};

} // namespace tools

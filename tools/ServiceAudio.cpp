/*
 * Finds the audio for a path: an answer set for it comes first, then a tone already made, then a
 * newly encoded one. Answers are shared and immutable, so one already handed out outlives set()
 * and clear().
 */
#include "tools/ServiceAudio.h"

#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueData.h"

namespace tools {

void ServiceAudio::set(std::string path, AudioAnswer answer) {
    std::lock_guard lock(mutex_);
    set_[std::move(path)] = std::make_shared<const AudioAnswer>(std::move(answer));
}

void ServiceAudio::clear() {
    std::lock_guard lock(mutex_);
    set_.clear();
}

std::shared_ptr<const AudioAnswer> ServiceAudio::find(const std::string& path, const std::string& kind,
                                                      int identifier, const CatalogueData& catalogue) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = set_.find(path); found != set_.end()) {
            return found->second;
        }
        if (const auto found = made_.find(path); found != made_.end()) {
            return found->second;
        }
    }
    // The lock is released by now, so a slow encoding does not hold up other requests.
    const auto seconds =
        kind == "tracks" ? catalogue.trackDuration(identifier) : catalogue.singleDuration(identifier);
    if (!seconds) {
        return nullptr;
    }
    // A tone of the track's length, its pitch telling the tracks apart.
    auto options = tonemp3::steadyTone(std::max(1, *seconds), 220.0 + 20.0 * (identifier % 20));
    options.quality = 9;
    auto tone = tonemp3::encodeTone(options);
    if (!tone) {
        return nullptr;
    }
    auto answer = std::make_shared<const AudioAnswer>(AudioAnswer{std::move(tone->bytes)});
    std::lock_guard lock(mutex_);
    // If two threads made the same tone, emplace keeps the first and both return it.
    return made_.emplace(path, std::move(answer)).first->second;
}

} // namespace tools

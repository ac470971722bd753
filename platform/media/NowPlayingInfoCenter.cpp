/*
 * Keeps one optional dictionary, an update count and a change handler under a single mutex. A set
 * replaces the dictionary and then calls the handler, and the typed reads all go through value(),
 * which copies out under the lock.
 */
#include "media/NowPlayingInfoCenter.h"

namespace media {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static NowPlayingInfoCenter* center = new NowPlayingInfoCenter(); // lives for the whole process
    return *center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    std::shared_ptr<const ChangeHandler> handler;
    {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
        ++updates_;
        // The shared copy keeps the handler alive if it is replaced during the call, and calling
        // it after the lock is released lets it read the center.
        handler = changeHandler_;
    }
    if (handler) {
        (*handler)();
    }
}

void NowPlayingInfoCenter::setChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(mutex_);
    // An empty function is stored as null, because calling one would throw.
    changeHandler_ = handler ? std::make_shared<const ChangeHandler>(std::move(handler)) : nullptr;
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::uint64_t NowPlayingInfoCenter::updateCount() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

template <typename T> std::optional<T> NowPlayingInfoCenter::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!info_) {
        return std::nullopt;
    }
    const auto it = info_->find(key);
    if (it == info_->end()) {
        return std::nullopt;
    }
    // Types must match exactly: a duration stored as the integer 180 is not found by number().
    if (const T* v = std::get_if<T>(&it->second)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<std::string> NowPlayingInfoCenter::string(std::string_view key) const {
    return value<std::string>(key);
}

std::optional<std::int64_t> NowPlayingInfoCenter::integer(std::string_view key) const {
    return value<std::int64_t>(key);
}

std::optional<double> NowPlayingInfoCenter::number(std::string_view key) const { return value<double>(key); }

std::optional<MediaItemArtwork> NowPlayingInfoCenter::artwork() const {
    return value<MediaItemArtwork>(MPMediaItemPropertyArtwork);
}

} // namespace media

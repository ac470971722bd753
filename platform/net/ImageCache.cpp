/*
 * A least-recently-used cache made of a list in order of use and a map from URL text to list
 * position. totalCost_ is the sum of the listed entries' costs, so the three must change together.
 */
#include "net/ImageCache.h"

#include "core/RunLoop.h"
#include "ui/Image.h"

namespace net {

ImageCache::ImageCache(std::size_t costLimit) : costLimit_(costLimit) {}

std::size_t ImageCache::costOf(const ui::Image& image) {
    return static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 4;
}

std::shared_ptr<ui::Image> ImageCache::cachedImageForURL(const URL& url) {
    core::RunLoop::main().assertMainThread();
    const auto found = index_.find(url.absoluteString());
    if (found == index_.end()) {
        return nullptr;
    }
    // splice relinks the node without copying it, so the iterator stored in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->image;
}

void ImageCache::cacheImage(std::shared_ptr<ui::Image> image, const URL& url) {
    core::RunLoop::main().assertMainThread();
    if (!image) {
        return;
    }
    const std::string& key = url.absoluteString();
    // The old entry goes before the size check, so a replacement too large to keep leaves the URL
    // uncached instead of answering with the old image.
    if (const auto found = index_.find(key); found != index_.end()) {
        totalCost_ -= found->second->cost;
        entries_.erase(found->second);
        index_.erase(found);
    }
    const std::size_t cost = costOf(*image);
    if (cost > costLimit_) {
        return;
    }
    entries_.push_front({key, std::move(image), cost});
    index_.emplace(key, entries_.begin());
    totalCost_ += cost;
    evictToLimit();
}

void ImageCache::removeAllImages() {
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
}

void ImageCache::evictToLimit() {
    while (totalCost_ > costLimit_ && !entries_.empty()) {
        const Entry& last = entries_.back();
        totalCost_ -= last.cost;
        // The key lives inside the entry, so the index must be cleared before pop_back destroys
        // it.
        index_.erase(last.key);
        entries_.pop_back();
    }
}

} // namespace net

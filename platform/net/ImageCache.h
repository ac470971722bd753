#pragma once

// An in-memory cache of loaded images by URL, for image loading into image views: the least
// recently used images are dropped once the pixels held pass a cost limit (4 bytes a pixel). An
// image larger than the whole limit is not kept. Main thread only.

#include "net/URL.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace net {

class ImageCache {
  public:
    static constexpr std::size_t kDefaultCostLimit = std::size_t{64} << 20;

    explicit ImageCache(std::size_t costLimit = kDefaultCostLimit);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image kept for the URL (which becomes the most recently used), or nullptr.
    std::shared_ptr<ui::Image> cachedImageForURL(const URL& url);
    void cacheImage(std::shared_ptr<ui::Image> image, const URL& url);
    void removeAllImages();

    std::size_t count() const { return entries_.size(); }
    std::size_t totalCost() const { return totalCost_; }
    std::size_t costLimit() const { return costLimit_; }

    static std::size_t costOf(const ui::Image& image);

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<ui::Image> image;
        std::size_t cost;
    };
    void evictToLimit();

    std::size_t costLimit_;
    std::size_t totalCost_ = 0;
    std::list<Entry> entries_; // most recently used first
    std::map<std::string, std::list<Entry>::iterator, std::less<>> index_;
};

} // namespace net

#pragma once

// The cover image store: cover images kept as PNG files "<key>.png" in the Caches folder, so the
// lock screen, the now-playing bar, the player and the mixtape screen can show a cover without
// fetching it again. No memory cache and no eviction: an entry lives until it is overwritten or
// the folder is emptied. The keys in use are "mixtape-%d" and "single-%d". Main thread.

#include "ui/Image.h"

#include <memory>
#include <string_view>

class ORVCachedImageController {
  public:
    ORVCachedImageController() = delete;

    // The image stored under the key, read anew (its pixels are decoded when first drawn, and its
    // PNG bytes are the file's); none when there is no file or it is not an image.
    static std::shared_ptr<ui::Image> cachedImageWithIdentifier(std::string_view key);
    // Stores the image as PNG under the key, replacing the old file only once the new one is
    // complete. A missing image writes nothing; a failed write is ignored.
    static void cacheImage(const std::shared_ptr<ui::Image>& image, std::string_view key);
};

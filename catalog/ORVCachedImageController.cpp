/*
 * Maps a key to a PNG file in the Caches folder, for reading and writing alike, so both sides
 * agree on the path.
 */
#include "catalog/ORVCachedImageController.h"

#include "core/Files.h"
#include "core/Folders.h"

#include <string>

namespace {

std::filesystem::path fileForKey(std::string_view key) {
    return core::Folders::cachesDirectory() / (std::string(key) + ".png");
}

} // namespace

std::shared_ptr<ui::Image> ORVCachedImageController::cachedImageWithIdentifier(std::string_view key) {
    return ui::Image::imageWithContentsOfFile(fileForKey(key));
}

void ORVCachedImageController::cacheImage(const std::shared_ptr<ui::Image>& image, std::string_view key) {
    if (!image) {
        return;
    }
    // Encoding comes first, so an image that can't be encoded leaves the old file in place.
    if (const auto png = image->PNGRepresentation()) {
        core::writeFileAtomically(fileForKey(key), *png);
    }
}

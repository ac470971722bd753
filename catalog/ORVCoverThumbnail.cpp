/*
 * Draws the cached cover into a small square bitmap, encodes it as PNG and writes it to Documents,
 * then marks the file as excluded from backup.
 */
#include "catalog/ORVCoverThumbnail.h"

#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Platform.h"
#include "ui/BitmapContext.h"

#include <fstream>
#include <string>

void writeCoverThumbnailForMixtape(std::int32_t mixtapeIdentifier) {
    const double side = core::Platform::screenScale() == 2.0 ? 88.0 : 44.0;
    // With scale 1.0 a point is one pixel, so side is the pixel size of the file.
    ui::BitmapContext bitmap(ui::Size{side, side}, 1.0);
    const std::string id = std::to_string(mixtapeIdentifier);
    if (const auto cover = ORVCachedImageController::cachedImageWithIdentifier("mixtape-" + id)) {
        bitmap.context().drawImage(*cover, ui::Rect{0, 0, side, side});
    }
    const auto image = bitmap.image();
    const auto png = image ? image->PNGRepresentation() : std::nullopt;
    if (!png) {
        return;
    }
    const auto path = filePathForFileInDocumentsDirectory(id + ".png");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(png->data(), static_cast<std::streamsize>(png->size()));
    }
    // The attribute belongs to the file, so it is set once the block above has created, flushed
    // and closed it.
    core::setExtendedAttribute(path, core::kBackupExclusionAttribute, 1);
}

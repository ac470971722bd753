#pragma once

// The cover thumbnail of a downloaded mixtape: "<identifier>.png" in the Documents folder, the
// cover cached under "mixtape-<identifier>" stretched over a square of 88 x 88 pixels on a screen
// of scale 2.0 and 44 x 44 on any other, wholly transparent without a cached cover. The file is
// kept out of device backups. Written when tracks of the mixtape are picked for download; shown
// by the library screen. Failures are not reported. Main thread.

#include <cstdint>

void writeCoverThumbnailForMixtape(std::int32_t mixtapeIdentifier);

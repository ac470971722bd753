#pragma once

// The sample cover art that the local catalogue service serves: an opaque square picture drawn
// with cairo for a seed (the record's identifier), the same for the same seed and side, in PNG or
// JPEG. Safe on any thread.

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace tools {

enum class CoverFormat { png, jpeg };

// A cover of side x side pixels (1 to 2048), or nullptr outside that range.
std::shared_ptr<ui::Image> drawCover(int seed, int side);
// The cover's bytes in the format; none when drawing or encoding failed.
std::optional<std::string> encodedCover(int seed, int side, CoverFormat format);
// Baseline JPEG of an image's pixels (alpha dropped), quality 1 to 100.
std::optional<std::string> encodeJPEG(const ui::Image& image, int quality = 90);

} // namespace tools

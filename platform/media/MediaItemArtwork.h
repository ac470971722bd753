#pragma once

// The artwork of the now-playing information: an image kept as its encoded bytes (PNG or JPEG)
// with its size in points, made from whatever image type the caller has. A value type.

#include <string>

namespace media {

class MediaItemArtwork {
  public:
    MediaItemArtwork(std::string encodedImage, double width, double height)
        : encodedImage_(std::move(encodedImage)), width_(width), height_(height) {}

    const std::string& encodedImage() const { return encodedImage_; }
    double width() const { return width_; }
    double height() const { return height_; }

    bool operator==(const MediaItemArtwork&) const = default;

  private:
    std::string encodedImage_;
    double width_;
    double height_;
};

} // namespace media

#pragma once

// The artwork of the now-playing information: an image kept as its encoded bytes (PNG or JPEG)
// with its size in points, made from whatever image type the caller has. The bytes are shared,
// not copied, between copies of the artwork (an image's own PNG bytes can be handed over as they
// are), so the information can be rebuilt and passed between threads cheaply. A value type.

#include <memory>
#include <string>

namespace media {

class MediaItemArtwork {
  public:
    MediaItemArtwork(std::string encodedImage, double width, double height)
        : MediaItemArtwork(std::make_shared<const std::string>(std::move(encodedImage)), width, height) {}
    // Takes the shared bytes; none counts as empty.
    MediaItemArtwork(std::shared_ptr<const std::string> encodedImage, double width, double height)
        : encodedImage_(encodedImage ? std::move(encodedImage) : std::make_shared<const std::string>()),
          width_(width), height_(height) {}

    const std::string& encodedImage() const { return *encodedImage_; }
    const std::shared_ptr<const std::string>& sharedEncodedImage() const { return encodedImage_; }
    double width() const { return width_; }
    double height() const { return height_; }

    bool operator==(const MediaItemArtwork& other) const {
        return width_ == other.width_ && height_ == other.height_ &&
               (encodedImage_ == other.encodedImage_ || *encodedImage_ == *other.encodedImage_);
    }

  private:
    std::shared_ptr<const std::string> encodedImage_; // never null
    double width_;
    double height_;
};

} // namespace media

#pragma once

// An image: premultiplied 32-bit pixels (a cairo image surface) with a scale, the number of
// pixels per point, so that a 88 x 88-pixel image of scale 2 is 44 x 44 points. A resizable image
// also carries cap insets, which make it draw in nine parts. Decoded from PNG
// or JPEG bytes or loaded by name from the application's resources, encoded to PNG. Immutable once made; may
// be made and read on any thread.
//
// An image made from PNG bytes keeps those bytes: its PNG representation is them, never a new
// encoding, and its pixels are decoded only when they are first needed (drawn or read), unless
// the caller asks for them at once. The bytes are checked when the image is made (signature,
// header and size limits, every chunk whole with its checksum, the end chunk), so damaged or
// truncated data gives no image; compressed data that passes those checks and still fails to
// decode later gives transparent pixels. Any other image encodes its PNG bytes once, on first
// request, and keeps them.

#include "ui/Geometry.h"

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// When the pixels of PNG data are decoded: when first needed, or at once (where decoding belongs
// on the calling thread, such as a worker). JPEG data is always decoded at once.
enum class ImageDecoding { whenNeeded, immediately };

class Image {
  public:
    // One pixel with straight (not premultiplied) components.
    struct Pixel {
        std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        bool operator==(const Pixel&) const = default;
    };

    // The largest image decoded, per side and in pixels; larger ones count as undecodable.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 25;

    // Decodes PNG or JPEG bytes (told apart by their signature); nullptr for anything else,
    // for damaged or truncated data and for images beyond the limits above.
    static std::shared_ptr<Image> imageWithData(std::string_view data, double scale = 1.0,
                                                ImageDecoding decoding = ImageDecoding::whenNeeded);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path,
                                                          double scale = 1.0,
                                                          ImageDecoding decoding = ImageDecoding::whenNeeded);
    // An application image by file name ("pause.png"; the extension may be left out) from the
    // platform's resource folder (core::Platform::resourceDirectory), in the variant for the main
    // screen's scale ("pause@2x.png" at scale 2, with that scale) or, failing that, another one
    // (the nearest larger, then smaller). None for a name with a folder part or without such an
    // image. Each file is decoded once and the image kept for later calls.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    // Takes over a cairo image surface (any format; it is converted to 32-bit ARGB). nullptr when
    // the surface is in an error state.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    // The size in points: pixels divided by the scale.
    Size size() const;

    // PNG bytes (straight alpha), or none when encoding failed.
    std::optional<std::string> PNGRepresentation() const;
    // The same bytes, shared rather than copied (the ones the image was made from, or its one
    // encoding); nullptr when encoding failed.
    std::shared_ptr<const std::string> PNGData() const;
    // Whether the pixels have been decoded (or the image was made from pixels).
    bool hasDecodedPixels() const;
    bool writePNG(const std::filesystem::path& path) const;

    Pixel pixelAt(int x, int y) const;

    // The same pixels, resizable: drawn into a rectangle in nine parts, the four corners that the
    // insets (in points) cut off keep their size, the edges between them stretch along their
    // length and the middle both ways; drawn at the image's own size it looks the same as this
    // image. Insets are kept within the image; all-zero insets give an image that stretches whole.
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets capInsets) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    // Whether it draws in nine parts (it has insets other than zero).
    bool isResizable() const { return !(capInsets_ == EdgeInsets{}); }

    // The pixels, for drawing with cairo (decoded now if they were not yet); do not change them.
    cairo_surface_t* surface() const;
    // The pixels reduced (good filter) to a smaller pixel size, as a new reference the caller
    // destroys: made on the first call for that size and kept, one size at a time, for the next
    // ones, so that an image drawn smaller again and again (a cover in a grid tile) is reduced
    // once. nullptr for a size that is not smaller on both sides. Any thread.
    cairo_surface_t* reducedSurface(int pixelWidth, int pixelHeight) const;

    struct Private {};
    Image(Private, cairo_surface_t* surface, double scale);
    Image(Private, std::shared_ptr<const std::string> png, int pixelWidth, int pixelHeight, double scale);

  private:
    // Decodes the kept PNG bytes once; false when they did not decode (the pixels are then
    // transparent).
    bool decodePixels() const;

    int pixelWidth_;
    int pixelHeight_;
    double scale_;
    mutable std::once_flag decodeOnce_;
    mutable cairo_surface_t* surface_; // set once, under decodeOnce_ when made from PNG bytes
    mutable std::atomic<bool> decoded_;
    mutable std::once_flag encodeOnce_;
    mutable std::shared_ptr<const std::string> png_; // set once, under encodeOnce_ when made from pixels
    EdgeInsets capInsets_;
    mutable std::mutex reducedMutex_;
    mutable cairo_surface_t* reduced_ = nullptr; // under reducedMutex_
};

} // namespace ui

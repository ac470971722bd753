/*
 * Turns PNG and JPEG bytes into cairo ARGB32 surfaces, and surfaces back into PNG. imageWithData
 * picks the format by the leading bytes: PNG data is checked and copied, to be decoded by
 * decodePixels, while JPEG data is decoded on the spot and passes through fromSurface. An image
 * thus starts with either PNG bytes or a surface, and the other is made on demand, each under its
 * own once flag, so const methods may fill them in from several threads. surface() lends the
 * image's own surface, while reducedSurface() hands out a reference the caller must destroy.
 */
#include "ui/Image.h"

#include "core/Files.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <zlib.h>

namespace ui {

namespace {

// Takes 64-bit values so that the product cannot overflow and a 32-bit header field cannot turn
// negative. Both limits matter: 16384 x 2048 is exactly kMaxPixels and passes, 16384 x 2049 does
// not, though each side is allowed.
bool withinLimits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= Image::kMaxSide && height <= Image::kMaxSide &&
           width * height <= Image::kMaxPixels;
}

// Needs four readable bytes. Each is widened before its shift, since a byte promoted to int could
// be shifted into the sign bit. Bytes 0, 0, 1, 2 give 258.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- PNG through cairo

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Borrows the bytes, which must outlive the decoding that reads through it.
struct ReadCursor {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset = 0;
};

// Cairo's read callback: it fills the whole request or fails, as cairo has no notion of a short
// read.
cairo_status_t readFromCursor(void* closure, unsigned char* out, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // The offset never passes the size, so the subtraction cannot wrap.
    if (cursor->size - cursor->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, cursor->data + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// The width and height of PNG data whose structure is whole: the signature, the header chunk
// first (within the size limits), every chunk complete with a matching checksum, and the end
// chunk last. Nothing is decompressed.
std::optional<std::pair<int, int>> checkPng(std::string_view data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // 33 bytes are the signature (8) and a whole header chunk: length (4), type (4), 13 bytes of
    // data and checksum (4). The size test comes first because the later ones read at fixed
    // offsets within those bytes.
    if (data.size() < 33 || std::memcmp(bytes, kPngSignature, 8) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0 || bigEndian32(bytes + 8) != 13 ||
        !withinLimits(bigEndian32(bytes + 16), bigEndian32(bytes + 20))) {
        return std::nullopt;
    }
    std::size_t offset = 8;
    for (;;) {
        // Length, type and checksum take 12 bytes even in an empty chunk. Data that runs out
        // before an end chunk also stops here, with 0 bytes left.
        if (data.size() - offset < 12) {
            return std::nullopt;
        }
        const std::uint32_t length = bigEndian32(bytes + offset);
        // Compared by subtraction, so a huge length cannot overflow a sum; past this test the
        // chunk's data and checksum lie inside the buffer.
        if (length > data.size() - offset - 12) {
            return std::nullopt;
        }
        const unsigned char* type = bytes + offset + 4;
        // The checksum covers the type and the data but not the length field, hence length + 4
        // bytes from the type on.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, static_cast<uInt>(length + 4));
        if (crc != bigEndian32(type + 4 + length)) {
            return std::nullopt;
        }
        // The header chunk, for example, moves the offset from 8 to 8 + 13 + 12 = 33.
        offset += std::size_t{length} + 12;
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }
    // The casts keep the values, as withinLimits has held both to kMaxSide.
    return std::pair{static_cast<int>(bigEndian32(bytes + 16)), static_cast<int>(bigEndian32(bytes + 20))};
}

// The caller owns the result. On failure cairo returns a surface in an error state rather than
// null, so the status is tested and that surface destroyed.
cairo_surface_t* decodePng(std::string_view data) {
    ReadCursor cursor{reinterpret_cast<const unsigned char*>(data.data()), data.size()};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFromCursor, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // Opaque images come as RGB24; drawing and pixel reads expect 32-bit ARGB.
        cairo_surface_t* argb =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                       cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        // SOURCE replaces the target's pixels instead of blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = argb;
    }
    return surface;
}

// ---- JPEG through libjpeg-turbo

struct JpegError {
    // Must stay the first member: the callbacks get a pointer to the manager and cast it back to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated;
};

// Replaces libjpeg's default handler, which exits the process. libjpeg does not expect this call
// to return, so it jumps to the setjmp in decodeJpeg, which frees everything.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    // Warnings are not printed; running out of data counts as damage.
    auto* error = reinterpret_cast<JpegError*>(info->err);
    // Negative levels are warnings. When input runs out, libjpeg warns, supplies an end marker of
    // its own and carries on, so without the flag a cut-off file would look like a success.
    if (level < 0 && error->manager.msg_code == JWRN_JPEG_EOF) {
        error->truncated = true;
    }
}

// Works on inverted samples, where 255 means no ink, so each colour is simply multiplied by black:
// c = 255 and k = 128 give red 255 * 128 / 255 = 128. Alpha is full, so the result already counts
// as premultiplied.
void cmykRowToArgb(const unsigned char* in, std::uint32_t* out, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x) {
        unsigned c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        const std::uint32_t r = c * k / 255, g = m * k / 255, b = y * k / 255;
        out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

// Decodes into a new ARGB32 surface, or answers nullptr. Only plain values live across setjmp.
cairo_surface_t* decodeJpeg(std::string_view data) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    error.truncated = false;
    // Volatile because both pointers change after setjmp and are read after the jump; ordinary
    // locals would then have indeterminate values.
    cairo_surface_t* volatile surface = nullptr;
    unsigned char* volatile cmykRow = nullptr;

    // Errors raised by the libjpeg calls below come back here with a nonzero value. The jump runs
    // no destructors, so whatever was made so far is released by hand.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
        delete[] cmykRow;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Tested before jpeg_start_decompress and the surface allocate memory in proportion to the
    // size.
    if (!withinLimits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so these files go through a row
    // buffer and cmykRowToArgb.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        info.out_color_space = JCS_CMYK;
    } else {
        // Straight into cairo's native 32-bit layout: B, G, R, A in memory on little-endian machines.
        info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    // Raised like a libjpeg error to share the cleanup above; a failed surface has no pixel memory
    // to write to.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    // Cairo wants a flush before its pixels are touched directly and cairo_surface_mark_dirty
    // afterwards.
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (cmyk) {
        cmykRow = new unsigned char[std::size_t{info.output_width} * 4];
    }
    while (info.output_scanline < info.output_height) {
        // Worked out before the read, because jpeg_read_scanlines advances output_scanline.
        unsigned char* row = pixels + static_cast<std::ptrdiff_t>(info.output_scanline) * stride;
        JSAMPROW target = cmyk ? cmykRow : row;
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) {
            cmykRowToArgb(cmykRow, reinterpret_cast<std::uint32_t*>(row), info.output_width,
                          info.saw_Adobe_marker != 0);
        }
        // Gives up at the first row that met the end of the data instead of filling the rest with
        // made-up pixels.
        if (error.truncated) {
            jpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] cmykRow;
    // Tested again because jpeg_finish_decompress reads on to the end marker and may be the first
    // to run out of data.
    if (error.truncated) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Cairo's write callback; the encoded PNG arrives in pieces, in order.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// Takes over the caller's reference to a valid ARGB32 surface. decoded_ starts true, so surface()
// never looks for PNG bytes. A zero, negative or NaN scale becomes 1, which keeps size() from
// dividing by zero.
Image::Image(Private, cairo_surface_t* surface, double scale)
    : pixelWidth_(cairo_image_surface_get_width(surface)),
      pixelHeight_(cairo_image_surface_get_height(surface)), scale_(scale > 0 ? scale : 1.0),
      surface_(surface), decoded_(true) {}

// The pixel size comes from the PNG header, so sizes are known before anything is decoded.
Image::Image(Private, std::shared_ptr<const std::string> png, int pixelWidth, int pixelHeight, double scale)
    : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), scale_(scale > 0 ? scale : 1.0), surface_(nullptr),
      decoded_(false), png_(std::move(png)) {}

Image::~Image() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
    if (reduced_ != nullptr) {
        cairo_surface_destroy(reduced_);
    }
}

cairo_surface_t* Image::reducedSurface(int width, int height) const {
    // Both sides must shrink: 100 x 100 reduced to 50 x 100 gives nullptr.
    if (width <= 0 || height <= 0 || width >= pixelWidth_ || height >= pixelHeight_) {
        return nullptr;
    }
    // Held while drawing too, so threads asking for the same size wait for one result. surface()
    // may decode under this lock, but decoding never takes it.
    std::lock_guard lock(reducedMutex_);
    if (reduced_ == nullptr || cairo_image_surface_get_width(reduced_) != width ||
        cairo_image_surface_get_height(reduced_) != height) {
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(made);
        cairo_scale(cr, static_cast<double>(width) / pixelWidth_, static_cast<double>(height) / pixelHeight_);
        cairo_set_source_surface(cr, surface(), 0, 0);
        // Repeats the edge pixels outwards; otherwise the filter would mix transparency into the
        // borders.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(made);
        // Drops only the image's own reference; callers still drawing the old size hold theirs.
        if (reduced_ != nullptr) {
            cairo_surface_destroy(reduced_);
        }
        reduced_ = made;
    }
    // Counted before the lock is released, so another thread cannot replace and free the surface
    // first.
    return cairo_surface_reference(reduced_);
}

// Owns the surface from the call on, and so destroys it on each failing path as well.
std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (surface == nullptr) {
        return nullptr;
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_t* argb =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                       cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = argb;
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
    }
    return std::make_shared<Image>(Private{}, surface, scale);
}

std::shared_ptr<Image> Image::imageWithData(std::string_view data, double scale, ImageDecoding decoding) {
    if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
        const auto size = checkPng(data);
        if (!size) {
            return nullptr;
        }
        // Copies the bytes, since the view may not outlive this call.
        auto image = std::make_shared<Image>(Private{}, std::make_shared<const std::string>(data),
                                             size->first, size->second, scale);
        // Here a failed decode gives no image, whereas a later one leaves transparent pixels.
        if (decoding == ImageDecoding::immediately && !image->decodePixels()) {
            return nullptr;
        }
        return image;
    }
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xff &&
        static_cast<unsigned char>(data[1]) == 0xd8 && static_cast<unsigned char>(data[2]) == 0xff) {
        // A failed decode arrives as nullptr, which fromSurface passes on.
        return fromSurface(decodeJpeg(data), scale);
    }
    return nullptr;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path, double scale,
                                                      ImageDecoding decoding) {
    const auto data = core::readFile(path);
    return data ? imageWithData(*data, scale, decoding) : nullptr;
}

// The result speaks only for the call that ran the decoding; later calls skip the block and return
// true.
bool Image::decodePixels() const {
    bool decodedWhole = true;
    std::call_once(decodeOnce_, [&] {
        if (surface_ != nullptr) {
            return;
        }
        surface_ = decodePng(*png_);
        if (surface_ == nullptr || cairo_image_surface_get_width(surface_) != pixelWidth_ ||
            cairo_image_surface_get_height(surface_) != pixelHeight_) {
            // Compressed data that passed the checks and still does not decode: transparent pixels.
            if (surface_ != nullptr) {
                cairo_surface_destroy(surface_);
            }
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
            decodedWhole = false;
        }
        // Set last: a thread that sees true in surface() also sees the finished surface_.
        decoded_ = true;
    });
    return decodedWhole;
}

cairo_surface_t* Image::surface() const {
    // The quick path avoids the once flag; otherwise decodePixels decodes or waits for the thread
    // that does.
    if (!decoded_.load(std::memory_order_acquire)) {
        decodePixels();
    }
    return surface_;
}

bool Image::hasDecodedPixels() const { return decoded_.load(std::memory_order_acquire); }

int Image::pixelWidth() const { return pixelWidth_; }

int Image::pixelHeight() const { return pixelHeight_; }

Size Image::size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }

std::shared_ptr<const std::string> Image::PNGData() const {
    // Runs once even if encoding fails, so a failure leaves png_ empty for good.
    std::call_once(encodeOnce_, [this] {
        if (png_) {
            return;
        }
        auto out = std::make_shared<std::string>();
        if (cairo_surface_write_to_png_stream(surface(), appendToString, out.get()) == CAIRO_STATUS_SUCCESS) {
            png_ = std::move(out);
        }
    });
    return png_;
}

std::optional<std::string> Image::PNGRepresentation() const {
    if (auto png = PNGData()) {
        return *png;
    }
    return std::nullopt;
}

bool Image::writePNG(const std::filesystem::path& path) const {
    const auto png = PNGData();
    return png && core::writeFileAtomically(path, *png);
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets capInsets) const {
    const Size points = size();
    // The limit is held at zero or more because std::clamp needs its bounds in order. Left and top
    // win over right and bottom: at 44 points wide, insets of 30 and 30 become 30 and 14.
    auto clampInset = [](double inset, double limit) { return std::clamp(inset, 0.0, std::max(limit, 0.0)); };
    capInsets.left = clampInset(capInsets.left, points.width);
    capInsets.right = clampInset(capInsets.right, points.width - capInsets.left);
    capInsets.top = clampInset(capInsets.top, points.height);
    capInsets.bottom = clampInset(capInsets.bottom, points.height - capInsets.top);
    // Shares the pixels: the constructor takes over the reference added here. The copy gets no PNG
    // bytes and encodes its own if asked.
    auto image = std::make_shared<Image>(Private{}, cairo_surface_reference(surface()), scale_);
    image->capInsets_ = capInsets;
    return image;
}

Image::Pixel Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) {
        return {};
    }
    cairo_surface_t* pixels = surface();
    cairo_surface_flush(pixels);
    const unsigned char* row = cairo_image_surface_get_data(pixels) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(pixels);
    std::uint32_t argb;
    // Read as a native 32-bit value, so the shifts below hold for either byte order.
    std::memcpy(&argb, row + 4 * x, 4);
    const unsigned a = argb >> 24;
    // Fully transparent pixels hold no colour, and the division below needs a nonzero alpha.
    if (a == 0) {
        return {};
    }
    // Undoes the premultiplication, rounding to nearest: c = 64 at a = 128 gives (16320 + 64) /
    // 128 = 128.
    auto straight = [a](unsigned c) { return static_cast<std::uint8_t>((c * 255 + a / 2) / a); };
    return {straight((argb >> 16) & 0xff), straight((argb >> 8) & 0xff), straight(argb & 0xff),
            static_cast<std::uint8_t>(a)};
}

} // namespace ui

// Arbitrary bytes as a cover image (PNG or JPEG, as they arrive from the network or from the
// cover store): decoding gives an image or none, never a crash or a huge allocation.

#include "ui/Image.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = ui::Image::imageWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image) {
        (void)image->pixelAt(0, 0);
        (void)image->PNGRepresentation();
    }
    return 0;
}

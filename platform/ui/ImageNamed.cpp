// Image::imageNamed: the application's images from its resource folder, by the screen's scale.

#include "ui/Image.h"

#include "core/Platform.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace ui {

namespace {

// Guards the map below, whose keys are full file paths, so each scale variant has its own entry.
// Nothing removes entries.
std::mutex gNamedMutex;
std::map<std::filesystem::path, std::shared_ptr<Image>>& namedImages() {
    static std::map<std::filesystem::path, std::shared_ptr<Image>> images;
    return images;
}

// The scales to look for, best first: the screen's, then larger ones, then smaller ones.
std::vector<int> variantScales(double screenScale) {
    // Rounded and held to 1 to 3: 1.5 becomes 2, which gives the order 2, 3, 1.
    const int wanted = std::clamp(static_cast<int>(std::lround(screenScale)), 1, 3);
    std::vector<int> scales{wanted};
    for (int s = wanted + 1; s <= 3; ++s) {
        scales.push_back(s);
    }
    for (int s = wanted - 1; s >= 1; --s) {
        scales.push_back(s);
    }
    return scales;
}

} // namespace

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    const std::filesystem::path given(name);
    // Only bare file names pass, which keeps the lookup inside the resource folder.
    if (name.empty() || given.has_parent_path() || given.is_absolute() || given == "." || given == "..") {
        return nullptr;
    }
    const std::string stem = given.has_extension() ? given.stem().string() : given.string();
    const std::string extension = given.has_extension() ? given.extension().string() : ".png";
    const std::filesystem::path folder = core::Platform::resourceDirectory();
    for (int scale : variantScales(Screen::mainScreen().scale())) {
        const std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
        const std::filesystem::path file = folder / (stem + suffix + extension);
        // Held through loading, so two threads cannot decode the same file twice.
        std::lock_guard lock(gNamedMutex);
        auto& images = namedImages();
        if (auto found = images.find(file); found != images.end()) {
            return found->second;
        }
        std::error_code error;
        // The error_code form reports a missing file without throwing.
        if (!std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        // A file that does not decode is not remembered, and the search moves on to the next
        // scale.
        if (auto image = imageWithContentsOfFile(file, scale)) {
            images.emplace(file, image);
            return image;
        }
    }
    return nullptr;
}

} // namespace ui

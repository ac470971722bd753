/*
 * Holds the committed PNG images to what the screens and the drawing program expect. A table of
 * names and point sizes drives the size test, and load() turns a name and a scale into a file in
 * the resource folder. Another test runs the drawing program into a temporary folder and compares
 * what it wrote with the committed files. The remaining tests read pixels, for the brightness of
 * backgrounds, the transparency around tab shapes and the seam of the stretching search field.
 */
#include "core/Files.h"
#include "ui/Image.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace {

const std::filesystem::path kResources = ORV_RESOURCE_DIR;

struct Named {
    const char* name;
    double width, height; // points
};

// The images the screens name, with the sizes they are laid out for.
const Named kImages[] = {
    {"checkbox-checked", 24, 24},
    {"checkbox-unchecked", 24, 24},
    {"list", 20, 14},
    {"downloads", 30, 30},
    {"nodownloads", 200, 200},
    {"now-playing-bar-background", 320, 40},
    {"now-playing-bar-background-pressed", 320, 40},
    {"track-cell-background", 320, 40},
    {"track-cell-background-pushed", 320, 40},
    {"album-loading", 140, 140},
    {"upcoming-overlay", 138, 31},
    {"error", 200, 200},
    {"mixtape", 30, 30},
    {"shuffle", 44, 44},
    {"nomixtapes", 200, 200},
    {"searchBarBG", 320, 44},
    {"searchTextBG", 35, 33},
    {"searchBarIcon", 14, 14},
};

std::shared_ptr<ui::Image> load(const std::string& name, int scale) {
    const std::string file = name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
    return ui::Image::imageWithContentsOfFile(kResources / file, scale);
}

// The weights add up to 1, so the mean stays between 0 and 255. Alpha is left out, and the image
// needs at least one pixel because the sum is divided by their number.
double meanLuminance(const ui::Image& image) {
    double sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const auto p = image.pixelAt(x, y);
            sum += 0.3 * p.red + 0.59 * p.green + 0.11 * p.blue;
        }
    }
    return sum / (image.pixelWidth() * image.pixelHeight());
}

TEST(DrawResourcesTest, EveryNamedImageIsThereAtBothScalesInItsSize) {
    for (const auto& image : kImages) {
        for (int scale : {1, 2}) {
            const auto loaded = load(image.name, scale);
            ASSERT_TRUE(loaded) << image.name << " @" << scale;
            EXPECT_EQ(loaded->size(), (ui::Size{image.width, image.height})) << image.name << " @" << scale;
        }
    }
}

TEST(DrawResourcesTest, TheCommittedImagesAreWhatTheToolDrawsToday) {
    testsupport::TempDir out;
    char program[] = ORV_DRAW_RESOURCES_PROGRAM;
    std::string folder = out.path().string();
    // argv takes writable char pointers and ends with a null, hence the local array and string
    // instead of constants.
    char* argv[] = {program, folder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first. Waiting
    // also ensures that the program has finished writing before the folder is read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int drawn = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        ++drawn;
        const auto committed = core::readFile(kResources / entry.path().filename());
        ASSERT_TRUE(committed) << entry.path().filename() << " is not in resources/";
        EXPECT_EQ(*committed, *core::readFile(entry.path())) << entry.path().filename() << " differs";
    }
    // An empty folder would pass the loop unnoticed. The 18 names at two scales call for at least
    // 36 files.
    EXPECT_GE(drawn, static_cast<int>(std::size(kImages)) * 2);
}

TEST(DrawResourcesTest, PressedAndPushedBackgroundsStandApart) {
    EXPECT_LT(meanLuminance(*load("now-playing-bar-background-pressed", 2)),
              meanLuminance(*load("now-playing-bar-background", 2)) * 0.7);
    // The normal track row is light under its dark text, the pushed one dark under white text.
    EXPECT_GT(meanLuminance(*load("track-cell-background", 2)), 200);
    EXPECT_LT(meanLuminance(*load("track-cell-background-pushed", 2)), 80);
}

TEST(DrawResourcesTest, TabImagesAreShapesOnTransparency) {
    for (const char* name : {"downloads", "mixtape"}) {
        const auto image = load(name, 2);
        EXPECT_EQ(image->pixelAt(0, 0).alpha, 0) << name;
        int opaque = 0;
        for (int y = 0; y < image->pixelHeight(); ++y) {
            for (int x = 0; x < image->pixelWidth(); ++x) {
                opaque += image->pixelAt(x, y).alpha == 255 ? 1 : 0;
            }
        }
        // At scale 2 a 30 x 30 image has 3600 pixels, so more than 450 must be fully opaque.
        EXPECT_GT(opaque, image->pixelWidth() * image->pixelHeight() / 8) << name;
    }
}

TEST(DrawResourcesTest, TheSearchFieldsMiddleIsPlainSoItStretches) {
    // Caps of 16 points above and below and 17 at the sides leave a middle of 1 x 1 point; every
    // row of the middle column and every column of the middle row repeats across the caps' seam.
    const auto field = load("searchTextBG", 2);
    // At scale 2 the left cap of 17 points ends at pixel 34 and the top cap of 16 at pixel 32, so
    // the middle point covers columns 34 and 35 and rows 32 and 33.
    for (int y = 0; y < field->pixelHeight(); ++y) {
        EXPECT_EQ(field->pixelAt(34, y), field->pixelAt(35, y)) << y;
    }
    for (int x = 0; x < field->pixelWidth(); ++x) {
        EXPECT_EQ(field->pixelAt(x, 32), field->pixelAt(x, 33)) << x;
    }
}

} // namespace

/*
 * Follows covers through their files: a plain image is drawn in memory, stored under a key as a
 * PNG in the caches folder and read back, and thumbnails are made from it in the documents folder.
 * The cover has to be stored before its thumbnail is written, and the thumbnail's size depends on
 * the screen scale set at that moment. The scale is shared platform state, which the fixture
 * resets after a test. Two small tests of text and path helpers follow.
 */
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVCoverThumbnail.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "catalog/ORVStringAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Platform.h"
#include "ui/BitmapContext.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// At scale 1 points and pixels are the same, so the image has exactly the given width and height
// in pixels.
std::shared_ptr<ui::Image> solidImage(int width, int height, const ui::Color& color) {
    ui::BitmapContext bitmap(ui::Size{static_cast<double>(width), static_cast<double>(height)}, 1.0);
    bitmap.context().fillRect(ui::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, color);
    return bitmap.image();
}

class CoverStoreTest : public ::testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, so the platform is reset while the
    // temporary home still exists.
    void TearDown() override { core::Platform::resetToDefaults(); }
    testsupport::TempHome home;
};

TEST_F(CoverStoreTest, AStoredImageReadsBackUnderItsKeyOnly) {
    ORVCachedImageController::cacheImage(solidImage(30, 20, ui::Color::redColor()), "mixtape-5");
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Caches" / "mixtape-5.png"));
    const auto image = ORVCachedImageController::cachedImageWithIdentifier("mixtape-5");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(image->pixelHeight(), 20);
    EXPECT_EQ(ORVCachedImageController::cachedImageWithIdentifier("mixtape-6"), nullptr);

    // Storing under a used key replaces the image: the reading below must be 8 pixels wide and
    // blue, not the red one of 30.
    ORVCachedImageController::cacheImage(solidImage(8, 8, ui::Color::blueColor()), "mixtape-5");
    const auto replaced = ORVCachedImageController::cachedImageWithIdentifier("mixtape-5");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->pixelWidth(), 8);
    EXPECT_EQ(replaced->pixelAt(4, 4), (ui::Image::Pixel{0, 0, 255, 255}));

    ORVCachedImageController::cacheImage(nullptr, "single-1"); // writes nothing
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Caches" / "single-1.png"));
}

TEST_F(CoverStoreTest, AFileThatIsNotAnImageReadsAsNone) {
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before it is read.
    std::ofstream(home.path() / "Caches" / "single-3.png") << "not a png";
    EXPECT_EQ(ORVCachedImageController::cachedImageWithIdentifier("single-3"), nullptr);
}

TEST_F(CoverStoreTest, TheThumbnailIs88PixelsAtScaleTwoAnd44OtherwiseAndTransparentWithoutACover) {
    ORVCachedImageController::cacheImage(solidImage(300, 300, ui::Color::greenColor()), "mixtape-9");
    struct Case {
        double scale;
        int side;
    };
    // Scale 2 doubles the 44-point side to 88 pixels. Scale 3 does not give 132 but falls back to
    // 44, like scale 1.
    for (const Case c : {Case{2.0, 88}, Case{1.0, 44}, Case{3.0, 44}}) {
        core::Platform::setScreenScale(c.scale);
        // Reads the cover stored as "mixtape-9" and writes "9.png". Later rounds write the same
        // files again, so a stale 88-pixel file would fail the size check at scale 1.
        writeCoverThumbnailForMixtape(9);
        writeCoverThumbnailForMixtape(10); // no cached cover
        const auto withCover =
            ui::Image::imageWithContentsOfFile(filePathForFileInDocumentsDirectory("9.png"));
        const auto without =
            ui::Image::imageWithContentsOfFile(filePathForFileInDocumentsDirectory("10.png"));
        ASSERT_TRUE(withCover && without) << c.scale;
        EXPECT_EQ(withCover->pixelWidth(), c.side);
        EXPECT_EQ(withCover->pixelHeight(), c.side);
        EXPECT_EQ(withCover->pixelAt(c.side / 2, c.side / 2), (ui::Image::Pixel{0, 255, 0, 255}));
        EXPECT_EQ(without->pixelWidth(), c.side);
        // Samples every seventh pixel: 0 to 84 at side 88, which is 13 by 13 points, and 0 to 42
        // at side 44, which is 7 by 7.
        for (int y = 0; y < c.side; y += 7) {
            for (int x = 0; x < c.side; x += 7) {
                ASSERT_EQ(without->pixelAt(x, y).alpha, 0) << x << "," << y;
            }
        }
    }
    const auto path = filePathForFileInDocumentsDirectory("9.png");
    // Tries a harmless attribute first, because some file systems have none; there the backup
    // exclusion mark cannot be checked.
    if (core::setExtendedAttribute(path, "probe", 1) != core::AttributeResult::unsupported) {
        EXPECT_EQ(core::extendedAttribute(path, core::kBackupExclusionAttribute),
                  std::optional<std::uint8_t>(1));
    }
}

TEST(TimeFormattedTest, MinutesWithinTheHourAndSeconds) {
    // Whole hours are dropped: 3725 is 3600 + 125, and 125 seconds are 2 minutes and 5 seconds, so
    // "2:05". Seconds are padded to two digits, minutes are not.
    const std::pair<std::int32_t, const char*> cases[] = {{0, "0:00"},   {59, "0:59"},    {60, "1:00"},
                                                          {61, "1:01"},  {3599, "59:59"}, {3600, "0:00"},
                                                          {3725, "2:05"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(ORV_timeFormatted(seconds), text) << seconds;
    }
}

TEST(DocumentsPathTest, JoinsTheDocumentsFolderAndTheName) {
    // This test has no fixture, so it sets up its own temporary home, which must exist before the
    // path is asked for.
    testsupport::TempHome home;
    EXPECT_EQ(filePathForFileInDocumentsDirectory("mixtapes.plist").string(),
              (home.path() / "Documents").string() + "/mixtapes.plist");
}

} // namespace

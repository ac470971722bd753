// The mixtape screen's header: its frames and looks, the title that shrinks to fit and the artist
// line that does not, and the header rendered over a blurred cover.

#include "screens/ORVMixtapeInfoView.h"

#include "services/StackBlur.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CoverArt.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using ui::Color;
using ui::Rect;

// Builds the header on its own and checks it three ways: the values set at creation, how the two
// labels react to long text, and the pixels of a rendered snapshot. The rendered check works out
// from the blurred image which of its pixels must lie under a header point, then compares that
// pixel at half brightness with the snapshot. What gets dimmed depends on how the subviews are
// nested and ordered, so the creation check pins that down as well.
class ORVMixtapeInfoViewTest : public testsupport::UITestFixture {};

TEST_F(ORVMixtapeInfoViewTest, MadeWithItsFramesLooksAndOrder) {
    auto header = ORVMixtapeInfoView::create({0, 0, 320, 100});
    EXPECT_EQ(header->backgroundColor(), Color::blackColor());

    const auto& title = header->titleLabel();
    const auto& artist = header->artistLabel();
    const auto& image = header->albumImageView();
    // The labels are inset 10 points on both sides, so a width of 320 leaves 320 - 2 * 10 = 300.
    EXPECT_EQ(title->frame(), (Rect{10, 5, 300, 30}));
    EXPECT_EQ(artist->frame(), (Rect{10, 40, 300, 25}));
    EXPECT_EQ(image->frame(), (Rect{0, 0, 320, 100}));
    EXPECT_EQ(image->contentMode(), ui::ContentMode::scaleAspectFill);
    EXPECT_TRUE(image->clipsToBounds());

    EXPECT_EQ(title->font(), ui::Font::boldSystemFontOfSize(26));
    EXPECT_TRUE(title->adjustsFontSizeToFitWidth());
    EXPECT_EQ(title->minimumScaleFactor(), 0.8);
    EXPECT_EQ(artist->font(), ui::Font::systemFontOfSize(21));
    EXPECT_FALSE(artist->adjustsFontSizeToFitWidth());
    for (const auto& label : {title, artist}) {
        EXPECT_EQ(label->backgroundColor(), Color::clearColor());
        EXPECT_EQ(label->textColor(), Color::white(0.9));
        EXPECT_EQ(label->shadowColor(), Color::blackColor());
        EXPECT_EQ(label->shadowOffset(), (ui::Size{0, -1}));
    }

    // Subviews are listed back to front, so the texts draw over the image. The dark layer sits
    // inside the image view and therefore dims the cover but not the labels.
    ASSERT_EQ(header->subviews().size(), 3u);
    EXPECT_EQ(header->subviews()[0], image);
    EXPECT_EQ(header->subviews()[1], title);
    EXPECT_EQ(header->subviews()[2], artist);
    ASSERT_EQ(image->subviews().size(), 1u);
    const auto& dark = image->subviews()[0];
    EXPECT_EQ(dark->frame(), (Rect{0, 0, 320, 100}));
    EXPECT_EQ(dark->backgroundColor(), Color::blackColor());
    EXPECT_EQ(dark->alpha(), 0.5);

    // The label frames come from the bounds, so a header placed lower has the same ones.
    auto lower = ORVMixtapeInfoView::create({0, 64, 200, 100});
    EXPECT_EQ(lower->titleLabel()->frame(), (Rect{10, 5, 180, 30}));
    EXPECT_EQ(lower->artistLabel()->frame(), (Rect{10, 40, 180, 25}));
    EXPECT_EQ(lower->albumImageView()->frame(), (Rect{0, 0, 200, 100}));
}

TEST_F(ORVMixtapeInfoViewTest, ALongTitleShrinksNoLessThanFourFifthsAndTheArtistKeepsItsSize) {
    auto header = ORVMixtapeInfoView::create({0, 0, 320, 100});
    const auto& title = header->titleLabel();
    const auto& artist = header->artistLabel();
    // 20.8 is 26 * 0.8, the smallest size the title may take. The middle text must end below 26,
    // which proves that it shrinks, and the longest must stop at the limit.
    const struct {
        std::string text;
        double min, max;
    } cases[] = {
        {"Night Market", 26, 26},
        {"Copper Skies Over The Harbour", 20.8, 25.9},
        {"Copper Skies Over The Harbour At The End Of The Long Night", 20.8, 20.8},
    };
    for (const auto& c : cases) {
        title->setText(c.text);
        artist->setText(c.text);
        const double size = title->displayedFont().pointSize();
        // The 1e-9 absorbs rounding in products such as 26 * 0.8.
        EXPECT_GE(size, c.min - 1e-9) << c.text;
        EXPECT_LE(size, c.max + 1e-9) << c.text;
        EXPECT_EQ(artist->displayedFont().pointSize(), 21) << c.text;
    }
    EXPECT_EQ(title->font().pointSize(), 26) << "the font itself stays";
}

// The header as the mixtape screen shows it: a cover blurred at radius 4 under the dark layer,
// with a title and the artists.
TEST_F(ORVMixtapeInfoViewTest, RenderedOverABlurredCover) {
    auto header = ORVMixtapeInfoView::create({0, 0, 320, 100});
    const auto cover = tools::drawCover(101, 600);
    ASSERT_TRUE(cover);
    const auto blurred = services::stackBlur(*cover, 4);
    header->albumImageView()->setImage(blurred);
    header->titleLabel()->setText("Copper Skies");
    header->artistLabel()->setText("Mina Sol & The Harbour");

    const auto image = header->snapshotImage(2.0);
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 200);
    if (auto dir = testsupport::renderOutputFolder()) {
        image->writePNG(*dir / "mixtape-header.png");
    }

    // Aspect fill: the square cover is 320 points wide and shows its middle 100 points.
    const double perPoint = blurred->pixelWidth() / 320.0;
    // The scaled cover is 320 points high, so (320 - 100) / 2 = 110 points are cut off above the
    // header. A 600-pixel cover has 1.875 pixels a point, and (300, 80) then reads pixel (562,
    // 356).
    const auto coverAt = [&](double x, double y) {
        return blurred->pixelAt(int(x * perPoint), int((y + 110) * perPoint));
    };
    // These points lie below y 65, where the artist label ends, so no text covers them.
    for (const auto& [x, y] : {std::pair{300.0, 80.0}, {160.0, 90.0}, {5.0, 95.0}, {250.0, 70.0}}) {
        const auto shown = image->pixelAt(int(x * 2), int(y * 2));
        const auto under = coverAt(x, y);
        EXPECT_NEAR(shown.red, under.red / 2.0, 4) << x << "," << y;
        EXPECT_NEAR(shown.green, under.green / 2.0, 4) << x << "," << y;
        EXPECT_NEAR(shown.blue, under.blue / 2.0, 4) << x << "," << y;
    }

    // The texts are light over the dimmed cover, which never is.
    const auto brightestIn = [&](int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const auto p = image->pixelAt(x, y);
                // The smallest channel counts, so a pixel scores high when it is near white: (255,
                // 40, 40) gives just 40.
                best = std::max(best, std::min({int(p.red), int(p.green), int(p.blue)}));
            }
        }
        return best;
    };
    EXPECT_GT(brightestIn(20, 10, 400, 70), 215) << "the title";
    EXPECT_GT(brightestIn(20, 80, 400, 130), 215) << "the artists";
    // Half of 255 is about 128, so a dimmed pixel stays under 130 whatever the cover's colours.
    EXPECT_LT(brightestIn(500, 150, 640, 200), 130) << "only the dimmed cover";
}

} // namespace

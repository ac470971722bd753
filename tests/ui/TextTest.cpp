// Fonts, text layout, labels and the scrolling label.

#include "core/Platform.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/ScrollingLabel.h"
#include "ui/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::inkBounds;
using ui::Font;
using ui::FontSlant;
using ui::FontWeight;
using ui::Rect;

// The background that inkBounds compares against. The tests paint their root or label white, so
// whatever differs from this counts as ink.
constexpr ui::Image::Pixel kWhite{255, 255, 255, 255};

// Adds nothing to the shared fixture, but gives these tests their group name and the scrolling
// label's fixture its base.
class TextTest : public testsupport::UITestFixture {};

struct NamedFontCase {
    const char* name;
    const char* family;
    FontWeight weight;
    FontSlant slant;
};

TEST_F(TextTest, NamedFontsMapToTheirFaces) {
    const NamedFontCase cases[] = {
        {"Helvetica", "Helvetica", FontWeight::regular, FontSlant::upright},
        {"Helvetica-Bold", "Helvetica", FontWeight::bold, FontSlant::upright},
        {"Helvetica-Oblique", "Helvetica", FontWeight::regular, FontSlant::italic},
        {"HelveticaNeue", "Helvetica Neue", FontWeight::regular, FontSlant::upright},
        {"HelveticaNeue-Bold", "Helvetica Neue", FontWeight::bold, FontSlant::upright},
        {"HelveticaNeue-Light", "Helvetica Neue", FontWeight::light, FontSlant::upright},
    };
    for (const auto& c : cases) {
        const auto font = Font::fontWithName(c.name, 15);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->familyName(), c.family) << c.name;
        // The font keeps the name and family it was asked for, while the glyphs come from this one
        // installed family. Code that measures or draws therefore sees the same outlines for both
        // Helveticas.
        EXPECT_EQ(font->installedFamily(), "Liberation Sans") << c.name;
        EXPECT_EQ(font->weight(), c.weight) << c.name;
        EXPECT_EQ(font->slant(), c.slant) << c.name;
        EXPECT_EQ(font->pointSize(), 15);
    }
    // An unknown or empty name gives no font at all; there is no silent fallback, so callers must
    // test the result before using it.
    EXPECT_FALSE(Font::fontWithName("Comic Sans", 12));
    EXPECT_FALSE(Font::fontWithName("", 12));
    // Size 0 is not an error but stands for the system font size.
    EXPECT_EQ(Font::fontWithName("Helvetica", 0)->pointSize(), Font::systemFontSize());
}

TEST_F(TextTest, SystemFontsFollowTheSystemVersion) {
    EXPECT_EQ(Font::systemFontOfSize(16).fontName(), "HelveticaNeue");
    EXPECT_EQ(Font::boldSystemFontOfSize(22).fontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(Font::boldSystemFontOfSize(22).pointSize(), 22);
    // The version is looked up on each call, so the same functions name a different family from
    // here on.
    core::Platform::setFoundationVersionNumber(993.0);
    EXPECT_EQ(Font::systemFontOfSize(16).fontName(), "Helvetica");
    EXPECT_EQ(Font::boldSystemFontOfSize(12).fontName(), "Helvetica-Bold");
}

TEST_F(TextTest, SizesArePointsAndBothHelveticasMeasureAlike) {
    const std::string text = "Summer Anthem (feat. Vesper Gold)";
    const Font neue = *Font::fontWithName("HelveticaNeue-Bold", 22);
    const Font helvetica = *Font::fontWithName("Helvetica-Bold", 22);
    // Without a width limit the text stays on one line, and exactWidth gives its length before any
    // rounding.
    const double width = ui::TextLayout(text, neue, {}).exactWidth();
    // Equality to the last digits is expected because both names lead to the same installed face.
    EXPECT_DOUBLE_EQ(width, ui::TextLayout(text, helvetica, {}).exactWidth());
    // Outlines are not hinted: widths grow in proportion to the size.
    EXPECT_NEAR(ui::TextLayout(text, neue.fontWithSize(11), {}).exactWidth() * 2, width, 0.05);
    // At 72 dpi a 22-point face spans about its size (Liberation Sans: 0.905 up, 0.212 down).
    EXPECT_NEAR(neue.ascender(), 22 * 0.905, 0.5);
    // The descender is negative, below the baseline, so subtracting it adds its length. With the
    // nominal figures the line height is 19.91 + 4.66 = 24.57.
    EXPECT_NEAR(neue.descender(), -22 * 0.212, 0.5);
    EXPECT_DOUBLE_EQ(neue.lineHeight(), neue.ascender() - neue.descender());
    // sizeWithFont rounds both sides up to whole points, so a frame made from it is never a
    // fraction too small for the text.
    const ui::Size single = ui::sizeWithFont(text, neue);
    EXPECT_EQ(single.width, std::ceil(width));
    EXPECT_EQ(single.height, std::ceil(neue.lineHeight()));
}

TEST_F(TextTest, LinesWrapTruncateAndAreCounted) {
    const Font font = Font::systemFontOfSize(14);
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    const double natural = ui::TextLayout(text, font, {}).exactWidth();

    // No line limit is given, so the words flow onto as many lines as they need and nothing counts
    // as truncated.
    ui::TextLayout wrapped(text, font, {.width = 100});
    EXPECT_GT(wrapped.lineCount(), 3);
    EXPECT_LE(wrapped.exactWidth(), 100);
    EXPECT_FALSE(wrapped.isTruncated());

    ui::TextLayout twoLines(text, font,
                            {.width = 100, .lineBreakMode = ui::LineBreakMode::wordWrap, .numberOfLines = 2});
    EXPECT_EQ(twoLines.lineCount(), 2);
    EXPECT_TRUE(twoLines.isTruncated());
    // Two line heights are rounded up once, together. The 1e-9 keeps a tiny floating-point excess,
    // such as 48.0000000001, from being raised to 49.
    EXPECT_EQ(twoLines.size().height, std::ceil(2 * font.lineHeight() - 1e-9));

    for (auto mode : {ui::LineBreakMode::truncateHead, ui::LineBreakMode::truncateMiddle,
                      ui::LineBreakMode::truncateTail}) {
        ui::TextLayout truncated(text, font, {.width = 80, .lineBreakMode = mode, .numberOfLines = 1});
        EXPECT_EQ(truncated.lineCount(), 1);
        EXPECT_TRUE(truncated.isTruncated());
        EXPECT_LE(truncated.exactWidth(), 80);
    }
    // Clipping does not shorten the layout: exactWidth remains the natural width, far beyond the
    // 80 points allowed, whereas the truncating modes above must come in under it.
    ui::TextLayout clipped(text, font,
                           {.width = 80, .lineBreakMode = ui::LineBreakMode::clip, .numberOfLines = 1});
    EXPECT_EQ(clipped.lineCount(), 1);
    EXPECT_DOUBLE_EQ(clipped.exactWidth(), natural);

    const ui::Size bounded = ui::sizeWithFont(text, font, {100, 40}, ui::LineBreakMode::wordWrap);
    EXPECT_LE(bounded.height, 40);
    // Empty text has no height either, not the height of one blank line.
    EXPECT_EQ(ui::sizeWithFont("", font), (ui::Size{0, 0}));
}

TEST_F(TextTest, BadTextIsShownWithReplacementCharacters) {
    const Font font = Font::systemFontOfSize(14);
    // The length is passed because the text holds a NUL, at which a plain literal would end: a, b,
    // NUL, c, two invalid bytes, a space and d make 8.
    const std::string bad("ab\0c\xff\xfe d", 8);
    ui::TextLayout layout(bad, font, {.width = 200});
    EXPECT_EQ(layout.lineCount(), 1);
    // The bad bytes must take up room. If they were dropped, the width would equal that of "abc
    // d".
    EXPECT_GT(layout.exactWidth(), ui::TextLayout("abc d", font, {}).exactWidth());
    // Negative, zero, huge and NaN limits must all still yield a layout with at least one line,
    // since such sizes can come out of a caller's arithmetic.
    for (double width : {-5.0, 0.0, 1e12, std::nan("")}) {
        ui::TextLayout odd("a few words", font, {.width = width, .height = width});
        EXPECT_GE(odd.lineCount(), 1);
    }
}

TEST_F(TextTest, LabelSizesToItsText) {
    auto label = std::make_shared<ui::Label>(Rect{0, 0, 10, 10});
    EXPECT_EQ(label->font(), Font::systemFontOfSize(17));
    EXPECT_EQ(label->sizeThatFits({10, 10}), (ui::Size{0, 0}));
    label->setText("Harbor Money");
    // The label starts at 10 by 10 and takes on the measured size of its text, not limited by its
    // old frame.
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, ui::sizeWithFont("Harbor Money", label->font()));

    label->setText("Harbor Money and a long line of words after it");
    // Zero means no limit on lines, so the text may wrap at 120 points; a height above one and a
    // half lines shows that it did.
    label->setNumberOfLines(0);
    const ui::Size wrapped = label->sizeThatFits({120, 1000});
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, label->font().lineHeight() * 1.5);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST_F(TextTest, LabelBackgroundDependsOnTheSystemVersion) {
    // The default colour is chosen when a label is created, so each check builds a new one after
    // the version is set.
    EXPECT_EQ(ui::Label().backgroundColor(), ui::Color::clearColor());
    core::Platform::setFoundationVersionNumber(881.0);
    EXPECT_EQ(ui::Label().backgroundColor(), ui::Color::whiteColor());
}

TEST_F(TextTest, LabelShrinksItsFontToFitDownToTheMinimumScale) {
    const std::string text = "Pilot Dreams (feat. Vesper Gold)";
    const Font font = Font::boldSystemFontOfSize(22);
    const double natural = ui::TextLayout(text, font, {}).exactWidth();
    auto label = std::make_shared<ui::Label>(Rect{0, 0, natural + 10, 30});
    label->setFont(font);
    label->setText(text);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.7);

    // At 85% of the natural width the size must fall between the floor of 0.7 * 22 = 15.4 and 22 *
    // 0.85 = 18.7. At 30% a fit would need about 6.6 points, so the size stops at 15.4.
    struct Case {
        double width;
        double lowest, highest;
    } cases[] = {{natural + 10, 22, 22}, {natural * 0.85, 0.7 * 22, 22 * 0.85}, {natural * 0.3, 15.4, 15.4}};
    for (const auto& c : cases) {
        label->setFrame({0, 0, c.width, 30});
        const double size = label->displayedFont().pointSize();
        EXPECT_GE(size, c.lowest - 1e-9) << c.width;
        EXPECT_LE(size, c.highest + 1e-9) << c.width;
        // Only the middle case must really fit by shrinking. In the last one the floor wins and
        // the text stays wider than the label.
        if (c.lowest < c.highest) {
            EXPECT_LE(ui::TextLayout(text, label->displayedFont(), {}).exactWidth(), c.width);
        }
    }
    // The label is still at 30% of the natural width here, so without this rule a factor of 0
    // would allow shrinking without a floor.
    label->setMinimumScaleFactor(0);
    EXPECT_EQ(label->displayedFont().pointSize(), 22) << "a factor of 0 keeps the size";
}

TEST_F(TextTest, LabelDrawsItsTextAlignedAndCentredVertically) {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 200, 40});
    root->setBackgroundColor(ui::Color::whiteColor());
    auto label = std::make_shared<ui::Label>(Rect{0, 0, 200, 40});
    label->setText("Echo");
    label->setFont(Font::boldSystemFontOfSize(20));
    root->addSubview(label);

    struct Case {
        ui::TextAlignment alignment;
        // A centre in points, except that -1 and -2 are markers: the loop then checks that the ink
        // touches the left or the right edge instead.
        double expectedMidX;
    } cases[] = {
        {ui::TextAlignment::left, -1}, {ui::TextAlignment::center, 100}, {ui::TextAlignment::right, -2}};
    for (const auto& c : cases) {
        label->setTextAlignment(c.alignment);
        // Drawn at two pixels per point, so every ink coordinate is halved before it is compared
        // with points.
        const auto image = root->snapshotImage(2.0);
        const auto ink = inkBounds(*image, kWhite);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->midY() / 2, 20, 2.5) << "vertically centred";
        if (c.expectedMidX == -1) {
            EXPECT_LT(ink->x0 / 2.0, 3);
        } else if (c.expectedMidX == -2) {
            EXPECT_GT(ink->x1 / 2.0, 197);
        } else {
            EXPECT_NEAR(ink->midX() / 2, c.expectedMidX, 1.5);
        }
    }

    // A long text truncated at the tail stays inside the label; the shadow draws below it.
    label->setTextAlignment(ui::TextAlignment::left);
    label->setText("A title much too long to be shown whole in two hundred points");
    label->setShadowColor(ui::Color::rgb(255, 0, 0));
    label->setShadowOffset({0, 3});
    const auto image = root->snapshotImage(1.0);
    const auto ink = inkBounds(*image, kWhite);
    ASSERT_TRUE(ink);
    EXPECT_LE(ink->x1, 200);
    bool redBelow = false;
    // Searches only the lower half of the label, rows 20 to 39, where the shadow moved down by 3
    // points must show. Asking for strong red with little green and blue rules out the white
    // background and grey text edges.
    for (int x = 0; x < 200 && !redBelow; ++x) {
        for (int y = 20; y < 40; ++y) {
            const auto p = image->pixelAt(x, y);
            redBelow |= p.red > 200 && p.green < 80 && p.blue < 80;
        }
    }
    EXPECT_TRUE(redBelow);
}

// One label is drawn again and again, so a layout kept from an earlier drawing would show up as
// stale ink.
TEST_F(TextTest, ALabelDrawnAgainShowsEveryChangeOfTextFontAndSize) {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 200, 60});
    root->setBackgroundColor(ui::Color::whiteColor());
    auto label = std::make_shared<ui::Label>(Rect{0, 0, 200, 60});
    label->setNumberOfLines(0);
    label->setText("Echo");
    root->addSubview(label);
    // Takes a new snapshot on each call. The result is dereferenced unchecked, so the label must
    // have visible text whenever this runs.
    auto ink = [&] { return *inkBounds(*root->snapshotImage(1.0), kWhite); };
    const auto first = ink();
    EXPECT_EQ(ink().x1, first.x1) << "drawn again unchanged";
    label->setText("Echo Echo");
    const auto longer = ink();
    EXPECT_GT(longer.x1, first.x1 + 20) << "a new text";
    label->setFrame({0, 0, 60, 60});
    const auto narrow = ink();
    EXPECT_GT(narrow.y1 - narrow.y0, longer.y1 - longer.y0 + 10) << "wrapped at the new width";
    // The full width is restored before the font changes, so the extra height comes from the
    // larger glyphs and not from the narrow wrapping; the comparison is with the earlier wide
    // drawing.
    label->setFrame({0, 0, 200, 60});
    label->setFont(Font::systemFontOfSize(30));
    const auto bigger = ink();
    EXPECT_GT(bigger.y1 - bigger.y0, longer.y1 - longer.y0 + 5) << "a new font";
}

// ---- The scrolling label

class ScrollingLabelTest : public TextTest {
  protected:
    // Shrinking and centring are switched on so that the tests can show when they apply: centring
    // for a title that fits, and no shrinking for one that scrolls. The linear curve makes the
    // offset proportional to time. The pause of 5 seconds and the gap of 60 points return as plain
    // numbers in the tests.
    std::shared_ptr<ui::ScrollingLabel> makeTitle(const std::string& text) {
        auto label = std::make_shared<ui::ScrollingLabel>(Rect{10, 10, 300, 30});
        label->setFont(Font::boldSystemFontOfSize(22));
        label->setTextAlignment(ui::TextAlignment::center);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.7);
        label->setScrollType(ui::ScrollType::continuous);
        label->setPauseInterval(5.0);
        label->setGap(60);
        label->setFadeLength(6);
        label->setAnimationCurve(ui::AnimationOptions::curveLinear);
        label->setText(text);
        return label;
    }
    const std::string longTitle = "Satellite Money (feat. Big Tern) - Extended Harbor Mix";
};

TEST_F(ScrollingLabelTest, ATextThatFitsStandsStillAndCentred) {
    auto label = makeTitle("Echo Letter");
    // makeTitle does not set the duration, so this is the default.
    EXPECT_EQ(label->scrollDuration(), 7.0);
    EXPECT_FALSE(label->isScrolling());
    auto root = std::make_shared<ui::View>(Rect{0, 0, 320, 50});
    root->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(label);
    const auto before = root->snapshotImage(1.0);
    const auto ink = inkBounds(*before, kWhite);
    ASSERT_TRUE(ink);
    // The label spans x 10 to 310 in the root, so its middle is at 160.
    EXPECT_NEAR(ink->midX(), 160, 1.5);
    // The times add up to 3, 8, 20 and 60 seconds, well past the pause and into what would be
    // several passes of a scrolling title.
    for (double t : {3.0, 5.0, 12.0, 40.0}) {
        advance(t);
        EXPECT_EQ(label->textOffset(), 0);
    }
    const auto after = root->snapshotImage(1.0);
    EXPECT_EQ(after->PNGRepresentation(), before->PNGRepresentation());
}

TEST_F(ScrollingLabelTest, ALongTextPausesThenMovesForTwiceTheDurationWithAGap) {
    auto label = makeTitle(longTitle);
    ASSERT_TRUE(label->isScrolling());
    EXPECT_EQ(label->displayedFont().pointSize(), 22) << "the font never shrinks";
    // A pass covers the text and the gap, after which the copy stands exactly where the text
    // began. The offset can then jump back to 0 without a visible change.
    const double distance = label->textWidth() + 60;
    EXPECT_EQ(label->passDuration(), 14.0);

    // Times from the start: the 5-second pause, 14 seconds of movement, then the next pause.
    struct Step {
        double at;
        double offset;
    } steps[] = {{0, 0},
                 {4.9, 0},
                 {5.0, 0},
                 {8.5, -distance / 4},
                 {12.0, -distance / 2},
                 {18.9, -distance * 13.9 / 14},
                 {19.0, 0},
                 {23.9, 0},
                 {31.0, -distance / 2}};
    double now = 0;
    for (const auto& step : steps) {
        // The table holds times from the start while advance takes a step, so only the difference
        // is passed.
        advance(step.at - now);
        now = step.at;
        EXPECT_NEAR(label->textOffset(), step.offset, 1e-6) << "at " << step.at << " s";
    }

    // A new text starts over from the pause.
    label->setText(longTitle + " (Reprise)");
    EXPECT_EQ(label->textOffset(), 0);
    advance(5.0 + 7.0);
    EXPECT_NEAR(label->textOffset(), -(label->textWidth() + 60) / 2, 1e-6);
}

TEST_F(ScrollingLabelTest, TheCopyFollowsAGapBehindTheTextAndIsClipped) {
    auto label = makeTitle(longTitle);
    // Moved to the origin, so that at scale 1 the label's points are the image's pixels.
    label->setFrame({0, 0, 300, 30});
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::whiteColor());
    const double width = label->textWidth();
    // When the text's end has come to x = 100, the copy's start is in view too.
    advance(5.0 + 14.0 * (width - 100) / (width + 60));
    const double end = label->textOffset() + width;
    EXPECT_NEAR(end, 100, 1e-6);
    // Both the end of the text and the start of the copy, at about 160, must lie clear of the
    // label's edges, where the fade would disturb the checks below.
    ASSERT_GT(end, 10);
    ASSERT_LT(end + 60, 290);
    const auto image = label->snapshotImage(1.0);
    // The cast to int may turn an end just under 100 into 99. Staying 2 pixels inside the gap on
    // both sides absorbs this and keeps the edges of glyphs out of the box.
    const auto gap =
        inkBounds(*image, kWhite, 24,
                  testsupport::PixelBox{static_cast<int>(end) + 2, 0, static_cast<int>(end) + 58, 30});
    EXPECT_FALSE(gap) << "nothing is drawn in the gap";
    // The box runs from about 158 to 180 and so covers the place where the copy begins.
    const auto copy =
        inkBounds(*image, kWhite, 24,
                  testsupport::PixelBox{static_cast<int>(end) + 58, 0, static_cast<int>(end) + 80, 30});
    EXPECT_TRUE(copy) << "the copy starts 60 points after the text";
    EXPECT_FALSE(inkBounds(*image, kWhite, 40, testsupport::PixelBox{0, 0, 1, 30})) << "faded at the edge";
}

} // namespace

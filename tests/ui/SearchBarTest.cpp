// The search bar: its size, its field, the delegate calls for editing, typing, the search and
// Cancel buttons and the scope bar, its look per state, and its picture.

#include "ui/SearchBar.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pixel = ui::Image::Pixel;
using ui::Key;
using ui::Rect;

// Drives a search bar in a window with simulated taps and keys and checks what it shows and
// reports. The fixture places the bar 20 points down a 320 by 568 window and gives it a delegate
// that turns its calls into strings, so one list comparison checks both which calls came and their
// order. Changes made through setters are set against changes made by the driver, because the bar
// reports the user's and not the program's. The last two tests draw the bar at scale 2, so their
// pixel coordinates are twice the bar's own points.
std::shared_ptr<ui::Image> solidImage(ui::Size size, ui::Color color, double scale = 2.0) {
    // The size is in points and the scale sets the pixels: a 10 by 32 image at scale 2 is 20 by 64
    // pixels, yet still measures 10 by 32 when laid out.
    ui::BitmapContext bitmap(size, scale);
    bitmap.context().fillRect({{0, 0}, size}, color);
    return bitmap.image();
}

// Every delegate call as a line.
struct RecordingDelegate : ui::SearchBarDelegate {
    std::vector<std::string> calls;
    // The answer given to shouldBegin. The call is recorded before the answer is returned, so a
    // refused attempt still leaves its line in the list.
    bool allowBegin = true;
    bool searchBarShouldBeginEditing(ui::SearchBar&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(ui::SearchBar&) override { calls.push_back("didBegin"); }
    bool searchBarShouldEndEditing(ui::SearchBar&) override {
        calls.push_back("shouldEnd");
        return true;
    }
    void searchBarTextDidEndEditing(ui::SearchBar&) override { calls.push_back("didEnd"); }
    // The new text follows a space, so emptied text is recorded as "text " with the space kept;
    // expected lists must spell it that way.
    void textDidChange(ui::SearchBar&, const std::string& text) override { calls.push_back("text " + text); }
    void searchBarSearchButtonClicked(ui::SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(ui::SearchBar&) override { calls.push_back("cancel"); }
    void selectedScopeButtonIndexDidChange(ui::SearchBar&, int index) override {
        calls.push_back("scope " + std::to_string(index));
    }
};

// Gives each test a key window, a touch driver and a bar with a recording delegate. The delegate
// is held here because the bar does not keep its delegate alive, as the search display
// controller's tests show for the controller.
class SearchBarTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up first, since the driver below is built on its clock.
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>(Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
        bar = std::make_shared<ui::SearchBar>();
        // The bar sits at y 20 and not at the window's origin, so a test that confuses the bar's
        // coordinates with the window's misses its target.
        bar->setFrame({0, 20, 320, 44});
        window->addSubview(bar);
        delegate = std::make_shared<RecordingDelegate>();
        bar->setDelegate(delegate);
    }
    void TearDown() override {
        // The driver was built on a reference to the window, so it has to go before the window
        // does.
        driver.reset();
        window.reset();
        UITestFixture::TearDown();
    }
    ui::Point inWindow(const ui::View& view, ui::Point p) const {
        // A null target view means the window's coordinates, which are what the driver taps in.
        // The point {300, 22} in the bar becomes {300, 42} in the window.
        return view.convertPointToView(p, nullptr);
    }
    ui::Point centreOf(const ui::View& view) const { return inWindow(view, view.bounds().center()); }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(SearchBarTest, SizeWithoutAFrameAndToFit) {
    ui::SearchBar plain;
    EXPECT_EQ(plain.frame(), (Rect{0, 0, 320, 44}));
    // A zero size is replaced by the default 320 by 44 while the given origin is kept.
    ui::SearchBar placed({5, 6, 0, 0});
    EXPECT_EQ(placed.frame(), (Rect{5, 6, 320, 44}));

    // The height of 10 is deliberately wrong: sizeToFit must bring back 44 and leave the unusual
    // width of 260 alone.
    bar->setFrame({0, 20, 260, 10});
    bar->sizeToFit();
    EXPECT_EQ(bar->frame(), (Rect{0, 20, 260, 44})) << "the width stays";
    bar->setScopeButtonTitles({"All", "Mixtapes"});
    EXPECT_EQ(bar->sizeThatFits({200, 0}), (ui::Size{200, 44})) << "titles alone show no scope bar";
    bar->setShowsScopeBar(true);
    // The scope bar adds a second row of 44 points, giving 88. Both the titles and the flag are
    // set by now; the check above had the titles alone.
    EXPECT_EQ(bar->sizeThatFits({200, 0}), (ui::Size{200, 88}));
}

TEST_F(SearchBarTest, TheFieldIsADirectSubviewAndTakesTextAndFirstResponder) {
    int fields = 0;
    // Looks through the direct subviews alone, without descending, because callers style the field
    // by finding it this way; the styled test below does just that. Exactly one text field may
    // turn up, and it must be the one searchField returns.
    for (const auto& sub : bar->subviews()) {
        if (auto* field = dynamic_cast<ui::TextField*>(sub.get())) {
            ++fields;
            EXPECT_EQ(field, bar->searchField().get());
        }
    }
    EXPECT_EQ(fields, 1);
    bar->setText("ledger");
    bar->setPlaceholder("Search");
    EXPECT_EQ(bar->searchField()->text(), "ledger");
    EXPECT_EQ(bar->searchField()->placeholder(), "Search");
    bar->setAutocapitalizationType(ui::TextAutocapitalizationType::none);
    bar->setAutocorrectionType(ui::TextAutocorrectionType::no);
    EXPECT_EQ(bar->searchField()->autocapitalizationType(), ui::TextAutocapitalizationType::none);
    EXPECT_EQ(bar->searchField()->autocorrectionType(), ui::TextAutocorrectionType::no);

    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    // The window's first responder is the inner field, while the bar answers isFirstResponder on
    // the field's behalf.
    EXPECT_EQ(window->firstResponder(), bar->searchField().get());
    ASSERT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "shouldEnd", "didEnd"}))
        << "setText is no change of the user";

    // With the delegate refusing, becomeFirstResponder has to report failure to its caller.
    delegate->allowBegin = false;
    EXPECT_FALSE(bar->becomeFirstResponder());
}

TEST_F(SearchBarTest, DelegateHearsEditingTypingSearchAndLeaving) {
    // Editing starts here by touch, where the test above starts it in code; both must ask
    // shouldBegin before didBegin.
    driver->tap(centreOf(*bar->searchField()));
    ASSERT_TRUE(bar->isFirstResponder());
    // Each typed character is a change of its own, so "ab" yields "text a" and then "text ab", and
    // the backspace yields "text a" again.
    driver->typeText("ab");
    driver->pressKey(Key::backspace);
    driver->pressKey(Key::returnKey);
    EXPECT_TRUE(bar->isFirstResponder()) << "the search button leaves ending to the delegate";
    // The clear button empties the text as a change of the user.
    auto clear = bar->searchField()->clearButton();
    // Pending layout is run first, so that the button's visibility and its centre are current when
    // the tap is aimed.
    bar->layoutIfNeeded();
    ASSERT_FALSE(clear->isHidden());
    driver->tap(centreOf(*clear));
    EXPECT_EQ(bar->text(), "");
    // Leaving the window ends editing.
    bar->removeFromSuperview();
    EXPECT_FALSE(bar->isFirstResponder());
    // No "shouldEnd" comes before the last "didEnd": a bar taken out of its window ends editing
    // without asking the delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "text a", "text ab",
                                                         "text a", "search", "text ", "didEnd"}));
}

TEST_F(SearchBarTest, CancelButtonShowsAndHidesAndReportsTaps) {
    const Rect fieldAlone = bar->searchField()->frame();
    // With no Cancel button the field has 8 points of margin on every side: 320 - 16 = 304 wide
    // and 44 - 16 = 28 high.
    EXPECT_EQ(fieldAlone, (Rect{8, 8, 304, 28}));
    EXPECT_FALSE(bar->showsCancelButton());
    // This point is where a Cancel button would be, but the field reaches x 312 and takes the tap.
    // Editing calls may therefore be recorded, so the check rules out "cancel" and does not demand
    // an empty list.
    driver->tap(inWindow(*bar, {300, 22}));
    EXPECT_TRUE(delegate->calls.empty() || delegate->calls.back() != "cancel")
        << "no hidden button is tapped";

    bar->setShowsCancelButton(true);
    const Rect cancel = bar->cancelButton()->frame();
    // The button ends 8 points short of the bar's right edge, 320 - 8 = 312, the same margin the
    // field had alone.
    EXPECT_EQ(cancel.maxX(), 312);
    EXPECT_EQ(bar->searchField()->frame().maxX(), cancel.minX() - 8) << "the field makes room";
    EXPECT_EQ(bar->cancelButton()->alpha(), 1);
    // Drops the editing calls left by the earlier tap on the field, so that the list holds what
    // the Cancel tap causes and nothing else.
    delegate->calls.clear();
    driver->tap(centreOf(*bar->cancelButton()));
    // "cancel" stands alone: the bar neither clears its text nor ends editing by itself, and
    // leaves both to its delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel"}));

    // Animated: the field widens over the animation, the model at once.
    bar->setShowsCancelButton(false, true);
    // frame() is the model and already holds the final value; presentationFrame() below is what is
    // on screen at the current moment of the animation.
    EXPECT_EQ(bar->searchField()->frame(), fieldAlone);
    advance(ui::SearchBar::kCancelAnimationDuration / 2);
    const double midWidth = bar->searchField()->presentationFrame().width();
    // Beside the button the field was cancel.minX() - 16 wide, with 8 points of margin at the left
    // and 8 before the button. Halfway through, the width must lie strictly between that and the
    // full 304.
    EXPECT_GT(midWidth, cancel.minX() - 16);
    EXPECT_LT(midWidth, fieldAlone.width());
    // One and a half durations have now passed in all, so the animation is over whatever its
    // curve.
    advance(ui::SearchBar::kCancelAnimationDuration);
    EXPECT_EQ(bar->searchField()->presentationFrame(), fieldAlone);
    EXPECT_EQ(bar->cancelButton()->presentationAlpha(), 0);
}

TEST_F(SearchBarTest, ScopeBarTapsReportChanges) {
    bar->setScopeButtonTitles({"All", "Mixtapes", "Singles"});
    bar->setShowsScopeBar(true);
    bar->sizeToFit();
    ASSERT_EQ(bar->frame().height(), 88);
    ASSERT_FALSE(bar->scopeBar()->isHidden());
    const Rect scope = bar->scopeBar()->frame();
    // The scope bar is inset 8 points at each side and centred in the second row: 44 + (44 - 29) /
    // 2 = 51.5.
    EXPECT_EQ(scope, (Rect{8, 51.5, 304, 29}));
    // Three equal segments of about 101.3 points. The factors 2.5 and 2.2 both fall in the last
    // segment, at about 253 and 223, and 0.5 falls in the first.
    const double third = scope.width() / 3;
    driver->tap(inWindow(*bar->scopeBar(), {third * 2.5, 14}));
    driver->tap(inWindow(*bar->scopeBar(), {third * 2.2, 14}));
    driver->tap(inWindow(*bar->scopeBar(), {third * 0.5, 14}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"scope 2", "scope 0"}))
        << "a tap on the selected one is none";
    EXPECT_EQ(bar->selectedScopeButtonIndex(), 0);
    // There are three titles, so index 7 is brought down to the last valid index, 2.
    bar->setSelectedScopeButtonIndex(7);
    EXPECT_EQ(bar->selectedScopeButtonIndex(), 2) << "kept within the titles";
    EXPECT_EQ(delegate->calls.size(), 2u) << "setting the scope reports nothing";
    bar->setShowsScopeBar(false);
    EXPECT_TRUE(bar->scopeBar()->isHidden());
}

TEST_F(SearchBarTest, ImagesPerStateAndTint) {
    const auto background = solidImage({10, 32}, ui::Color::redColor());
    const auto icon = solidImage({12, 12}, ui::Color::greenColor());
    bar->setSearchFieldBackgroundImage(background, ui::ControlState::normal);
    bar->setImage(icon, ui::SearchBarIcon::search, ui::ControlState::normal);
    EXPECT_EQ(bar->searchFieldBackgroundImageForState(ui::ControlState::normal), background);
    // No image was set for highlighted, so the lookup falls back to the normal one; the icon
    // lookup for disabled below follows the same rule.
    EXPECT_EQ(bar->searchFieldBackgroundImageForState(ui::ControlState::highlighted), background)
        << "the normal state stands in";
    EXPECT_EQ(bar->imageForSearchBarIcon(ui::SearchBarIcon::search, ui::ControlState::disabled), icon);
    EXPECT_EQ(bar->searchField()->background(), background);
    auto iconView = std::dynamic_pointer_cast<ui::ImageView>(bar->searchField()->leftView());
    // The cast gives null if the left view is absent or is not an image view, so this must stop
    // the test before iconView is used.
    ASSERT_TRUE(iconView);
    EXPECT_EQ(iconView->image(), icon);
    // The icon view takes the image's size in points, 12 by 12, although the bitmap holds 24 by 24
    // pixels.
    EXPECT_EQ(iconView->frame().size, (ui::Size{12, 12}));
    const auto tint = ui::Color::rgb(58, 67, 104);
    bar->setTintColor(tint);
    EXPECT_EQ(bar->searchField()->tintColor(), tint);
}

// ---- The picture

TEST_F(SearchBarTest, RenderedBarsShowThePlaceholderOrTheTextWithCaretAndCancel) {
    bar->setPlaceholder("Search");
    // A second bar, lower in the same window, takes the typing, so the first keeps showing its
    // placeholder. It has no delegate, and editing may still begin.
    auto typed = std::make_shared<ui::SearchBar>();
    typed->setFrame({0, 100, 320, 44});
    window->addSubview(typed);
    typed->setPlaceholder("Search");
    typed->setShowsCancelButton(true);
    ASSERT_TRUE(typed->becomeFirstResponder());
    driver->typeText("ledger");

    const auto empty = bar->snapshotImage(2.0);
    const auto withText = typed->snapshotImage(2.0);
    ASSERT_TRUE(empty && withText);
    // The pictures are written for a person to look at, and only when an output folder is given;
    // the pixel checks below run either way.
    if (auto folder = testsupport::renderOutputFolder()) {
        ASSERT_TRUE(empty->writePNG(*folder / "search-bar-placeholder.png"));
        ASSERT_TRUE(withText->writePNG(*folder / "search-bar-text.png"));
    }
    ASSERT_EQ(empty->pixelWidth(), 640);
    ASSERT_EQ(empty->pixelHeight(), 88);
    const Pixel barGrey{201, 201, 206, 255};
    const Pixel white{255, 255, 255, 255};
    // Pixel (4, 40) is the point (2, 20), in the margin left of the field, which starts at x 8.
    // Pixel (600, 44) is (300, 22), inside the field and far right of the placeholder.
    EXPECT_EQ(empty->pixelAt(4, 40), barGrey);
    EXPECT_EQ(empty->pixelAt(600, 44), white) << "the field's white rounded box";

    // The placeholder: grey ink after the icon; no dark text.
    const testsupport::PixelBox text{60, 20, 560, 68};
    const auto ink = testsupport::inkBounds(*empty, white, 40, text);
    ASSERT_TRUE(ink);
    // At scale 2 the limit of 120 pixels is 60 points.
    EXPECT_LT(ink->x1 - ink->x0, 120) << "one short word";
    bool dark = false;
    for (int y = text.y0; y < text.y1; ++y) {
        for (int x = text.x0; x < text.x1; ++x) {
            dark = dark || empty->pixelAt(x, y).red < 90;
        }
    }
    EXPECT_FALSE(dark) << "the placeholder is grey";

    // The typed text: dark ink where the placeholder was, and the blue caret after it; Cancel at
    // the right in the tint colour.
    const auto typedInk =
        testsupport::inkBounds(*withText, white, 40, testsupport::PixelBox{60, 20, 440, 68});
    ASSERT_TRUE(typedInk);
    EXPECT_NEAR(typedInk->x0, ink->x0, 4) << "the text begins where the placeholder does";
    int darkest = 255, blue = 0;
    for (int y = 20; y < 68; ++y) {
        for (int x = 60; x < 440; ++x) {
            const Pixel p = withText->pixelAt(x, y);
            darkest = std::min<int>(darkest, p.red);
            // White also has a high blue value, so the red limit is what tells the caret from the
            // field: white has red 255 and fails it.
            blue += p.blue > 200 && p.red < 60 ? 1 : 0;
        }
    }
    EXPECT_LT(darkest, 60);
    EXPECT_GT(blue, 20) << "the caret";
    const auto cancelInk =
        testsupport::inkBounds(*withText, barGrey, 40, testsupport::PixelBox{500, 10, 640, 78});
    ASSERT_TRUE(cancelInk);
    EXPECT_GT(cancelInk->x1 - cancelInk->x0, 60);
}

TEST_F(SearchBarTest, RenderedStyledBarUsesItsImagesTintAndTextColour) {
    // Styled as the application styles its sidebar's bar, with the application's images.
    const auto barImage = ui::Image::imageNamed("searchBarBG.png");
    const auto fieldImage = ui::Image::imageNamed("searchTextBG.png");
    const auto icon = ui::Image::imageNamed("searchBarIcon.png");
    ASSERT_TRUE(barImage && fieldImage && icon);
    const auto textColour = ui::Color::rgb(154, 162, 176);
    bar->setAutocapitalizationType(ui::TextAutocapitalizationType::none);
    bar->setAutocorrectionType(ui::TextAutocorrectionType::no);
    bar->setBackgroundImage(barImage);
    bar->setPlaceholder("Search");
    bar->setTintColor(ui::Color::rgb(58, 67, 104));
    for (const auto& sub : bar->subviews()) {
        if (auto* textField = dynamic_cast<ui::TextField*>(sub.get())) {
            textField->setTextColor(textColour);
        }
    }
    // The cap insets keep the image's corners unstretched as the field widens. The pixel check
    // further down relies on this, comparing the field's interior with the image's centre.
    bar->setSearchFieldBackgroundImage(fieldImage->resizableImageWithCapInsets({16, 17, 16, 17}),
                                       ui::ControlState::normal);
    bar->setImage(icon, ui::SearchBarIcon::search, ui::ControlState::normal);
    // Read after the background image is set, because the image changes the field's height from
    // its usual 28. The field stays centred in the 44-point bar, so its middle is at 22.
    const Rect field = bar->searchField()->frame();
    EXPECT_EQ(field.height(), fieldImage->size().height) << "the field takes its image's height";
    EXPECT_EQ(field.midY(), 22);

    // Taken before editing begins, while the field still shows its placeholder; the second picture
    // below needs the typed text.
    const auto placeholder = bar->snapshotImage(2.0);
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->typeText("ledger");
    const auto typed = bar->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        ASSERT_TRUE(placeholder->writePNG(*folder / "search-bar-styled-placeholder.png"));
        ASSERT_TRUE(typed->writePNG(*folder / "search-bar-styled-text.png"));
    }
    // The bar's image at the left edge, the field's middle stretched across.
    EXPECT_TRUE(testsupport::isNear(typed->pixelAt(2, 44), barImage->pixelAt(2, 44), 2));
    const Pixel fieldMiddle =
        fieldImage->pixelAt(fieldImage->pixelWidth() / 2, fieldImage->pixelHeight() / 2);
    // Pixel (480, 44) is the point (240, 22), on the field's middle line and well past the short
    // text, so nothing but the background image shows there.
    EXPECT_TRUE(testsupport::isNear(typed->pixelAt(480, 44), fieldMiddle, 2));
    EXPECT_TRUE(testsupport::isNear(placeholder->pixelAt(480, 44), fieldMiddle, 2));
    // The typed text in its colour: pixels near (154, 162, 176) right of the icon.
    int textPixels = 0;
    for (int y = 20; y < 68; ++y) {
        for (int x = 70; x < 300; ++x) {
            // Glyph edges blend with the background, so a pixel counts when it is near the text
            // colour and need not match it. The range covers x 35 to 150 in points, where the word
            // stands.
            textPixels += testsupport::isNear(typed->pixelAt(x, y), {154, 162, 176, 255}, 12) ? 1 : 0;
        }
    }
    EXPECT_GT(textPixels, 40);
}

} // namespace

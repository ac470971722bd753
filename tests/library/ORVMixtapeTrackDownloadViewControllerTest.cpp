// The track picker, presented in a plain navigation controller from a screen in a window and
// driven by touches on the manual clock: ticking rows, "Select All" and "Select None", the
// "Oops" alert, "Cancel", "Download" with delegates that answer or not, its layout under the
// opaque bar and the rendered screen.

#include "library/ORVMixtapeTrackDownloadViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/AlertView.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Toolbar.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Picker = ORVMixtapeTrackDownloadViewController;
using ui::Rect;

// The screen that presents the picker; it counts its appearances.
class Presenter : public ui::ViewController {
  public:
    // Goes up when the presenter first comes on screen and again once a presented picker has been
    // dismissed, so tests compare it with a value taken beforehand.
    void viewDidAppear(bool) override { ++appeared; }
    int appeared = 0;
};

// A delegate that writes down the positions of the tracks it is handed, after running `react`.
class Chooser : public ORVMixtapeTrackDownloadViewControllerDelegate {
  public:
    // `react` runs before the tracks are read on purpose: when it dismisses the picker, the loop
    // still walks the list passed by reference. That works only while the picker keeps the list
    // alive until this method returns.
    void didSelectTracks(Picker& picker, const ORVTrackList& tracks) override {
        ++calls;
        if (react) {
            react(picker);
        }
        std::vector<int> positions;
        for (const auto& track : tracks) {
            positions.push_back(track->position());
        }
        handed.push_back(positions);
    }
    // Empty unless a test sets it; the choice is then recorded and the picker is left open.
    std::function<void(Picker&)> react;
    // One entry per call, holding the positions in the order the picker handed them over.
    std::vector<std::vector<int>> handed;
    int calls = 0;
};

// An object that does not answer the delegate's method.
struct Bystander {
    // Gives the otherwise empty struct a run-time type, so that a dynamic cast can be tried on a
    // pointer to it.
    virtual ~Bystander() = default;
};

class TrackPickerTest : public testsupport::UITestFixture {
  protected:
    // The base set-up comes first, and the touch driver last, because it needs both the inherited
    // clock and a window that is visible and laid out.
    void SetUp() override {
        UITestFixture::SetUp();
        // Shown alerts are kept in static state. Clearing them here and in TearDown lets a test
        // assert an exact number of alerts.
        ui::AlertView::resetForTesting();
        mixtape = ORVMixtape::create();
        mixtape->setIdentifier(5);
        mixtape->setTitle("Five Songs");
        mixtape->setArtist(ORVArtist::create());
        ORVTrackList tracks;
        // Track i has position i, identifier 500 + i and title "Song i", and sits in row i - 1.
        // The row helpers depend on that match: position 3 is identifier 503, "Song 3", row 2.
        for (int i = 1; i <= 5; ++i) {
            auto track = ORVTrack::create(mixtape);
            track->setIdentifier(500 + i);
            track->setPosition(i);
            track->setTitle("Song " + std::to_string(i));
            tracks.push_back(track);
        }
        mixtape->setTracks(tracks);
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        presenter->view()->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    void TearDown() override {
        ui::AlertView::resetForTesting();
        UITestFixture::TearDown();
    }

    // Made and presented as the mixtape screen and the player present it; the test keeps only
    // weak references, so the presentation alone holds the picker.
    template <class Delegate> void present(const std::shared_ptr<Delegate>& delegate) {
        // A template because Chooser and Bystander share no base class. `made` and `navigation`
        // are the last strong references on the test's side and end with this function.
        auto made = Picker::create(ui::TableViewStyle::plain);
        auto navigation = std::make_shared<ui::NavigationController>(made);
        made->setMixtape(mixtape);
        made->setDelegate(delegate);
        presenter->presentViewController(navigation, true);
        // The extra 0.05 seconds carries the manual clock past the end of the presentation, so
        // touches meet a settled screen.
        advance(ui::ViewController::kPresentationDuration + 0.05);
        window->layoutIfNeeded();
        picker = made;
        stack = navigation;
    }
    // Null once the picker has been released. The result keeps the picker alive while it is held,
    // so a test that later checks `picker.expired()` must not store it in a local.
    std::shared_ptr<Picker> shown() const { return picker.lock(); }
    // The driver touches the window, so points in a view's own coordinates have to be converted
    // first.
    ui::Point inWindow(const ui::View& view, ui::Point point) const {
        return view.convertPointToView(point, window.get());
    }
    // Takes a track position counted from 1, while index paths count rows from 0: tapRow(3)
    // touches the centre of row 2.
    void tapRow(int position) {
        auto p = shown();
        const Rect row = p->tableView()->rectForRowAtIndexPath({0, position - 1});
        driver->tap(inWindow(*p->tableView(), row.center()));
        advance(0.5); // the deselection fades
    }
    void tapButton(const std::shared_ptr<ui::BarButton>& button) {
        // A fatal assertion leaves only this helper, not the test that called it. It stops a null
        // button from being dereferenced, and the test then goes on already marked as failed.
        ASSERT_TRUE(button);
        driver->tap(inWindow(*button, button->bounds().center()));
    }
    // The index counts the toolbar's items, the flexible space included: 0 is "Select None", 1 the
    // space and 2 "Select All".
    std::shared_ptr<ui::BarButton> toolbarButton(std::size_t index) {
        const auto& toolbar = shown()->quickSelectToolbar();
        return toolbar->buttonForItem(toolbar->items().at(index).get());
    }
    void tapSelectNone() { tapButton(toolbarButton(0)); }
    void tapSelectAll() { tapButton(toolbarButton(2)); }
    // Both bar buttons are looked up afresh at each tap through the weak `stack`, so the
    // navigation controller must still be alive.
    void tapCancel() { tapButton(stack.lock()->navigationBar()->leftButton()); }
    void tapDownload() { tapButton(stack.lock()->navigationBar()->rightButton()); }
    // Keeps the picker's own order, which is the order of choosing and not the order of the rows:
    // ticking 3 and then 1 gives {3, 1}.
    std::vector<int> chosen() const {
        std::vector<int> positions;
        for (const auto& track : shown()->selectedTracks()) {
            positions.push_back(track->position());
        }
        return positions;
    }
    // Tells the state by comparing the cell's image with the two named images. "other" makes a
    // missing or unexpected image fail with a readable value. The cell is dereferenced unchecked,
    // so the row must have one.
    std::string rowImage(int position) const {
        const auto cell = shown()->tableView()->cellForRowAtIndexPath({0, position - 1});
        const auto image = cell->imageView()->image();
        return image == ui::Image::imageNamed(Picker::kCheckedImageName)     ? "checked"
               : image == ui::Image::imageNamed(Picker::kUncheckedImageName) ? "unchecked"
                                                                             : "other";
    }

    std::shared_ptr<ORVMixtape> mixtape;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
    std::unique_ptr<ui::TouchDriver> driver;
    // Weak, so that `expired()` shows whether a dismissal really let go of the picker; a strong
    // reference here would hide a leak.
    std::weak_ptr<Picker> picker;
    std::weak_ptr<ui::NavigationController> stack;
    // The test is the owner. Resetting this pointer ends the delegate's life while the picker is
    // still open.
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
};

TEST_F(TrackPickerTest, TheScreenIsSetUpWithItsBarAndToolbar) {
    present(chooser);
    auto p = shown();
    ASSERT_TRUE(p);
    const auto& bar = *stack.lock()->navigationBar();
    EXPECT_FALSE(bar.isTranslucent());
    EXPECT_EQ(p->navigationItem()->title(), "Select Tracks");
    const auto left = p->navigationItem()->leftBarButtonItem();
    const auto right = p->navigationItem()->rightBarButtonItem();
    // Fatal, since both items are dereferenced below.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->title(), "Cancel");
    EXPECT_EQ(left->style(), ui::BarButtonItemStyle::bordered);
    EXPECT_EQ(right->title(), "Download");
    EXPECT_EQ(right->style(), ui::BarButtonItemStyle::done);
    const auto& items = p->quickSelectToolbar()->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "Select None");
    EXPECT_TRUE(items[1]->isFlexibleSpace());
    EXPECT_EQ(items[2]->title(), "Select All");
    EXPECT_FALSE(p->quickSelectToolbar()->isTranslucent());
    EXPECT_EQ(p->quickSelectToolbar()->tintColor(), bar.tintColor());
    EXPECT_TRUE(p->selectedTracks().empty());
    EXPECT_EQ(p->tableView()->numberOfRowsInSection(0), 5);
    // Row 2 holds the track at position 3, hence "Song 3" and rowImage(3).
    const auto cell = p->tableView()->cellForRowAtIndexPath({0, 2});
    EXPECT_EQ(cell->reuseIdentifier(), "");
    EXPECT_EQ(cell->style(), ui::TableViewCellStyle::defaultStyle);
    EXPECT_EQ(cell->textLabel()->text(), "Song 3");
    EXPECT_EQ(rowImage(3), "unchecked");
}

TEST_F(TrackPickerTest, UnderTheOpaqueBarTheTableEndsAtTheToolbarAcrossTheBottom) {
    present(chooser);
    auto p = shown();
    // The window is 320 by 568 points. The opaque bar takes the top 64, which leaves 504 for the
    // picker's view; the toolbar's 44 then leave 460 for the table.
    EXPECT_EQ(p->view()->convertRectToView(p->view()->bounds(), window.get()), Rect(0, 64, 320, 504));
    EXPECT_EQ(p->tableView()->frame(), Rect(0, 0, 320, 460));
    EXPECT_EQ(p->quickSelectToolbar()->frame(), Rect(0, 460, 320, 44));
    const auto none = toolbarButton(0);
    const auto all = toolbarButton(2);
    // The buttons' touch areas reach past the bar's edge margin.
    EXPECT_LE(none->frame().origin.x, ui::Toolbar::kEdgeMargin) << "\"Select None\" at the left end";
    EXPECT_GE(all->frame().origin.x + all->frame().size.width, 320 - ui::Toolbar::kEdgeMargin)
        << "\"Select All\" at the right end";
    // The right edge of one touch area stays short of the other's left edge, so no touch can
    // belong to both.
    EXPECT_LT(none->frame().origin.x + none->frame().size.width, all->frame().origin.x);
}

TEST_F(TrackPickerTest, RowsTickAndUntickAndSelectAllKeepsTheOrderOfChoosing) {
    present(chooser);
    // The same row is tapped twice: the first tap adds the track, the second removes it, and the
    // image follows each time.
    tapRow(2);
    EXPECT_EQ(chosen(), (std::vector<int>{2}));
    EXPECT_EQ(rowImage(2), "checked");
    EXPECT_FALSE(shown()->tableView()->indexPathForSelectedRow()) << "the row is deselected";
    tapRow(2);
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(rowImage(2), "unchecked");

    // Ticked out of row order, so that the order of choosing can be told from the order of the
    // list.
    tapRow(3);
    tapRow(1);
    EXPECT_EQ(rowImage(1), "checked");
    EXPECT_EQ(rowImage(3), "checked");
    tapSelectAll();
    // The tracks already chosen keep their places, 3 then 1, and only the missing ones are
    // appended in list order: 2, 4, 5.
    EXPECT_EQ(chosen(), (std::vector<int>{3, 1, 2, 4, 5}));
    for (int position = 1; position <= 5; ++position) {
        EXPECT_EQ(rowImage(position), "checked") << position;
    }
    tapSelectAll();
    EXPECT_EQ(chosen(), (std::vector<int>{3, 1, 2, 4, 5})) << "a second \"Select All\" changes nothing";
    // Ticking and "Select All" stay inside the picker; the delegate hears of a choice only through
    // "Download".
    EXPECT_EQ(chooser->calls, 0);
}

TEST_F(TrackPickerTest, ChoosingGoesByTheTrackObjectNotByEqualFields) {
    present(chooser);
    auto p = shown();
    auto twin = ORVTrack::create(mixtape); // the same fields as the first track, another object
    twin->setIdentifier(501);
    twin->setPosition(1);
    twin->setTitle("Song 1");
    // Set from code after the rows were already built, so the reload below makes the table ask for
    // its cells again.
    p->setSelectedTracks({twin});
    p->tableView()->reloadData();
    EXPECT_EQ(rowImage(1), "unchecked");
    tapSelectAll();
    // The leading 1 is the twin. As it is not the mixtape's own first track, "Select All" still
    // finds that one missing and appends all five after it.
    EXPECT_EQ(chosen(), (std::vector<int>{1, 1, 2, 3, 4, 5}));
}

TEST_F(TrackPickerTest, DownloadWithNothingChosenShowsOopsAndTellsNoOne) {
    present(chooser);
    // Everything is chosen first, so "Select None" has something to clear and the empty choice
    // comes from it, not from the initial state.
    tapSelectAll();
    tapSelectNone();
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(rowImage(4), "unchecked");
    tapDownload();
    // Fatal, because the next check reads the first alert.
    ASSERT_EQ(ui::AlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::shownAlerts()[0],
              (ui::AlertRecord{"Oops", "Please select at least one song before downloading.", {"Ok"}}));
    EXPECT_EQ(chooser->calls, 0);
    EXPECT_TRUE(shown()) << "the picker stays open";
    EXPECT_EQ(presenter->presentedViewController(), stack.lock().get());
}

TEST_F(TrackPickerTest, CancelClosesThePickerWithoutTellingTheDelegate) {
    present(chooser);
    tapRow(2);
    // Taken just before the tap, so the check below counts only the appearance caused by the
    // dismissal.
    const int appearedBefore = presenter->appeared;
    tapCancel();
    advance(ui::ViewController::kPresentationDuration + 0.05);
    EXPECT_EQ(chooser->calls, 0);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(presenter->appeared, appearedBefore + 1) << "the presenter appears again";
    // Holds only because the presentation was the picker's sole owner and no local of this test
    // keeps it.
    EXPECT_TRUE(picker.expired());
}

TEST_F(TrackPickerTest, ADelegateThatDoesNotAnswerLeavesThePickerOpen) {
    auto bystander = std::make_shared<Bystander>();
    present(bystander);
    // A track has to be chosen, or "Download" would stop at the "Oops" alert before it came to the
    // delegate.
    tapRow(1);
    tapDownload();
    // A second on the manual clock gives a dismissal or an alert, had one been started, time to
    // show.
    advance(1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(presenter->presentedViewController(), stack.lock().get());
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
    EXPECT_EQ(shown()->delegate(), bystander);
}

TEST_F(TrackPickerTest, ADelegateThatDismissesAtOnceStillWalksTheLiveList) {
    // Dismisses without animation from inside the delegate's call, the earliest moment at which
    // the picker could lose its owner while its list is still in use.
    chooser->react = [](Picker& p) { p.dismissViewControllerAnimated(false); };
    present(chooser);
    tapRow(3);
    tapRow(1);
    tapSelectAll();
    tapDownload();
    ASSERT_EQ(chooser->handed.size(), 1u);
    // Read after the dismissal, and still complete and in the order of choosing.
    EXPECT_EQ(chooser->handed[0], (std::vector<int>{3, 1, 2, 4, 5}));
    // The picker's release is looked for only after this turn of the run loop, not straight after
    // the tap.
    runLoopTurn();
    EXPECT_TRUE(picker.expired()) << "the picker goes once the call has returned";
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(TrackPickerTest, ASecondDownloadTapDuringTheDismissalReachesNothing) {
    chooser->react = [](Picker& p) { p.dismissViewControllerAnimated(true); };
    present(chooser);
    tapRow(2);
    tapDownload();
    ASSERT_EQ(chooser->calls, 1);
    // Stops partway through the animated dismissal: the bar and its button can still be found, but
    // the second tap must not reach the delegate.
    advance(0.1);
    tapDownload();
    // Together with the 0.1 seconds before, this takes the clock beyond the end of the dismissal.
    advance(ui::ViewController::kPresentationDuration);
    EXPECT_EQ(chooser->calls, 1) << "each track is handed over once";
    EXPECT_EQ(chooser->handed[0], (std::vector<int>{2}));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(TrackPickerTest, ADelegateThatHasGoneHearsNothing) {
    present(chooser);
    tapRow(1);
    // Drops the last strong reference. The picker does not own its delegate, so `delegate()` is
    // null from here on and the tap has no one to call.
    chooser.reset();
    tapDownload();
    EXPECT_TRUE(shown());
    EXPECT_FALSE(shown()->delegate());
}

TEST_F(TrackPickerTest, RendersTheChoiceWithTracksOneAndThreeTicked) {
    present(chooser);
    tapRow(1);
    tapRow(3);
    window->layoutIfNeeded();
    // At scale 2 the 320 by 568 point window becomes 640 by 1136 pixels. The toolbar starts at 64
    // + 460 = 524 points, pixel row 1048, so the band searched for "Select None" lies inside it.
    const auto shot = window->snapshotImage(2.0);
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    // The picture is written only when an output folder is given; the checks below work on the
    // image in memory.
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "track-picker.png");
    }
    auto p = shown();
    // Samples the pixel at the middle of a row's tick box. The point is converted to window
    // coordinates and doubled for the snapshot's scale: (20, 86) would be read at pixel (40, 172).
    const auto boxCentre = [&](int position) {
        const auto cell = p->tableView()->cellForRowAtIndexPath({0, position - 1});
        const auto& box = cell->imageView();
        const ui::Point c = box->convertPointToView(box->bounds().center(), window.get());
        return shot->pixelAt(static_cast<int>(c.x * 2), static_cast<int>(c.y * 2));
    };
    // The unticked box is light inside, the ticked one filled.
    const auto ticked = boxCentre(1);
    const auto unticked = boxCentre(2);
    // Rows are compared with each other instead of with fixed colours: the two states must differ
    // by more than 40, while rows in the same state must agree within 4.
    EXPECT_FALSE(testsupport::isNear(ticked, unticked, 40));
    EXPECT_TRUE(testsupport::isNear(boxCentre(3), ticked, 4));
    EXPECT_TRUE(testsupport::isNear(boxCentre(4), unticked, 4));
    EXPECT_LT(ticked.red + ticked.green + ticked.blue, unticked.red + unticked.green + unticked.blue);
    // The toolbar across the bottom, the opaque bar at the top.
    EXPECT_TRUE(
        testsupport::inkBounds(*shot, {255, 255, 255, 255}, 30, testsupport::PixelBox{0, 1050, 200, 1130}))
        << "\"Select None\"";
}

} // namespace

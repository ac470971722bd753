/*
 * Drives a reveal controller in a 320 by 568 window with simulated touches and a clock moved by
 * the test, and checks the content's position, the open flag, the tap recognizer and the status
 * bar. SetUp puts two logging screens into the controller's slots and a pan on the content
 * screen's bar, so a drag travels from the touch driver through the recognizer to dragContentView.
 * Tests with a duration of zero read the result at once; the others move the clock, or turn the
 * run loop for a swap of controllers. The frame holds the target of a slide at once, while the
 * presentation frame follows the clock. Drags come from a table of cases, and a last test reads
 * pixels of the drawn result.
 */
#include "shell/LMRevealViewController.h"
#include "support/UITestFixture.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ui::Color;
using ui::Rect;
using ui::View;

const ui::AutoresizingMask kFlexibleSize =
    ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight;

// A view that keeps the touch calls it gets.
class TouchLog : public View {
  public:
    using View::View;
    // The three overrides only record and do not call the base class. The order of the strings
    // tells whether a touch ran its course ("began", "ended") or was taken away by a recognizer
    // ("began", "cancelled").
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { calls.push_back("began"); }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { calls.push_back("ended"); }
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

// A screen with a bar across its top, as the content's navigation controllers have; it logs
// its moves between parents and its appearance.
class Screen : public ui::ViewController {
  public:
    // The log is kept by reference and shared by the screens of a test, so that calls to different
    // screens can be compared in one order. It must outlive each screen.
    Screen(std::string name, Color color, std::vector<std::string>& log)
        : name_(std::move(name)), color_(color), log_(log) {}
    // Both touches and bar are null until this has run, so a test must ask for view() before it
    // uses them. The bar spans y 20 to 64, and points below that reach the logging view itself.
    void loadView() override {
        touches = std::make_shared<TouchLog>(Rect{0, 0, 320, 568});
        touches->setBackgroundColor(color_);
        touches->setAutoresizingMask(kFlexibleSize);
        bar = std::make_shared<View>(Rect{0, 20, 320, 44});
        bar->setBackgroundColor(Color::rgb(54, 14, 68));
        bar->setAutoresizingMask(ui::AutoresizingMask::flexibleWidth);
        touches->addSubview(bar);
        setView(touches);
    }
    // A non-null parent is logged as "reveal" without looking at which controller it is; only null
    // against non-null is told apart.
    void willMoveToParentViewController(ViewController* parent) override {
        log_.push_back(name_ + (parent ? " willMoveTo reveal" : " willMoveTo nil"));
    }
    void didMoveToParentViewController(ViewController* parent) override {
        log_.push_back(name_ + (parent ? " didMoveTo reveal" : " didMoveTo nil"));
    }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }

    std::shared_ptr<TouchLog> touches;
    std::shared_ptr<View> bar;

  private:
    std::string name_;
    Color color_;
    std::vector<std::string>& log_;
};

class RevealTest : public testsupport::UITestFixture {
  protected:
    // The controllers go into their slots before the window is shown. The log therefore holds the
    // moves between parents first and the appearance calls after them, an order the installation
    // test relies on.
    void SetUp() override {
        UITestFixture::SetUp();
        reveal = LMRevealViewController::create();
        reveal->view()->setBackgroundColor(Color::rgb(50, 57, 74));
        sidebar = std::make_shared<Screen>("sidebar", kSidebarColour, log);
        content = std::make_shared<Screen>("content", Color::whiteColor(), log);
        reveal->setSidebarViewController(sidebar);
        reveal->setContentViewController(content);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(reveal);
        window->makeKeyAndVisible();
        pan = std::make_shared<ui::PanGestureRecognizer>();
        pan->addTarget(reveal, &LMRevealViewController::dragContentView);
        pan->setCancelsTouchesInView(true);
        content->view(); // the bar exists once the view is loaded
        // The pan sits on the bar and not on the content container, so the container's own
        // recognizer list holds at most the tap recognizer. The count of one in the opening test
        // depends on this.
        content->bar->addGestureRecognizer(pan);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }

    const std::shared_ptr<View>& contentContainer() const { return reveal->contentContainerView(); }
    const std::shared_ptr<View>& sidebarContainer() const { return reveal->sidebarContainerView(); }
    double contentX() const { return contentContainer()->frame().x(); }
    // Compares by identity with the content container. A detached recognizer has a null view,
    // which gives false.
    bool tapAttached() const { return reveal->tapRecognizer()->view() == contentContainer().get(); }
    // Hands over the entries and leaves the log empty, so each check sees only what happened since
    // the previous call.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    // The drawing test compares pixels with the same 200, 60, 40, so the two places must change
    // together.
    static inline const Color kSidebarColour = Color::rgb(200, 60, 40);

    // Members are destroyed in reverse order. The log stands before the screens that refer to it,
    // and the driver stands last because it was given the window by reference.
    std::vector<std::string> log;
    std::shared_ptr<LMRevealViewController> reveal;
    std::shared_ptr<Screen> sidebar;
    std::shared_ptr<Screen> content;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::PanGestureRecognizer> pan;
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(RevealTest, CreationBuildsTheTwoContainersAndTheShadow) {
    // Uses a controller of its own that is not placed in a window, since the fixture's one has
    // already been resized to the window and given children.
    auto fresh = LMRevealViewController::create();
    EXPECT_FALSE(fresh->isSidebarShowing());
    EXPECT_FALSE(fresh->isSearching());
    const auto& view = fresh->view();
    EXPECT_EQ(view->autoresizingMask(), kFlexibleSize);
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], fresh->sidebarContainerView()) << "the sidebar container lies lowest";
    EXPECT_EQ(view->subviews()[1], fresh->contentContainerView());
    for (const auto& container : view->subviews()) {
        EXPECT_EQ(container->frame(), view->bounds());
        EXPECT_EQ(static_cast<unsigned>(container->autoresizingMask()), 18u);
        EXPECT_TRUE(container->backgroundColor().isClear());
    }
    const ui::Layer& layer = fresh->contentContainerView()->layer();
    EXPECT_FALSE(layer.masksToBounds());
    EXPECT_EQ(layer.shadowColor(), Color::blackColor());
    EXPECT_EQ(layer.shadowOffset(), ui::Size(0, 0));
    EXPECT_EQ(layer.shadowOpacity(), 1.0);
    EXPECT_EQ(layer.shadowRadius(), 2.5);
    // The height is 548 because the 20-point status bar is taken off 568. Once a controller is in
    // the window its container is 568 high, as the toggle tests show.
    EXPECT_EQ(layer.shadowPath(), ui::BezierPath::bezierPathWithRect({0, 0, 320, 548}))
        << "the content container's bounds at creation: the default view's application frame";
    EXPECT_EQ(fresh->tapRecognizer()->view(), nullptr) << "the tap recognizer is not attached yet";
    EXPECT_TRUE(fresh->tapRecognizer()->cancelsTouchesInView());
    EXPECT_EQ(fresh->edgesForExtendedLayout(), ui::RectEdge::none);

    // This comes last because the version is set for the whole platform, and the expectation of no
    // extended edges just above needs iOS 7 or later.
    core::Platform::setFoundationVersionNumber(993.9);
    EXPECT_EQ(LMRevealViewController::create()->edgesForExtendedLayout(), ui::RectEdge::all)
        << "before iOS 7 controllers do not answer edgesForExtendedLayout";
}

TEST_F(RevealTest, InstallingIntoEmptySlotsAddsTheChildrenAtOnce) {
    // Nothing is called before this check: the log comes entirely from SetUp. In an empty slot
    // willMoveTo and didMoveTo follow each other directly, unlike in a swap, where the second
    // waits for the transition.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"sidebar willMoveTo reveal", "sidebar didMoveTo reveal",
                                                   "content willMoveTo reveal", "content didMoveTo reveal",
                                                   "sidebar didAppear", "content didAppear"}));
    EXPECT_EQ(reveal->sidebarViewController(), sidebar);
    EXPECT_EQ(reveal->contentViewController(), content);
    EXPECT_EQ(reveal->childViewControllers().size(), 2u);
    EXPECT_EQ(sidebar->view()->superview(), sidebarContainer().get());
    EXPECT_EQ(content->view()->superview(), contentContainer().get());
    EXPECT_EQ(content->view()->frame(), contentContainer()->bounds());

    reveal->setContentViewController(content);
    // The turn lets deferred work run. Without it an empty log would prove only that nothing was
    // logged during the call itself.
    runLoopTurn();
    EXPECT_TRUE(takeLog().empty()) << "installing the controller already in the slot does nothing";
    EXPECT_EQ(contentContainer()->subviews().size(), 1u);
}

TEST_F(RevealTest, InstallingAnotherControllerSwapsItInAndTheSlotNamesTheOldOneUntilTheTransitionCompletes) {
    auto next = std::make_shared<Screen>("next", Color::blueColor(), log);
    std::weak_ptr<Screen> old = content;
    // The fixture's own pointer has to go, or the weak pointer could not expire at the end. From
    // here on this test must not use content.
    content.reset();
    takeLog();

    reveal->setContentViewController(next);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"content willMoveTo nil", "next willMoveTo reveal"}));
    EXPECT_EQ(reveal->contentViewController(), old.lock()) << "the slot still names the old controller";
    // Interaction is off from the call until the transition completes, so the user cannot act on a
    // container that holds both views.
    EXPECT_FALSE(reveal->view()->isUserInteractionEnabled());
    EXPECT_EQ(next->view()->superview(), contentContainer().get());
    EXPECT_EQ(next->view()->frame(), contentContainer()->bounds());

    runLoopTurn(); // the zero-time transition completes
    EXPECT_EQ(reveal->contentViewController(), next);
    EXPECT_TRUE(reveal->view()->isUserInteractionEnabled());
    EXPECT_EQ(contentContainer()->subviews(), (std::vector<std::shared_ptr<View>>{next->view()}));
    // At completion both appearance calls come before the two didMoveTo calls, and in each pair
    // the order differs: the new screen appears first, but the old one is released from its parent
    // first.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"next didAppear", "content didDisappear",
                                                   "content didMoveTo nil", "next didMoveTo reveal"}));
    EXPECT_TRUE(old.expired()) << "once out of the child list nothing keeps the old controller";
}

TEST_F(RevealTest, OpeningAndClosingAtOnceMoveTheContentAndTheTapRecognizer) {
    std::vector<bool> completions;
    reveal->toggleSidebar(true, 0, [&](bool f) { completions.push_back(f); });
    EXPECT_EQ(completions, std::vector<bool>{true}) << "duration 0 completes at once with true";
    EXPECT_TRUE(reveal->isSidebarShowing());
    // The content keeps its width of 320 and moves 260 to the right, which leaves a strip of 320 -
    // 260 = 60 points on screen. The tap test aims at that strip.
    EXPECT_EQ(contentContainer()->frame(), Rect(260, 0, 320, 568));
    EXPECT_TRUE(tapAttached());

    reveal->toggleSidebar(true, 0);
    EXPECT_EQ(contentX(), 260);
    EXPECT_EQ(contentContainer()->gestureRecognizers().size(), 1u)
        << "opening an open sidebar keeps one recognizer";

    // A negative duration counts as zero: the completion has already run when the call returns, so
    // the next line can read it without moving the clock.
    reveal->toggleSidebar(false, -1, [&](bool f) { completions.push_back(f); });
    EXPECT_EQ(completions, (std::vector<bool>{true, true}));
    EXPECT_FALSE(reveal->isSidebarShowing());
    EXPECT_EQ(contentContainer()->frame(), Rect(0, 0, 320, 568));
    EXPECT_FALSE(tapAttached());
    reveal->toggleSidebar(false, 0);
    EXPECT_EQ(contentContainer()->frame(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(contentContainer()->gestureRecognizers().empty());
}

TEST_F(RevealTest, AnAnimatedOpenSetsTheStateAtOnceAndSlidesOverTheDuration) {
    // An empty optional means the completion has not been called. A plain bool could not tell that
    // apart from a call with false.
    std::optional<bool> finished;
    reveal->toggleSidebar(true, LMSidebarAnimationDuration, [&](bool f) { finished = f; });
    EXPECT_TRUE(reveal->isSidebarShowing()) << "the flag holds the new value when the call returns";
    EXPECT_EQ(contentX(), 260);
    EXPECT_EQ(contentContainer()->presentationFrame().x(), 0);
    advance(0.125);
    // Half-way through, at 0.125 of 0.25 seconds, the drawn position is half of 260. The tolerance
    // allows for rounding in the animation curve.
    EXPECT_NEAR(contentContainer()->presentationFrame().x(), 130, 1e-6);
    EXPECT_FALSE(finished);
    advance(0.125);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(contentContainer()->presentationFrame().x(), 260);
}

TEST_F(RevealTest, FromIOS7TheStatusBarHidesWhileTheSidebarIsOpen) {
    auto& app = ui::Application::sharedApplication();
    reveal->toggleSidebar(true, 0);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(app.lastStatusBarAnimation(), ui::StatusBarAnimation::fade);
    // The hidden flag and the empty frame take effect within the call, and only the alpha follows
    // the clock. The fade has its own duration, so it runs even though the sidebar opened with
    // duration 0.
    EXPECT_EQ(app.statusBarFrame(), Rect());
    advance(ui::Application::kStatusBarFadeDuration / 2);
    EXPECT_DOUBLE_EQ(app.statusBarAlpha(), 0.5) << "the bar fades out";
    advance(ui::Application::kStatusBarFadeDuration / 2);
    EXPECT_EQ(app.statusBarAlpha(), 0);
    reveal->toggleSidebar(false, 0);
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    EXPECT_EQ(app.statusBarAlpha(), 0) << "and fades in again";
    advance(ui::Application::kStatusBarFadeDuration);
    EXPECT_EQ(app.statusBarAlpha(), 1);
}

TEST_F(RevealTest, BeforeIOS7TheStatusBarNeverChanges) {
    // The controller was created in SetUp, before this change, so the test also needs the version
    // to be looked up when the sidebar moves and not just at creation.
    core::Platform::setFoundationVersionNumber(993.0);
    auto& app = ui::Application::sharedApplication();
    reveal->toggleSidebar(true, 0);
    EXPECT_FALSE(app.isStatusBarHidden());
    // The test hides the bar itself before closing. If it were still visible, a close that wrongly
    // showed it would go unnoticed.
    app.setStatusBarHidden(true);
    reveal->toggleSidebar(false, LMSidebarAnimationDuration);
    advance(1);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(app.lastStatusBarAnimation(), ui::StatusBarAnimation::none);
}

TEST_F(RevealTest, ATapOnTheVisibleStripClosesTheSidebarAndTakesTheTouchFromTheContent) {
    reveal->toggleSidebar(true, 0);
    // With the content at 260, the window point 300, 300 is 40, 300 inside it: within the strip
    // and below the bar, so the logging view gets the touch and the pan is not involved.
    driver->tap({300, 300});
    EXPECT_FALSE(reveal->isSidebarShowing());
    EXPECT_FALSE(tapAttached());
    // The flag and the recognizer changed at the tap, but the slide back is animated, so the drawn
    // position is read only after its duration.
    advance(LMSidebarAnimationDuration);
    EXPECT_EQ(contentContainer()->presentationFrame().x(), 0);
    EXPECT_EQ(content->touches->calls, (std::vector<std::string>{"began", "cancelled"}));

    content->touches->calls.clear();
    driver->tap({100, 300});
    EXPECT_FALSE(reveal->isSidebarShowing()) << "a closed sidebar has no tap recognizer";
    EXPECT_EQ(content->touches->calls, (std::vector<std::string>{"began", "ended"}));
}

// ---- Dragging, with real pans on the content's bar

enum class Release { slowly, atOnce, cancelled };

// A leg is relative to where the finger is when it starts, so legs add up: 300 followed by -125
// leaves a translation of 175.
struct DragLeg {
    double dx;       // points, positive to the right
    double duration; // seconds
    int steps;
};

struct DragCase {
    // Becomes part of the test's name, so it must be unique and consist of letters and digits, as
    // GoogleTest requires of parameter names.
    const char* name;
    bool startOpen;
    double startX; // where the finger touches the bar, in window points
    std::vector<DragLeg> legs;
    Release release;
    // Not simply start plus translation: the content stays within 0 and 260. Having reached 260
    // from closed, it counts as open and moves from there, so going out 300 and back 200 still
    // gives 260, not 100.
    double xBeforeRelease;
    // The flag can change during the drag itself: it turns true when the content reaches 260 and
    // false when it reaches 0, before the finger lifts.
    bool flagBeforeRelease;
    bool endsOpen; // for cancelled drags: the content stays where it was
};

// The fixture is set up anew for each case, so each starts with a fresh controller and a closed
// sidebar.
class RevealDragTest : public RevealTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(RevealDragTest, DragThenRelease) {
    const DragCase& c = GetParam();
    if (c.startOpen) {
        reveal->toggleSidebar(true, 0);
    }
    // The y of 40 lies within the bar's 20 to 64, where the pan is. In the open state startX must
    // be at least 260, or the finger would land on the sidebar; 300 touches the bar 40 points from
    // its left end.
    driver->touchDown({c.startX, 40});
    for (const auto& leg : c.legs) {
        driver->moveTo({driver->location().x + leg.dx, 40}, leg.duration, leg.steps);
    }
    EXPECT_DOUBLE_EQ(contentX(), c.xBeforeRelease);
    EXPECT_EQ(reveal->isSidebarShowing(), c.flagBeforeRelease);
    // A velocity beyond 1000 points per second either way decides by its direction: 30 points in
    // 1/64 second is 1920, so that flick opens. At 1000 or less the translation decides, and only
    // more than 130, half of 260, leaves the sidebar open. That holds from the open state too,
    // where a drag of 80 to the right closes it.
    switch (c.release) {
    case Release::slowly:
        // Holding the finger still lets the velocity die away, so the release is judged by the
        // translation alone.
        driver->wait(0.2);
        driver->lift();
        break;
    case Release::atOnce:
        driver->lift();
        break;
    case Release::cancelled:
        driver->cancel();
        break;
    }
    // Longer than the slide, so the drawn position has settled on its target before it is
    // compared.
    advance(1.0);
    // A cancelled drag is compared with the values from before the release, and endsOpen is not
    // read. The content may rest between the two ends, for example at 100 with the flag still
    // false.
    if (c.release == Release::cancelled) {
        EXPECT_DOUBLE_EQ(contentX(), c.xBeforeRelease) << "a cancelled drag leaves the content where it was";
        EXPECT_EQ(reveal->isSidebarShowing(), c.flagBeforeRelease);
        return;
    }
    EXPECT_EQ(reveal->isSidebarShowing(), c.endsOpen);
    EXPECT_EQ(contentX(), c.endsOpen ? 260 : 0);
    EXPECT_EQ(contentContainer()->presentationFrame().x(), c.endsOpen ? 260 : 0);
    EXPECT_EQ(tapAttached(), c.endsOpen);
    EXPECT_EQ(ui::Application::sharedApplication().isStatusBarHidden(), c.endsOpen);
}

// 8 moves of 1/64 s over 125 points are exactly 1000 points per second.
const DragCase kDragCases[] = {
    {"ReleaseAtExactly130SlowlyCloses", false, 10, {{130, 1.0, 10}}, Release::slowly, 130, false, false},
    {"ReleaseAt131SlowlyOpens", false, 10, {{131, 1.0, 10}}, Release::slowly, 131, false, true},
    {"VelocityOfExactly1000LeavesItToTheTranslationBelow130",
     false,
     10,
     {{125, 0.125, 8}},
     Release::atOnce,
     125,
     false,
     false},
    {"VelocityOfExactlyMinus1000LeavesItToTheTranslationAbove130",
     false,
     10,
     {{300, 1.0, 20}, {-125, 0.125, 8}},
     Release::atOnce,
     260,
     true,
     true},
    {"FastFlickRightOpensAfterAShortDrag", false, 10, {{30, 1.0 / 64, 2}}, Release::atOnce, 30, false, true},
    {"FastFlickLeftCloses", true, 300, {{-30, 1.0 / 64, 2}}, Release::atOnce, 230, true, false},
    {"FromOpenFiftyLeftGives210AndASlowReleaseCloses",
     true,
     300,
     {{-50, 0.5, 10}},
     Release::slowly,
     210,
     true,
     false},
    {"FromOpenEightyRightStaysAt260AndASlowReleaseCloses",
     true,
     270,
     {{80, 0.5, 8}},
     Release::slowly,
     260,
     true,
     false},
    {"FromOpen150RightAndASlowReleaseStaysOpen",
     true,
     270,
     {{150, 0.5, 10}},
     Release::slowly,
     260,
     true,
     true},
    {"FromOpenPastTheLeftEndClosesDuringTheDrag",
     true,
     300,
     {{-280, 1.0, 14}},
     Release::slowly,
     0,
     false,
     false},
    {"FromClosedTo300AndBackTo100Keeps260AndASlowReleaseCloses",
     false,
     10,
     {{300, 1.0, 20}, {-200, 1.0, 20}},
     Release::slowly,
     260,
     true,
     false},
    {"CancelledDragStays", false, 10, {{100, 0.5, 10}}, Release::cancelled, 100, false, false},
    {"CancelledDragFromOpenStays", true, 300, {{-70, 0.5, 7}}, Release::cancelled, 190, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RevealDragTest, ::testing::ValuesIn(kDragCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Search mode

TEST_F(RevealTest, SearchModeTakesTheWholeScreenAndGivesItBackWithTheSidebarOpen) {
    // Search starts from an open sidebar, so there is an attached tap recognizer to detach and an
    // open state to come back to.
    reveal->toggleSidebar(true, 0);
    // Made much smaller than the screen on purpose, so that the full bounds expected below can
    // come only from the resize on entering.
    auto search = std::make_shared<View>(Rect{0, 0, 260, 44});
    std::optional<bool> entered;
    reveal->toggleSearch(true, search, LMSidebarAnimationDuration, [&](bool f) { entered = f; });
    EXPECT_EQ(search->frame(), reveal->view()->bounds());
    EXPECT_EQ(reveal->view()->subviews().front(), search);
    EXPECT_EQ(sidebarContainer()->superview(), nullptr);
    EXPECT_EQ(contentX(), 320) << "just past the right edge";
    EXPECT_FALSE(tapAttached());
    EXPECT_FALSE(reveal->isSearching()) << "search mode begins at the end of the animation";
    advance(LMSidebarAnimationDuration);
    EXPECT_EQ(entered, std::optional<bool>(true));
    EXPECT_TRUE(reveal->isSearching());
    // The sidebar still counts as showing during a search, although its container is out of the
    // view tree. Leaving the search then restores the open layout.
    EXPECT_TRUE(reveal->isSidebarShowing());
    EXPECT_EQ(reveal->view()->subviews(), (std::vector<std::shared_ptr<View>>{search}));
    EXPECT_EQ(contentX(), 568) << "moved by the screen's height before it leaves";
    EXPECT_EQ(reveal->searchView(), search);
    EXPECT_EQ(sidebar->view()->superview(), sidebarContainer().get()) << "the containers keep their subviews";

    std::optional<bool> left;
    reveal->toggleSearch(false, search, 0, [&](bool f) { left = f; });
    EXPECT_EQ(left, std::optional<bool>(true));
    EXPECT_EQ(reveal->view()->subviews(),
              (std::vector<std::shared_ptr<View>>{sidebarContainer(), contentContainer()}));
    EXPECT_EQ(sidebarContainer()->frame(), Rect(0, 0, 260, 568));
    EXPECT_EQ(sidebarContainer()->alpha(), 1);
    // The sidebar's view was made 320 wide; its flexible width takes it down to 260.
    EXPECT_EQ(sidebar->view()->frame().width(), 260) << "the menu follows its container";
    EXPECT_EQ(contentContainer()->frame(), Rect(260, 0, 320, 568));
    EXPECT_TRUE(tapAttached());
    EXPECT_EQ(search->superview(), nullptr);
    EXPECT_EQ(reveal->searchView(), nullptr);
    EXPECT_TRUE(reveal->isSidebarShowing());
    EXPECT_FALSE(reveal->isSearching());
}

TEST_F(RevealTest, ClosingWhileSearchingResetsTheSidebarContainerAndLeavesTheTapRecognizer) {
    reveal->toggleSidebar(true, 0);
    // Sets only the flag and moves no views, so the close below is tested for what it does while
    // searching, apart from the work of entering a search.
    reveal->setSearching(true);
    // A width of 320 differs from the expected 260, so the reset done by the close can be seen.
    sidebarContainer()->setFrame({0, 0, 320, 568});
    reveal->toggleSidebar(false, 0);
    EXPECT_EQ(sidebarContainer()->frame(), Rect(0, 0, 260, 568));
    EXPECT_TRUE(tapAttached()) << "the tap recognizer is left as it was";
    EXPECT_EQ(contentX(), 0);
    EXPECT_FALSE(reveal->isSidebarShowing());

    auto search = std::make_shared<View>();
    // The second half enters search mode properly. The flag is cleared first, and the sidebar
    // opened again, so that entering starts from the ordinary open state with the recognizer
    // attached.
    reveal->setSearching(false);
    reveal->toggleSidebar(true, 0);
    reveal->toggleSearch(true, search, 0);
    reveal->toggleSidebar(false, 0);
    EXPECT_EQ(sidebarContainer()->frame(), Rect(0, 0, 260, 568));
    EXPECT_FALSE(tapAttached()) << "search mode detached it and closing leaves it so";
}

TEST_F(RevealTest, EveryOrientationButUpsideDownWhichOnlyThePadAllows) {
    using O = ui::InterfaceOrientation;
    const std::pair<O, bool> phone[] = {{O::portrait, true},
                                        {O::portraitUpsideDown, false},
                                        {O::landscapeLeft, true},
                                        {O::landscapeRight, true}};
    for (const auto& [orientation, allowed] : phone) {
        EXPECT_EQ(reveal->shouldAutorotateToInterfaceOrientation(orientation), allowed)
            << static_cast<int>(orientation);
    }
    // The idiom belongs to the shared device, so it is switched only after the phone cases, which
    // need the phone's idiom.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
    EXPECT_TRUE(reveal->shouldAutorotateToInterfaceOrientation(O::portraitUpsideDown));
}

// ---- The picture

TEST_F(RevealTest, RenderedOpenContainerShowsTheSidebarLeftOf260AndTheShadowedContentRightOfIt) {
    reveal->toggleSidebar(true, 0);
    // Two pixels for each point: 320 by 568 points become 640 by 1136 pixels, and half points can
    // be sampled.
    const auto image = window->snapshotImage(2.0);
    ASSERT_TRUE(image);
    // The picture is written for viewing only when an output folder is given; the pixel checks
    // below do not depend on it.
    if (auto folder = testsupport::renderOutputFolder()) {
        ASSERT_TRUE(image->writePNG(*folder / "reveal-open.png"));
    }
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);

    const int y = 600; // 300 points down, below the bar
    // Turns points into a pixel column at scale 2. For example, 259.5 gives column 519, the last
    // one before the content's edge at 520, and 319.5 gives 639, the last column of the image.
    auto px = [&](double points) { return image->pixelAt(static_cast<int>(points * 2), y); };
    const ui::Image::Pixel sidebarColour{200, 60, 40, 255};
    const ui::Image::Pixel white{255, 255, 255, 255};
    EXPECT_EQ(px(100), sidebarColour);
    EXPECT_EQ(px(249), sidebarColour) << "10 points from the edge the shadow has faded out";
    EXPECT_EQ(px(260), white) << "the content begins at 260";
    EXPECT_EQ(px(319.5), white);

    // The shadow darkens the sidebar towards the content's edge.
    const auto far = px(254), near = px(258), edge = px(259.5);
    // Only the order of the red values and wide limits are checked, with 200 as the undarkened
    // sidebar, so small differences in how the blur is computed do not matter.
    EXPECT_LT(far.red, sidebarColour.red);
    EXPECT_LT(near.red, far.red);
    EXPECT_LT(edge.red, near.red);
    EXPECT_LT(edge.red, 140) << "a clear darkening right at the edge";
    EXPECT_GT(edge.red, 40) << "a soft shadow, not a black line";
    // The shadow is blended over the opaque sidebar, so it darkens the colour without making the
    // picture translucent.
    EXPECT_EQ(edge.alpha, 255);

    // At scale 1 the edge falls between pixels 259 and 260.
    const auto small = window->snapshotImage(1.0);
    // This pixel covers a whole point, and its centre lies 0.5 points from the edge instead of
    // 0.25 at scale 2. It may be a little lighter, hence the limit of 150 in place of 140.
    EXPECT_LT(small->pixelAt(259, 300).red, 150);
    EXPECT_EQ(small->pixelAt(260, 300), white);
}

} // namespace

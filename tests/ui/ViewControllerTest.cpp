/*
 * Checks which calls a view controller receives, and in what order, while views load, windows
 * show, children move and transitions run. The controllers of one test write to the one log held
 * by the fixture, so the order between controllers shows as well as the order within one. A test
 * acts, then takes the log, which empties it, and compares the whole list; a call too many fails
 * as surely as one missing. Calls made while setting up are dropped by taking the log once before
 * the part under test.
 */
#include "ui/ViewController.h"
#include "support/UITestFixture.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::Rect;
using ui::View;
using ui::ViewController;

// Writes every call it hears into a shared log, prefixed with its name.
class LoggingController : public ViewController {
  public:
    // Keeps a reference to the log, so the log must outlive the controller. The fixture's log
    // does, because the tests hold their controllers in local variables.
    LoggingController(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void loadView() override {
        log_.push_back(name_ + " loadView");
        // The view is made here without calling the base loadView. Its 100 x 100 size differs from
        // the default, which lets a test see a window resize it.
        setView(std::make_shared<View>(Rect{0, 0, 100, 100}));
    }
    void viewDidLoad() override { log_.push_back(name_ + " viewDidLoad"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }
    // Layout calls are logged on request only; otherwise layout passes could add entries to the
    // exact lists that the other tests compare.
    void viewDidLayoutSubviews() override {
        if (logLayout) {
            log_.push_back(name_ + " didLayout");
        }
    }
    void willMoveToParentViewController(ViewController* parent) override {
        log_.push_back(name_ + " willMoveTo " + (parent ? "parent" : "nil"));
    }
    void didMoveToParentViewController(ViewController* parent) override {
        log_.push_back(name_ + " didMoveTo " + (parent ? "parent" : "nil"));
    }

    bool logLayout = false;

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

class ViewControllerTest : public testsupport::UITestFixture {
  protected:
    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(name, log);
    }
    // Hands over the entries and leaves an empty log in one step, so each comparison covers just
    // the calls since the last take.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

TEST_F(ViewControllerTest, TheViewIsMadeOnFirstUseOnce) {
    auto controller = make("c");
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_TRUE(log.empty());
    // The first view() loads the view and the second returns the same one. The log proves it: one
    // loadView and one viewDidLoad for two calls.
    const auto view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"c loadView", "c viewDidLoad"}));

    ViewController plain;
    EXPECT_EQ(plain.view()->frame(), Rect(0, 20, 320, 548)) << "the default view has the application frame";
    EXPECT_EQ(plain.view()->nextResponder(), &plain);
}

TEST_F(ViewControllerTest, AWindowShowsItsRootFillingTheScreenAndTheRootAppearsWithItsChildren) {
    auto root = make("root");
    auto child = make("child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    // Adding a child sends only willMoveTo, so the caller reports the finished move itself once
    // the child's view is in place.
    child->didMoveToParentViewController(root.get());
    takeLog();

    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(root);
    EXPECT_EQ(root->view()->superview(), nullptr) << "a hidden window does not show its root yet";
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(ui::Application::sharedApplication().keyWindow(), window.get());
    EXPECT_EQ(root->view()->superview(), window.get());
    EXPECT_EQ(root->view()->frame(), window->bounds());
    // The order goes by phase, then by depth: both controllers hear willAppear before either hears
    // didAppear, and the parent comes before its child in each phase.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"root willAppear", "child willAppear", "root didAppear",
                                                   "child didAppear"}));
    EXPECT_TRUE(child->hasAppeared());

    // Switched on only now, so that the list of appearance calls above holds no layout entries.
    root->logLayout = child->logLayout = true;
    window->layoutIfNeeded();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"root didLayout", "child didLayout"}));

    // Taking the view out of the hierarchy is enough to send both disappearance calls at once,
    // although the child still belongs to its parent controller.
    child->view()->removeFromSuperview();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"child willDisappear", "child didDisappear"}));
}

TEST_F(ViewControllerTest, ChildrenAreHeldByTheParentAndToldOfTheirMoves) {
    auto parent = make("parent");
    auto child = make("child");
    // Watches the child without owning it, to show later who keeps it alive.
    std::weak_ptr<LoggingController> watch = child;
    parent->addChildViewController(child);
    parent->addChildViewController(child); // already a child: nothing
    EXPECT_EQ(child->parentViewController(), parent.get());
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"child willMoveTo parent"}));

    auto other = make("other");
    // No removal is asked for: adding to the second parent takes the child from the first. That
    // gives didMoveTo nil for the old parent, then willMoveTo for the new one.
    other->addChildViewController(child);
    EXPECT_TRUE(parent->childViewControllers().empty()) << "a child moves to its new parent";
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"child didMoveTo nil", "child willMoveTo parent"}));

    child.reset();
    EXPECT_FALSE(watch.expired()) << "the parent keeps its child alive";
    // The temporary pointer from lock() holds the child during its own removal, when the parent
    // lets go of it. It ends with the statement, so the next line finds the child gone.
    watch.lock()->removeFromParentViewController();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"child didMoveTo nil"}));
}

TEST_F(ViewControllerTest, TransitionSwapsTheViewsAndCompletesAfterTheCallReturns) {
    auto parent = make("parent");
    auto from = make("from");
    auto to = make("to");
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    auto container = std::make_shared<View>(Rect{0, 0, 100, 100});
    // A second subview makes positions visible. The container holds [from, marker] before the
    // transition, [from, to, marker] during it and [to, marker] after it.
    auto marker = std::make_shared<View>();
    parent->view()->addSubview(container);
    container->addSubview(marker);
    parent->addChildViewController(from);
    container->insertSubview(from->view(), 0);
    parent->addChildViewController(to);
    takeLog();

    std::vector<bool> completions;
    // Even with a duration of 0 the completion waits for the run loop. The call itself only loads
    // and inserts the new view and sends the two "will" calls; the "did" calls and the removal of
    // the old view follow in the next turn.
    parent->transitionFromViewController(
        from, to, 0, ui::AnimationOptions::none, [] {},
        [&](bool finished) { completions.push_back(finished); });
    EXPECT_TRUE(completions.empty());
    ASSERT_EQ(container->subviews().size(), 3u);
    EXPECT_EQ(container->subviews()[1], to->view()) << "the new view takes the old one's place";
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"to loadView", "to viewDidLoad", "to willAppear",
                                                   "from willDisappear"}));
    runLoopTurn();
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(from->view()->superview(), nullptr);
    EXPECT_EQ(container->subviews().front(), to->view());
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"to didAppear", "from didDisappear"}));

    auto stranger = make("stranger");
    // The stranger was never added as a child, so the transition is refused: its completion hears
    // false and the current view stays where it is.
    parent->transitionFromViewController(
        to, stranger, 0, ui::AnimationOptions::none, [] {},
        [&](bool finished) { completions.push_back(finished); });
    runLoopTurn();
    EXPECT_EQ(completions, (std::vector<bool>{true, false})) << "only between children of the controller";
    EXPECT_EQ(to->view()->superview(), container.get());
}

TEST_F(ViewControllerTest, ExtendedLayoutAnswersFromIOS7AndDefaultRotationIsPortrait) {
    ViewController controller;
    EXPECT_TRUE(ViewController::answersEdgesForExtendedLayout());
    EXPECT_EQ(controller.edgesForExtendedLayout(), ui::RectEdge::all);
    // The answer follows the version number in force at the time of the call, so changing the
    // number turns the earlier true into false.
    core::Platform::setFoundationVersionNumber(993.0);
    EXPECT_FALSE(ViewController::answersEdgesForExtendedLayout());
    EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::portrait));
    EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::landscapeLeft));
}

} // namespace

/*
 * The tests play touches through a driver on the fixture's clock and check two records: what the
 * recognizers report to a listener and which touch calls reach the view under the finger. SetUp
 * builds a window, a panel and a leaf view inside it, but attaches no recognizer; each test
 * decides which view gets one. A touch at y 150 lands on the leaf, and recognizers on the leaf or
 * on the panel around it can both follow it. When a recognizer succeeds, the leaf's record
 * normally ends with a cancelled touch.
 */
#include "support/UITestFixture.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = ui::GestureRecognizerState;
using ui::Point;
using ui::Rect;
using ui::View;

// A view that writes the touch calls it gets into a log.
class TouchLog : public View {
  public:
    using View::View;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { calls.push_back("began"); }
    void touchesMoved(const ui::TouchSet&, const ui::Event&) override { calls.push_back("moved"); }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { calls.push_back("ended"); }
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

// A target that keeps what its recognizers report.
struct Listener {
    struct Report {
        State state;
        Point translation;
        Point velocity;
    };
    // The values are copied during the call, because the recognizer goes back to the possible
    // state once the touch is over.
    void pan(ui::PanGestureRecognizer& r) {
        reports.push_back({r.state(), r.translationInView(nullptr), r.velocityInView(nullptr)});
    }
    void tapped() { ++taps; }
    std::vector<Report> reports;
    int taps = 0;
};

class GestureTest : public testsupport::UITestFixture {
  protected:
    // The panel starts at y 100 and the leaf fills its upper half, so in window coordinates the
    // leaf spans y from 100 to 200.
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        panel = std::make_shared<View>(Rect{0, 100, 320, 200});
        leaf = std::make_shared<TouchLog>(Rect{0, 0, 320, 100});
        window->addSubview(panel);
        panel->addSubview(leaf);
        pan = std::make_shared<ui::PanGestureRecognizer>();
        pan->addTarget(listener, &Listener::pan);
        tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(listener, &Listener::tapped);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // It reads through the listener, so it must not be called once a test has reset that pointer.
    std::vector<State> states() const {
        std::vector<State> out;
        for (const auto& r : listener->reports) {
            out.push_back(r.state);
        }
        return out;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<View> panel;
    std::shared_ptr<TouchLog> leaf;
    std::shared_ptr<ui::PanGestureRecognizer> pan;
    std::shared_ptr<ui::TapGestureRecognizer> tap;
    // This is the owning reference to the target. The test of dead targets resets it to end the
    // listener's life while the recognizers are still attached.
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // Members are destroyed in reverse order, so the driver goes before the window it was made
    // for.
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(GestureTest, PanBeginsPastTheHysteresisAndReportsTranslationAndVelocity) {
    panel->addGestureRecognizer(pan);
    // 8 moves of 15.625 points, 1/64 s apart: exactly 1000 points per second.
    driver->drag({20, 150}, {145, 150}, 0.125, 8);
    // The first move of 15.625 points already passes the threshold and gives began. The other
    // seven give changed, and lifting gives ended.
    ASSERT_EQ(states(), (std::vector<State>{State::began, State::changed, State::changed, State::changed,
                                            State::changed, State::changed, State::changed, State::changed,
                                            State::ended}));
    // The translation counts from where the finger came down, so the distance covered before the
    // pan began is included. The step lengths are exact binary fractions, which permits comparison
    // without a tolerance.
    EXPECT_EQ(listener->reports.front().translation, Point(15.625, 0));
    EXPECT_EQ(listener->reports.back().translation, Point(125, 0));
    EXPECT_EQ(listener->reports.back().velocity, Point(1000, 0));
    EXPECT_EQ(pan->state(), State::possible) << "reset once the finger is up";
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "cancelled"}))
        << "the view loses the touch when the pan begins";

    listener->reports.clear();
    driver->touchDown({20, 150});
    driver->moveTo({120, 150}, 0.5, 20);
    // The pause lets the earlier movement drop out of the velocity, which would otherwise be 200
    // points per second from 100 points in half a second.
    driver->wait(0.3);
    driver->lift();
    EXPECT_EQ(listener->reports.back().state, State::ended);
    EXPECT_EQ(listener->reports.back().velocity, Point(0, 0)) << "a finger that rested before lifting";
}

TEST_F(GestureTest, PanFailsOnAShortTouchAndReportsCancellation) {
    panel->addGestureRecognizer(pan);
    // Two moves of 2.5 points stay below the threshold, so the view receives the whole touch,
    // including its end.
    driver->drag({20, 150}, {25, 150}, 0.1, 2);
    EXPECT_TRUE(listener->reports.empty()) << "5 points do not begin a pan";
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "moved", "moved", "ended"}));

    driver->touchDown({20, 150});
    driver->moveTo({80, 150}, 0.1, 4);
    driver->cancel();
    EXPECT_EQ(listener->reports.back().state, State::cancelled);
    // Cancelling keeps the distance reached, 80 - 20, readable in the last report.
    EXPECT_EQ(listener->reports.back().translation, Point(60, 0));
}

TEST_F(GestureTest, TapRecognizesAStillTouchAndFailsAMovingOne) {
    leaf->addGestureRecognizer(tap);
    driver->tap({50, 150});
    EXPECT_EQ(listener->taps, 1);
    // The tap is recognized when the finger lifts, so the view is told of a cancelled touch in
    // place of an ended one.
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "cancelled"})) << "cancelsTouchesInView";

    leaf->calls.clear();
    tap->setCancelsTouchesInView(false);
    driver->tap({50, 150});
    EXPECT_EQ(listener->taps, 2);
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "ended"}));

    driver->drag({50, 150}, {70, 150}, 0.1, 2);
    EXPECT_EQ(listener->taps, 2) << "20 points is no tap";
    // The panel starts at y 100, so a touch at y 20 hits neither it nor the leaf.
    driver->tap({50, 20});
    EXPECT_EQ(listener->taps, 2) << "a touch outside the view";
}

// The recognizers are attached the other way round here: the tap sits on the outer view and the
// pan on the inner one.
TEST_F(GestureTest, ThePanThatBeginsFailsTheTapAndDeadTargetsAreSkipped) {
    panel->addGestureRecognizer(tap);
    leaf->addGestureRecognizer(pan);
    // The drag ends at y 250, below the leaf's lower edge at 200. The pan goes on following the
    // touch that began inside, so it reports the full 100 points.
    driver->drag({50, 150}, {50, 250}, 0.2, 10);
    EXPECT_EQ(listener->taps, 0);
    EXPECT_EQ(states().back(), State::ended);
    EXPECT_EQ(listener->reports.back().translation, Point(0, 100));

    // The pan is still attached to the leaf and the tap to the panel, so the next two gestures
    // reach recognizers whose target is gone.
    listener.reset();
    driver->drag({50, 150}, {50, 250}, 0.2, 10);
    driver->tap({50, 150}); // a target that has died is not called
    leaf->removeGestureRecognizer(pan);
    EXPECT_EQ(pan->view(), nullptr);
    EXPECT_TRUE(leaf->gestureRecognizers().empty());
}

TEST_F(GestureTest, ARecognizerRemovedByItsOwnActionStillTakesTheTouchFromTheView) {
    // The action takes the recognizer off its view while the touch is still being delivered. The
    // struct holds its own reference, so the recognizer survives its removal.
    struct Remover {
        std::shared_ptr<ui::TapGestureRecognizer> tap;
        void tapped() { tap->view()->removeGestureRecognizer(tap); }
    };
    auto remover = std::make_shared<Remover>();
    remover->tap = std::make_shared<ui::TapGestureRecognizer>();
    remover->tap->addTarget(remover, &Remover::tapped);
    panel->addGestureRecognizer(remover->tap);
    driver->tap({50, 150});
    EXPECT_EQ(remover->tap->view(), nullptr);
    // Removal during the action must not undo the recognition: the leaf still gets cancelled, not
    // ended.
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "cancelled"}));
    remover->tap.reset();
}

} // namespace

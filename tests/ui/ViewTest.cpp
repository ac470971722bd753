/*
 * Checks how views keep their tree, their geometry, their layout requests and their answers to
 * touches. Most tests build a small tree, change one thing and compare exact frames, orders or
 * view pointers. Layout is the part that depends on time: requests are gathered until the run loop
 * turns, unless layoutIfNeeded runs them at once. Touch and conversion tests use a visible window
 * as the root, whose coordinates the points are given in.
 */
#include "ui/View.h"
#include "support/UITestFixture.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

using ui::AutoresizingMask;
using ui::Rect;
using ui::View;

class ViewTest : public testsupport::UITestFixture {};

// Lists the subviews from bottom to top as plain pointers, for comparison with a literal list. The
// pointers own nothing, so the views must still be held elsewhere.
std::vector<View*> order(const View& v) {
    std::vector<View*> out;
    for (const auto& s : v.subviews()) {
        out.push_back(s.get());
    }
    return out;
}

TEST_F(ViewTest, SubviewsKeepTheirOrderAndMoveBetweenSuperviews) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);
    EXPECT_EQ(order(*parent), (std::vector<View*>{c.get(), a.get(), b.get()}));
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(order(*parent), (std::vector<View*>{a.get(), b.get(), c.get()}));
    // The view is already a subview here, so this moves it and leaves no second entry.
    parent->insertSubview(c, 99);
    EXPECT_EQ(parent->subviews().back(), c) << "an index past the end adds on top";
    parent->addSubview(a);
    EXPECT_EQ(order(*parent), (std::vector<View*>{b.get(), c.get(), a.get()}))
        << "adding again moves it on top";

    auto other = std::make_shared<View>();
    // Adding a view to another superview also takes it out of the first, whose list shrinks to
    // two.
    other->addSubview(b);
    EXPECT_EQ(b->superview(), other.get());
    EXPECT_EQ(order(*parent), (std::vector<View*>{c.get(), a.get()}));
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    b->removeFromSuperview(); // a view without superview stays so

    std::weak_ptr<View> watch = a;
    // From here the parent alone owns this view, so it must die with the parent. The view c is
    // still held by its local pointer and outlives the parent, which is why its superview pointer
    // has to be cleared.
    a.reset();
    parent.reset();
    EXPECT_TRUE(watch.expired()) << "a view holds its subviews, nothing else holds them";
    EXPECT_EQ(c->superview(), nullptr) << "a dying superview clears its subviews' pointer";
}

TEST_F(ViewTest, FrameBoundsAndCentreDescribeOneRectangle) {
    View v(Rect{10, 20, 100, 50});
    EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
    // The centre is the origin plus half the size: 10 + 50 = 60 and 20 + 25 = 45.
    EXPECT_EQ(v.center(), ui::Point(60, 45));
    v.setCenter({160, 284});
    EXPECT_EQ(v.frame(), Rect(110, 259, 100, 50));
    // The centre stays at x = 160, so a width of 40 puts the left edge at 160 - 20 = 140. The
    // bounds origin of 5 does not enter the frame; it only shifts the view's own coordinates.
    v.setBounds({5, 0, 40, 50});
    EXPECT_EQ(v.frame(), Rect(140, 259, 40, 50)) << "new bounds keep the centre";
    EXPECT_EQ(v.bounds().origin, ui::Point(5, 0));
}

TEST_F(ViewTest, AutoresizingSharesASizeChangeAmongTheFlexibleParts) {
    using M = AutoresizingMask;
    // The superview gains 100 in width and 200 in height, shared among the flexible parts of each
    // axis in proportion to their old sizes. With all margins flexible, the vertical ones are 10
    // and 50, so the top gets 200 * 10 / 60 and y becomes about 43.33. With left margin and width
    // flexible, 10 and 80 share the 100: x becomes about 21.11 and the width about 168.89, leaving
    // the right margin at 10.
    struct Case {
        const char* name;
        M mask;
        Rect after;
    };
    // The child sits at (10, 10, 80, 40) in a 100 x 100 superview that grows to 200 x 300.
    const Case cases[] = {
        {"fixed", M::none, {10, 10, 80, 40}},
        {"flexible width and height", M::flexibleWidth | M::flexibleHeight, {10, 10, 180, 240}},
        {"flexible left margin", M::flexibleLeftMargin, {110, 10, 80, 40}},
        {"flexible right and bottom margins",
         M::flexibleRightMargin | M::flexibleBottomMargin,
         {10, 10, 80, 40}},
        {"flexible top margin", M::flexibleTopMargin, {10, 210, 80, 40}},
        {"all margins",
         M::flexibleLeftMargin | M::flexibleRightMargin | M::flexibleTopMargin | M::flexibleBottomMargin,
         {60, 10 + 200 * 10 / 60.0, 80, 40}},
        {"left margin and width",
         M::flexibleLeftMargin | M::flexibleWidth,
         {10 + 100 * 10 / 90.0, 10, 80 + 100 * 80 / 90.0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto child = std::make_shared<View>(Rect{10, 10, 80, 40});
        child->setAutoresizingMask(c.mask);
        // The child joins before the superview is resized, because the shares come from the change
        // between the old and the new size.
        parent->addSubview(child);
        parent->setFrame({0, 0, 200, 300});
        // Shares of sixtieths and ninetieths are not exact in floating point, hence the tolerance.
        EXPECT_NEAR(child->frame().x(), c.after.x(), 1e-9);
        EXPECT_NEAR(child->frame().y(), c.after.y(), 1e-9);
        EXPECT_NEAR(child->frame().width(), c.after.width(), 1e-9);
        EXPECT_NEAR(child->frame().height(), c.after.height(), 1e-9);
    }
}

// Counts its layout passes and reports one fixed fitting size whatever size is offered, so tests
// can expect exact numbers.
class CountingView : public View {
  public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    ui::Size sizeThatFits(ui::Size) const override { return {42, 17}; }
    int layouts = 0;
};

TEST_F(ViewTest, LayoutRunsOnceAtTheNextTurnOfTheRunLoopOrAtOnceWhenAskedFor) {
    auto view = std::make_shared<CountingView>(Rect{0, 0, 10, 10});
    view->layoutIfNeeded(); // a new view needs its first layout
    ASSERT_EQ(view->layouts, 1);
    view->setNeedsLayout();
    view->setNeedsLayout();
    // A change of size asks for layout too, which makes three requests waiting for one pass.
    view->setFrame({0, 0, 20, 10});
    EXPECT_EQ(view->layouts, 1) << "nothing before the loop turns";
    runLoopTurn();
    EXPECT_EQ(view->layouts, 2) << "one pass for all the requests";
    runLoopTurn();
    EXPECT_EQ(view->layouts, 2);
    view->setFrame({5, 5, 20, 10});
    runLoopTurn();
    EXPECT_EQ(view->layouts, 2) << "moving without resizing needs no layout";
    view->setNeedsLayout();
    // Serves the pending request at once and clears it, so the turn that follows adds nothing to
    // the count.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 3);
    runLoopTurn();
    EXPECT_EQ(view->layouts, 3) << "the pass finds nothing left to do";
}

TEST_F(ViewTest, SizeToFitTakesTheFittingSizeAndKeepsTheOrigin) {
    CountingView view(Rect{7, 9, 100, 100});
    view.sizeToFit();
    EXPECT_EQ(view.frame(), Rect(7, 9, 42, 17));
    View plain(Rect{1, 2, 30, 40});
    EXPECT_EQ(plain.sizeThatFits({0, 0}), ui::Size(30, 40)) << "a plain view fits its current size";
}

TEST_F(ViewTest, HitTestingFindsTheDeepestVisibleInteractiveViewAndConvertsPoints) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto panel = std::make_shared<View>(Rect{100, 100, 200, 200});
    auto button = std::make_shared<View>(Rect{10, 10, 50, 50});
    auto cover = std::make_shared<View>(Rect{0, 0, 200, 30});
    window->addSubview(panel);
    panel->addSubview(button);
    panel->addSubview(cover);

    // In window coordinates the button covers (110, 110) to (160, 160) and the cover (100, 100) to
    // (300, 130). The first point lies below the cover, while (120, 115) lies in both.
    EXPECT_EQ(window->hitTest({120, 150}, nullptr), button.get());
    EXPECT_EQ(window->hitTest({120, 115}, nullptr), cover.get()) << "the later subview lies on top";
    cover->setHidden(true);
    EXPECT_EQ(window->hitTest({120, 115}, nullptr), button.get()) << "hidden views take no touches";
    cover->setHidden(false);
    cover->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({120, 115}, nullptr), button.get());
    // Alpha drops to 0 before interaction is switched back on, so transparency alone now keeps the
    // cover from being hit.
    cover->setAlpha(0);
    cover->setUserInteractionEnabled(true);
    EXPECT_EQ(window->hitTest({120, 115}, nullptr), button.get()) << "transparent views take no touches";
    // This point misses the panel and falls to the window itself; x = 400 lies outside the window,
    // so nothing is hit.
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), window.get());
    EXPECT_EQ(window->hitTest({400, 50}, nullptr), nullptr);

    panel->setBounds({0, 20, 200, 200}); // the panel's content is scrolled up by 20
    // With no target view the result is in window coordinates: x is 100 + 10 = 110 and y is 100 +
    // 10 - 20 = 90, the bounds origin being subtracted.
    EXPECT_EQ(button->convertPointToView({0, 0}, nullptr), ui::Point(110, 90));
    EXPECT_EQ(button->convertPointFromView({110, 90}, window.get()), ui::Point(0, 0));
    EXPECT_EQ(panel->convertPointToView({5, 5}, button.get()), ui::Point(-5, -5));
    // The point is (15, 25) in the panel and (5, 15) in the button. The cover would contain it as
    // well, but it is still transparent.
    EXPECT_EQ(window->hitTest({115, 105}, nullptr), button.get());
    EXPECT_EQ(button->window(), window.get());
    // An untagged view has tag 0, and the search begins with the view it is called on.
    EXPECT_EQ(window->viewWithTag(0), window.get());
    button->setTag(7);
    EXPECT_EQ(window->viewWithTag(7), button.get());
}

} // namespace

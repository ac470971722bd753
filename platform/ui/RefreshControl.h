#pragma once

// A refresh control: pull-to-refresh for a scroll view (a grid or a table) it is a subview of.
// Sized to fit, it spans the scroll view's width, kHeight points high, just above the content. A
// pull of more than kTriggerDistance points past the resting top, with the finger still down,
// starts refreshing and sends value changed (once per pull); while it refreshes the content rests
// kHeight points lower, below the control, until endRefreshing slides it back, stepped on the main
// run loop's clock. beginRefreshing starts refreshing without sending anything. It shows a
// spinner in its tint colour while refreshing; the class's appearance proxy (appearance()) gives
// the tint of every control, made before or after, that has none of its own. Main thread only.

#include "ui/Control.h"

#include <memory>
#include <optional>

namespace ui {

class ActivityIndicatorView;
class ScrollView;

class RefreshControl : public Control {
  public:
    static constexpr double kHeight = 60;
    static constexpr double kTriggerDistance = 100;

    // The tint for every refresh control that has none of its own.
    struct Appearance {
        std::optional<Color> tintColor;
    };
    static Appearance& appearance();

    RefreshControl();
    ~RefreshControl() override;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();

    // Its own tint, else the proxy's; none: the platform's grey.
    std::optional<Color> tintColor() const;
    void setTintColor(std::optional<Color> color);

    // The scroll view's width by kHeight (the current size without one).
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  protected:
    void willMoveToSuperview(View* newSuperview) override;
    void didMoveToSuperview() override;

  private:
    friend class ScrollView;

    ScrollView* scrollView() const;
    // The scroll view moved: a pull far enough with the finger down starts refreshing.
    void scrollViewDidScroll();
    void startRefreshing();
    Color shownTint() const;

    std::optional<Color> tintColor_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    bool refreshing_ = false;
    bool firedThisPull_ = false;
    double restingInsetTop_ = 0; // the scroll view's inset top before refreshing
};

} // namespace ui

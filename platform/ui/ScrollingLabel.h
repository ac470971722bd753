#pragma once

// A label that scrolls a text wider than its bounds, on the main run loop's clock. Each pass
// begins with a pause at the start position; then, in the continuous type, the text moves to the
// left with a copy following it a gap behind its end, and the pass ends when the copy stands
// where the text began (one pass of movement takes twice the scroll duration); in the
// left-and-right type, the text moves left until its end shows and, after another pause, back
// (the scroll duration each way). A scrolling text is clipped at the bounds, without truncation
// mark, and fades out over the fade length at both edges. A text that fits stands still, drawn
// as a plain label draws it. The font never shrinks to fit. Any change of the text, its font or
// the label's width starts over from the first pause. The position is worked out from the clock
// whenever it is asked or drawn, so nothing runs while nobody looks. Main thread only.

#include "core/Clock.h"
#include "ui/Label.h"
#include "ui/ViewAnimation.h"

namespace ui {

enum class ScrollType { leftRight, continuous };

class ScrollingLabel : public Label {
  public:
    static constexpr double kDefaultScrollDuration = 7.0;

    explicit ScrollingLabel(const Rect& frame = {});

    ScrollType scrollType() const { return type_; }
    void setScrollType(ScrollType type);
    // Seconds; a value of 0 or less keeps the old one.
    double scrollDuration() const { return scrollDuration_; }
    void setScrollDuration(double seconds);
    // The wait at the start position before each pass, in seconds (1 by default).
    double pauseInterval() const { return pause_; }
    void setPauseInterval(double seconds);
    // The continuous type's distance from the text's end to its copy, in points.
    double gap() const { return gap_; }
    void setGap(double points);
    double fadeLength() const { return fadeLength_; }
    void setFadeLength(double points);
    // The motion's timing curve (ease in and out by default).
    AnimationOptions animationCurve() const { return curve_; }
    void setAnimationCurve(AnimationOptions curve);

    // The text's width in one line, in points (not rounded).
    double textWidth() const;
    // The text is wider than the bounds and so scrolls.
    bool isScrolling() const;
    // How long one pass moves, in seconds.
    double passDuration() const;
    // How far the text is drawn moved to the left of its start position now (0 or negative).
    double textOffset() const;
    // Starts over from the first pause.
    void restartScrolling();

    Font displayedFont() const override { return font(); }
    void layoutSubviews() override;

  protected:
    void drawTextInRect(GraphicsContext& ctx, const Rect& rect) override;
    void textLayoutDidChange() override { restartScrolling(); }

  private:
    void drawScrolling(GraphicsContext& ctx, const Rect& rect);

    ScrollType type_ = ScrollType::continuous;
    double scrollDuration_ = kDefaultScrollDuration;
    double pause_ = 1.0;
    double gap_ = 0;
    double fadeLength_ = 0;
    AnimationOptions curve_ = AnimationOptions::curveEaseInOut;
    core::TimePoint scrollStart_;
    double laidOutWidth_; // the width of the last layout (or creation)
};

} // namespace ui

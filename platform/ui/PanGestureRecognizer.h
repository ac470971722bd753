#pragma once

// A one-finger drag. It begins once the finger has moved kHysteresis points from where it
// touched down, changes with every later move and ends when the finger lifts (cancelled when the
// touch is cancelled); lifting before it began fails it. The translation is the finger's
// movement since it touched down; the velocity is its movement over the last kVelocityWindow
// seconds of touch samples (zero when the finger rested that long). Views carry no scaling, so
// both are the same in every view. Main thread only.

#include "ui/GestureRecognizer.h"

#include <deque>

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
  public:
    static constexpr double kHysteresis = 10;
    static constexpr double kVelocityWindow = 0.1;

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second.
    Point velocityInView(const View* view) const;

  protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

  private:
    struct Sample {
        double time;
        Point location;
    };
    const Touch* trackedIn(const TouchSet& touches) const;
    void addSample(const Touch& touch);

    std::weak_ptr<Touch> touch_;
    Point start_;
    Point current_;
    std::deque<Sample> samples_;
};

} // namespace ui

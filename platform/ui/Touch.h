#pragma once

// One finger on the screen, from touching down to lifting (or being cancelled): its phase, where
// it is (kept in window coordinates), when it last changed (seconds on the main run loop's clock),
// the view it began on and the gesture recognizers that watch it. An event source (the test
// driver, later the desktop shell) makes it and moves it with update(); the window fills in the
// rest when it first sees it. Main thread only.

#include "ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

class Touch {
  public:
    Touch(Point locationInWindow, double timestamp);
    Touch(const Touch&) = delete;
    Touch& operator=(const Touch&) = delete;

    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return 1; }
    // The view the touch began on (nullptr when it has gone or nothing was hit).
    View* view() const;
    Window* window() const;
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Where the touch is in the view's bounds (nullptr: in window coordinates).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // For event sources: the touch's new phase, place (in window coordinates) and time.
    void update(TouchPhase phase, Point locationInWindow, double timestamp);

  private:
    friend class Window;

    Point location_;
    Point previous_;
    TouchPhase phase_ = TouchPhase::began;
    double timestamp_;
    std::weak_ptr<View> view_;
    std::weak_ptr<View> window_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool dispatched_ = false;       // the window has found its view and recognizers
    bool viewHasSeenBegin_ = false; // the view got touchesBegan
    bool cancelledForView_ = false; // a recognizer took the touch away from the view
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The touches that changed together at one moment.
class Event {
  public:
    Event(double timestamp, TouchSet touches) : timestamp_(timestamp), touches_(std::move(touches)) {}
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }

  private:
    double timestamp_;
    TouchSet touches_;
};

} // namespace ui

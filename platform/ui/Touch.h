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

// What an event carries; the numbers are the platform's own.
enum class EventType { touches = 0, motion = 1, remoteControl = 2 };
enum class EventSubtype {
    none = 0,
    motionShake = 1,
    remoteControlPlay = 100,
    remoteControlPause = 101,
    remoteControlStop = 102,
    remoteControlTogglePlayPause = 103,
    remoteControlNextTrack = 104,
    remoteControlPreviousTrack = 105,
    remoteControlBeginSeekingBackward = 106,
    remoteControlEndSeekingBackward = 107,
    remoteControlBeginSeekingForward = 108,
    remoteControlEndSeekingForward = 109,
};

// One event: the touches that changed together at one moment, or a motion or remote-control
// event (a shake, a headset or media-key command), which carries no touches.
class Event {
  public:
    Event(double timestamp, TouchSet touches) : timestamp_(timestamp), touches_(std::move(touches)) {}
    Event(EventType type, EventSubtype subtype, double timestamp)
        : type_(type), subtype_(subtype), timestamp_(timestamp) {}

    EventType type() const { return type_; }
    EventSubtype subtype() const { return subtype_; }
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }

  private:
    EventType type_ = EventType::touches;
    EventSubtype subtype_ = EventSubtype::none;
    double timestamp_;
    TouchSet touches_;
};

} // namespace ui

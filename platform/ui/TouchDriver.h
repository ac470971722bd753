#pragma once

// Synthesises one finger's touches on a window, at given points (window coordinates) and times on
// the main run loop's manual clock, for tests and tools: down, moves (with the clock advanced
// between them, so timers and animations run as they would), then lift or cancel. Moves are
// spread evenly in time and space; choosing durations and steps that are exact in binary (for
// example 1/64 s) makes velocities exact. It also types: text and editing keys go to the window's
// first responder as a keyboard would send them. Main thread only.

#include "core/Clock.h"
#include "ui/Geometry.h"
#include "ui/KeyInput.h"
#include "ui/Touch.h"

#include <memory>
#include <string_view>

namespace ui {

class Window;

class TouchDriver {
  public:
    TouchDriver(Window& window, std::shared_ptr<core::ManualClock> clock);

    // Puts a finger down now; an earlier finger still down is lifted first.
    void touchDown(Point point);
    // Moves the finger to the point in `steps` equal moves over `duration` seconds (the clock
    // advances by duration / steps before each move).
    void moveTo(Point point, double duration = 0, int steps = 1);
    // Lets the clock run without moving the finger.
    void wait(double duration);
    // Lifts the finger where it is, now.
    void lift();
    // The system takes the touch away (a call comes in).
    void cancel();

    // Down and up at the point, 0.05 s apart.
    void tap(Point point);
    // Down at `from`, moves to `to` over `duration` in `steps`, up at `to` at the last move's time.
    void drag(Point from, Point to, double duration, int steps);

    // Types the text one character (code point) at a time, the clock advancing by interval
    // seconds after each; bytes that are not UTF-8 go one by one (the window replaces them).
    void typeText(std::string_view text, double interval = 0);
    // Presses an editing key (backspace, delete, the arrows, home, end, return) now.
    void pressKey(Key key);

    bool isTouching() const { return touch_ != nullptr; }
    Point location() const { return location_; }

  private:
    void send(TouchPhase phase, Point point);
    double now() const;

    Window& window_;
    std::shared_ptr<core::ManualClock> clock_;
    std::shared_ptr<Touch> touch_;
    Point location_;
};

} // namespace ui

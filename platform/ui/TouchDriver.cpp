/*
 * Plays a finger and a keyboard to a window, stamping touch events with a manual clock. Touches go
 * through send, which keeps the one in progress in touch_; waits and timed moves advance the clock
 * instead of sleeping. A began phase must come first, as the other phases update an existing
 * touch.
 */
#include "ui/TouchDriver.h"

#include "ui/Window.h"

#include <cassert>

namespace ui {

TouchDriver::TouchDriver(Window& window, std::shared_ptr<core::ManualClock> clock)
    : window_(window), clock_(std::move(clock)) {
    assert(clock_);
}

double TouchDriver::now() const { return clock_->now().time_since_epoch().count(); }

void TouchDriver::send(TouchPhase phase, Point point) {
    auto touch = touch_;
    location_ = point;
    if (phase == TouchPhase::began) {
        touch = std::make_shared<Touch>(point, now());
        touch_ = touch;
    } else {
        touch->update(phase, point, now());
    }
    // Forgotten before the event goes out, so code that calls the driver while handling it finds
    // no touch in progress; the local pointer keeps the touch alive meanwhile.
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        touch_.reset();
    }
    window_.sendEvent(Event(now(), {touch}));
}

void TouchDriver::touchDown(Point point) {
    if (touch_) {
        lift();
    }
    send(TouchPhase::began, point);
}

void TouchDriver::moveTo(Point point, double duration, int steps) {
    if (!touch_) {
        return;
    }
    steps = std::max(steps, 1);
    // send overwrites location_, so the start is copied. From x 0 to 100 in 4 steps the moves go
    // to 25, 50, 75 and 100, each after a quarter of the duration.
    const Point from = location_;
    for (int i = 1; i <= steps; ++i) {
        if (duration > 0) {
            clock_->advance(core::Duration(duration / steps));
        }
        const double f = static_cast<double>(i) / steps;
        send(TouchPhase::moved, {from.x + (point.x - from.x) * f, from.y + (point.y - from.y) * f});
        // Handling the move may have ended the touch through this driver.
        if (!touch_) {
            return;
        }
    }
}

void TouchDriver::wait(double duration) {
    if (duration > 0) {
        clock_->advance(core::Duration(duration));
    }
}

void TouchDriver::lift() {
    if (touch_) {
        send(TouchPhase::ended, location_);
    }
}

void TouchDriver::cancel() {
    if (touch_) {
        send(TouchPhase::cancelled, location_);
    }
}

void TouchDriver::tap(Point point) {
    touchDown(point);
    wait(0.05);
    lift();
}

namespace {

// The length of the UTF-8 sequence that starts the text, 1 for a byte that starts none.
std::size_t sequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    // The high bits of the lead byte give the length: 0xc3 >> 5 is 0x6, so two bytes. A sequence
    // cut short or lacking its continuation bytes counts as 1.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xe  ? 3
                               : (lead >> 3) == 0x1e ? 4
                                                     : 1;
    if (length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            return 1;
        }
    }
    return length;
}

} // namespace

void TouchDriver::typeText(std::string_view text, double interval) {
    while (!text.empty()) {
        // At least 1, so malformed text still gets shorter and the loop ends.
        const std::size_t length = sequenceLength(text);
        window_.sendText(text.substr(0, length));
        text.remove_prefix(length);
        wait(interval);
    }
}

void TouchDriver::pressKey(Key key) { window_.sendKey(key); }

void TouchDriver::drag(Point from, Point to, double duration, int steps) {
    touchDown(from);
    moveTo(to, duration, steps);
    lift();
}

} // namespace ui

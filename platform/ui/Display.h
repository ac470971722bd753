#pragma once

// What the screen shows, as the window server sees it: a count of the changes to anything drawn,
// and the requests for another frame from what moves by the clock without timers (animations, a
// scrolling label, a spinning indicator, an animated progress bar, the status bar's fade). Views
// report their changes through View::setNeedsDisplay and their setters; what draws a state that
// depends on the clock asks for the next frame while it draws. The desktop shell draws a frame
// after a change and again, at most 60 times a second, while frames are asked for; nothing is
// drawn otherwise. Main thread only.

#include <cstdint>

namespace ui {

class Display {
  public:
    // Something drawn has changed.
    static void setNeedsDisplay() { ++generation_; }
    // Grows with every change.
    static std::uint64_t generation() { return generation_; }

    // Called while drawing: what was drawn will look different a moment later.
    static void requestNextFrame() { nextFrameRequested_ = true; }
    // Whether a frame was asked for since the last call (and forgets the request).
    static bool takeNextFrameRequest() {
        const bool requested = nextFrameRequested_;
        nextFrameRequested_ = false;
        return requested;
    }

  private:
    static inline std::uint64_t generation_ = 0;
    static inline bool nextFrameRequested_ = false;
};

} // namespace ui

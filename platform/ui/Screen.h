#pragma once

// The main screen: 320 x 568 points, at the platform's screen scale (core::Platform, 2.0 by
// default). Read on the main thread.

#include "ui/Geometry.h"

namespace ui {

class Screen {
  public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 568;

    static Screen& mainScreen();

    Rect bounds() const { return {0, 0, kWidth, kHeight}; }
    // The screen less the status bar while it is shown: (0, 20, 320, 548).
    Rect applicationFrame() const;
    double scale() const;

  private:
    Screen() = default;
};

} // namespace ui

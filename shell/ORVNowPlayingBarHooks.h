#pragma once

// The hooks through which a section navigation stack tells the screens it shows about its
// now-playing bar. Every screen of such a stack, the player screen apart, answers setTopMargin
// (the stack sends the margin 0 without asking); only some screens stand in for the bar with a
// snapshot while the player screen is pushed over them, and the stack asks them first
// (nowPlayingBarSnapshotHooks). Main thread only.

#include <memory>

namespace ui {
class Image;
class ViewController;
} // namespace ui

class ORVNowPlayingBarHooks {
  public:
    virtual ~ORVNowPlayingBarHooks() = default;
    // Keeps the top `margin` points of the screen's view free of content: the bar's height (40)
    // while the bar shows over the screen, else 0. A new value replaces the previous one.
    virtual void setTopMargin(double margin) = 0;
};

class ORVNowPlayingBarSnapshotHooks {
  public:
    virtual ~ORVNowPlayingBarSnapshotHooks() = default;
    // Shows the bar's snapshot at the top-left of the screen's view, above everything else in
    // it, until popNowPlayingBarImage; a later push replaces the image.
    virtual void pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) = 0;
    // Removes the snapshot, if there is one.
    virtual void popNowPlayingBarImage() = 0;
};

// The screen's hooks, or nullptr when it does not answer them.
ORVNowPlayingBarHooks* nowPlayingBarHooks(ui::ViewController& screen);
ORVNowPlayingBarSnapshotHooks* nowPlayingBarSnapshotHooks(ui::ViewController& screen);

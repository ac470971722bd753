#pragma once

// The base of the application's grid screens: a plain controller that answers the now-playing
// bar's top margin with nothing (the grid screens place their content themselves) and passes
// every layout pass of its view on to its navigation controller, which places its bar again.
// Main thread only.

#include "shell/ORVNowPlayingBarHooks.h"
#include "ui/ViewController.h"

class ORVViewController : public ui::ViewController, public ORVNowPlayingBarHooks {
  public:
    ORVViewController() = default;
    ~ORVViewController() override;

    void setTopMargin(double margin) override;
    void viewDidLayoutSubviews() override;
};

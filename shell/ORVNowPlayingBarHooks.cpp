/*
 * Finds a screen's hooks by a cast at run time, so a screen opts in simply by inheriting the
 * interface.
 */
#include "shell/ORVNowPlayingBarHooks.h"

#include "ui/ViewController.h"

ORVNowPlayingBarHooks* nowPlayingBarHooks(ui::ViewController& screen) {
    return dynamic_cast<ORVNowPlayingBarHooks*>(&screen);
}

ORVNowPlayingBarSnapshotHooks* nowPlayingBarSnapshotHooks(ui::ViewController& screen) {
    return dynamic_cast<ORVNowPlayingBarSnapshotHooks*>(&screen);
}

#pragma once

// Showing the one player: every screen that shows it calls ORVPresentPlayer with its own
// navigation controller and the kind of row that was chosen. The player is taken off the stack
// that showed it last (popped there without animation), prepared for what the row plays, and
// pushed onto the caller's stack with animation. A row starts its track from the beginning, even
// the track that plays already; a tap on the now-playing bar only shows the player again and
// leaves playback alone. The bottom-bar setting that some rows turn on belongs to the one player
// and is never turned off again. Main thread only.

#include <memory>

namespace ui {
class NavigationController;
}

class ORVPlayerViewController;
class ORVTrack;

// What the player is shown for.
enum class ORVPlayerPresenter {
    mixtapeTrackRow,   // a track row of a mixtape: that track, library shuffling off
    singleRow,         // a row of the singles: that single, library shuffling off
    libraryShuffleRow, // the library's shuffle row: a random library track, library shuffling on
    nowPlayingBar,     // a tap on the now-playing bar: what plays now, untouched
};

// Presents the shared player from the navigation controller; track is the row's track (for the
// shuffle row, the library store's random track) and is not read for the now-playing bar.
void ORVPresentPlayer(ui::NavigationController& navigationController, ORVPlayerPresenter presenter,
                      std::shared_ptr<ORVTrack> track = nullptr);
// The same with the player given (tests present players of their own).
void ORVPresentPlayer(const std::shared_ptr<ORVPlayerViewController>& player,
                      ui::NavigationController& navigationController, ORVPlayerPresenter presenter,
                      std::shared_ptr<ORVTrack> track = nullptr);

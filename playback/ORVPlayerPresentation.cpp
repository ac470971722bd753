/*
 * Moves the one player from whatever stack holds it to the caller's stack and sets it up for the
 * chosen row. Taking it off comes first, because a view controller can sit on one navigation stack
 * at a time. Preparing comes before the push, so the appearance callbacks that follow already find
 * the new track and the play flag.
 */
#include "playback/ORVPlayerPresentation.h"

#include "playback/ORVPlayerViewController.h"
#include "ui/NavigationController.h"

namespace {

// Takes the player off the stack that holds it, wherever that is: that stack pops its top.
void takeOffItsStack(ORVPlayerViewController& player) {
    // The cast gives null when the player has no parent or its parent is no navigation controller,
    // and then nothing is popped.
    if (auto* stack = dynamic_cast<ui::NavigationController*>(player.parentViewController())) {
        stack->popViewControllerAnimated(false);
    }
}

void prepare(ORVPlayerViewController& player, ORVPlayerPresenter presenter, std::shared_ptr<ORVTrack> track) {
    switch (presenter) {
    case ORVPlayerPresenter::mixtapeTrackRow:
        player.setHidesBottomBarWhenPushed(true);
        player.setShufflingLibrary(false);
        player.setTrack(std::move(track));
        player.setShouldPlayOnAppear(true);
        break;
    case ORVPlayerPresenter::singleRow:
        player.setShufflingLibrary(false);
        player.setTrack(std::move(track));
        player.setShouldPlayOnAppear(true);
        break;
    case ORVPlayerPresenter::libraryShuffleRow:
        player.setHidesBottomBarWhenPushed(true);
        player.setTrack(std::move(track));
        player.setShouldPlayOnAppear(true);
        // Switching shuffling on empties the history; the player enters the track set above as its
        // first entry once it has appeared.
        player.setShufflingLibrary(true);
        break;
    // The play flag stays as it was, so showing the player again does not restart the track.
    case ORVPlayerPresenter::nowPlayingBar:
        break;
    }
}

} // namespace

void ORVPresentPlayer(ui::NavigationController& navigationController, ORVPlayerPresenter presenter,
                      std::shared_ptr<ORVTrack> track) {
    ORVPresentPlayer(ORVPlayerViewController::sharedPlayer(), navigationController, presenter,
                     std::move(track));
}

void ORVPresentPlayer(const std::shared_ptr<ORVPlayerViewController>& player,
                      ui::NavigationController& navigationController, ORVPlayerPresenter presenter,
                      std::shared_ptr<ORVTrack> track) {
    takeOffItsStack(*player);
    prepare(*player, presenter, std::move(track));
    navigationController.pushViewController(player, true);
}

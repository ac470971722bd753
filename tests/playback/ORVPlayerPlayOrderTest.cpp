// What the player plays after and before the current track, on the real pieces: library shuffles
// over downloaded tracks of the offline library (real tone files in the Documents folder), list
// mode over mixtapes of files and of streams from the local catalogue service, repeat, and the end
// of a list in its two forms on a navigation stack in a window.

#include "PlayerTestSupport.h"

#include "catalog/ORVSingle.h"
#include "media/AudioStreamer.h"
#include "media/NowPlayingInfoCenter.h"
#include "playback/ORVPlayerControlsView.h"
#include "playback/ORVRemoteControlNotifications.h"
#include "support/UITestFixture.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace {

using namespace playertest;
using State = media::AudioStreamerState;

// The initialiser runs with the other namespace-scope objects, so the environment is installed
// outside the test bodies, which then rely on it for their catalogue service and home folder.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// Shuffle tests compare tracks by identifier, while list tests compare the track objects
// themselves, because the two modes look a track up differently. The counters started and finished
// come from the base fixture and show whether a call really began a track or ended a list.
class PlayOrderTest : public PlayerTest {
  protected:
    // The library's shuffle row: a random library track, played when the screen has appeared,
    // then the shuffle mode switched on.
    void presentShuffle() {
        // Nothing plays at this point. The track is chosen and marked to start on appearing, and
        // the mode switch then fills the buffer with the whole library and empties the history.
        // Only the presentation starts the track, which moves it from the buffer to the history:
        // with five library tracks, 5 and 0 become 4 and 1.
        player->setTrack(ORVLibraryController::sharedLibraryController().randomTrack());
        player->setShouldPlayOnAppear(true);
        player->setShufflingLibrary(true);
        // A second call within one test finds the player still on top of the stack. It is popped
        // without animation, so no slide is pending when it is presented again and appears anew.
        if (navigation && navigation->topViewController() == player) {
            navigation->popViewControllerAnimated(false);
        }
        presentOnStack();
    }
    static std::vector<std::int32_t> identifiers(const std::vector<std::shared_ptr<ORVTrack>>& tracks) {
        std::vector<std::int32_t> out;
        for (const auto& t : tracks) {
            out.push_back(t->identifier());
        }
        return out;
    }
    // Returns -1 when there is no track, so a test can compare identifiers without a null check of
    // its own.
    std::int32_t current() const { return player->track() ? player->track()->identifier() : -1; }
    // Goes through the button's control event instead of calling the player, so the wiring between
    // the controls and the player is tested as well.
    void tap(const std::shared_ptr<ui::Button>& button) {
        button->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    }
    ORVPlayerControlsView& controls() const { return *player->controlsView(); }
};

// ---------------------------------------------------------------------------------------------
// Library shuffle.

TEST_F(PlayOrderTest, AShufflePlaysEveryLibraryTrackOnceThenEndsTheListInTheLocalForm) {
    // Two mixtapes of three tracks make a library of six, so the shuffle has to cross from one
    // mixtape into another.
    download(fileMixtape(3));
    download(fileMixtape(3));
    // Must come before presentShuffle, which draws the first random track. The expectations hold
    // for whichever order is drawn; the seed makes a run repeatable.
    ORVLibraryController::sharedLibraryController().seedRandomForTesting(5);
    presentShuffle();

    ASSERT_TRUE(player->shuffleHistory());
    ASSERT_EQ(player->shuffleHistory()->size(), 1u) << "the shuffle begins with the current track";
    const auto first = current();
    EXPECT_EQ(player->shuffleHistory()->front()->identifier(), first);
    EXPECT_EQ(player->shuffleBuffer().size(), 5u);
    const auto buffered = identifiers(player->shuffleBuffer());
    EXPECT_EQ(std::count(buffered.begin(), buffered.end(), first), 0) << "matched by identifier";
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(started, 1);

    // Each next moves one track from the buffer to the end of the history, so the sizes go from 1
    // and 5 to 6 and 0 and their sum stays 6. The pointer offset is the zero-based place of the
    // current track in the history, hence equal to i.
    std::set<std::int32_t> played{first};
    for (int i = 1; i < 6; ++i) {
        player->playNextTrack();
        EXPECT_TRUE(played.insert(current()).second) << "never one already played in this shuffle";
        EXPECT_EQ(player->shufflePointerOffset(), i);
        EXPECT_EQ(player->shuffleHistory()->size() + player->shuffleBuffer().size(), 6u);
        EXPECT_TRUE(player->audioPlayer()->isPlaying());
    }
    EXPECT_EQ(played.size(), 6u);
    EXPECT_TRUE(player->shuffleBuffer().empty());
    EXPECT_EQ(started, 6);
    EXPECT_EQ(finished, 0);

    // Taken before the call, because the end of the list replaces the player object and the
    // comparison below needs the old one.
    const auto last = player->audioPlayer();
    // The buffer is empty and the pointer stands on the last of the six history entries, so there
    // is nothing left to draw and this call ends the list.
    player->playNextTrack();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->trackPositionTimer(), nullptr) << "no progress timer";
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_NE(player->audioPlayer(), last) << "a fresh local player";
    EXPECT_FALSE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(player->audioPlayer()->delegate(), nullptr);
    EXPECT_EQ(player->audioStreamer(), nullptr);
    EXPECT_TRUE(player->shufflingLibrary()) << "the mode stays";
    EXPECT_EQ(started, 6);
    EXPECT_TRUE(navigation->isTransitioning()) << "the pop is animated";
    // The stack can only be checked once the slide is over. Until then the transition is still
    // running, as the expectation above shows.
    finishSlides();
    EXPECT_EQ(timers(), 0u);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(player->navigationController(), nullptr);
}

TEST_F(PlayOrderTest, AShuffleStepsBackThroughItsHistoryAndRestartsItsFirstTrack) {
    download(fileMixtape(3));
    download(fileMixtape(3));
    presentShuffle();
    const auto first = current();
    // Offset 0 is the first history entry, with none before it. Previous therefore starts the same
    // track again, and started goes from 1 to 2 while the identifier stays.
    EXPECT_EQ(player->shufflePointerOffset(), 0);

    // Right after the start, previous restarts the current track.
    player->playPreviousTrack();
    EXPECT_EQ(current(), first);
    EXPECT_EQ(started, 2) << "started again";

    player->playNextTrack();
    const auto second = current();
    // The history now holds three tracks with the pointer at 2. The two previous calls move the
    // pointer to 1 and then 0 but leave the entries alone, so the buffer still holds 6 - 3 = 3
    // tracks.
    player->playNextTrack();
    EXPECT_EQ(player->shufflePointerOffset(), 2);
    player->playPreviousTrack();
    EXPECT_EQ(current(), second);
    EXPECT_EQ(player->shufflePointerOffset(), 1);
    player->playPreviousTrack();
    EXPECT_EQ(current(), first);
    EXPECT_EQ(player->shufflePointerOffset(), 0);
    EXPECT_EQ(player->shuffleHistory()->size(), 3u) << "stepping back removes nothing";
    EXPECT_EQ(player->shuffleBuffer().size(), 3u);

    // The count is read here so that the check depends only on the next call, not on how many
    // starts came before it.
    const int before = started;
    player->playPreviousTrack();
    EXPECT_EQ(current(), first);
    EXPECT_EQ(started, before + 1) << "a further previous restarts the first track";

    // Copied as identifiers before the next call, which adds to the history. From offset 0, next
    // does not walk forward to the known entry at 1: it draws an unplayed track, appends it as the
    // fourth entry and jumps to offset 3.
    const auto history = identifiers(*player->shuffleHistory());
    player->playNextTrack();
    EXPECT_EQ(std::count(history.begin(), history.end(), current()), 0) << "next plays an unplayed track";
    EXPECT_EQ(player->shuffleHistory()->size(), 4u);
    EXPECT_EQ(player->shufflePointerOffset(), 3) << "the pointer moves to the end of the history";
}

TEST_F(PlayOrderTest, ALibraryOfOneTrackEndsTheListAtTheFirstNext) {
    download(fileMixtape(1));
    presentShuffle();
    ASSERT_NE(player->track(), nullptr);
    // The only library track went into the history when it started, so the buffer is empty from
    // the outset and the first next already has nothing to draw.
    EXPECT_TRUE(player->shuffleBuffer().empty());
    const auto playing = player->audioPlayer();

    player->playNextTrack();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_NE(player->audioPlayer(), playing);
    EXPECT_FALSE(player->audioPlayer()->isPlaying()) << "a fresh local player, not started";
    EXPECT_EQ(started, 1);
}

TEST_F(PlayOrderTest, ANewShuffleFromTheRowStartsANewBufferAndHistory) {
    download(fileMixtape(2));
    download(fileMixtape(3));
    presentShuffle();
    player->playNextTrack();
    player->playNextTrack();
    ASSERT_EQ(player->shuffleHistory()->size(), 3u);

    // The mode is already on, yet setting it again rebuilds everything. The current track is back
    // in the buffer too, because a track only enters the history when it starts playing.
    player->setShufflingLibrary(true);
    EXPECT_EQ(player->shuffleBuffer().size(), 5u) << "every library track again";
    // An empty history differs from an absent one: shuffle mode has a history object even before
    // the first start, while list mode, checked at the end of this test, has none.
    ASSERT_TRUE(player->shuffleHistory());
    EXPECT_TRUE(player->shuffleHistory()->empty());
    EXPECT_EQ(player->shufflePointerOffset(), 0);
    // In library order: the mixtapes by title, each with its tracks.
    std::vector<std::int32_t> libraryOrder;
    for (const auto& mixtape : ORVLibraryController::sharedLibraryController().mixtapes()) {
        for (const auto& track : mixtape->tracks()) {
            libraryOrder.push_back(track->identifier());
        }
    }
    // Compares the order as well as the contents, so the buffer must be filled unshuffled from the
    // library.
    EXPECT_EQ(identifiers(player->shuffleBuffer()), libraryOrder);

    // The player is still on the stack from the first presentation, so this goes through the
    // helper's pop. The started track then leaves the buffer: 5 becomes 4, with one in the
    // history.
    presentShuffle();
    EXPECT_EQ(player->shuffleHistory()->size(), 1u);
    EXPECT_EQ(player->shuffleBuffer().size(), 4u);

    // List mode drops the history and leaves the buffer alone.
    player->setShufflingLibrary(false);
    EXPECT_FALSE(player->shuffleHistory());
    EXPECT_EQ(player->shuffleBuffer().size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// List mode.

TEST_F(PlayOrderTest, InListModeNextAndPreviousWalkTheMixtapeAndStopAtItsFirstTrack) {
    auto mixtape = fileMixtape(3);
    const auto tracks = mixtape->tracks();
    play(tracks[0]);
    // Unlike shuffle mode, list mode does not restart the first track: started stays at 1.
    player->playPreviousTrack();
    EXPECT_EQ(player->track(), tracks[0]) << "nothing before the first track";
    EXPECT_EQ(started, 1);

    player->playNextTrack();
    EXPECT_EQ(player->track(), tracks[1]);
    player->playNextTrack();
    EXPECT_EQ(player->track(), tracks[2]);
    player->playPreviousTrack();
    EXPECT_EQ(player->track(), tracks[1]);
    // One start from play, two from next and one from the successful previous make four; the
    // previous on the first track added none.
    EXPECT_EQ(started, 4);
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(finished, 0);

    // A track that is not in its mixtape's list (by identity) has nothing before it, and ends the
    // list after it.
    auto stray = ORVTrack::create(mixtape);
    // The stray shares its identifier and URL with the second track but is another object. A
    // lookup by identifier would step back to the first track; staying on the stray shows that the
    // list is searched by object.
    stray->setIdentifier(tracks[1]->identifier());
    stray->setPlayURL(tracks[1]->playURL());
    play(stray);
    player->playPreviousTrack();
    EXPECT_EQ(player->track(), stray);
    player->playNextTrack();
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_EQ(finished, 1);
}

TEST_F(PlayOrderTest, NextOnTheLastStreamOfAMixtapeEndsTheListInTheStreamForm) {
    auto mixtape = streamMixtape(2);
    const auto last = mixtape->tracks()[1];
    // Presented on the stack rather than just played, because the end of the list pops the screen
    // and the test has to see that pop.
    player->setShufflingLibrary(false);
    player->setTrack(last);
    player->setShouldPlayOnAppear(true);
    presentOnStack();
    // Streaming starts asynchronously. The streamer and the request count are read only after
    // loading is done, so that they are a settled baseline.
    ASSERT_TRUE(runUntil([&] { return !player->isTrackLoading(); }));
    ASSERT_TRUE(player->isPlaying());
    const auto streamer = player->audioStreamer();
    const auto requests = service()->requestsTo(last->playURL()->path()).size();

    player->playNextTrack();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->trackPositionTimer(), nullptr);
    ASSERT_TRUE(player->audioStreamer());
    EXPECT_NE(player->audioStreamer(), streamer) << "a fresh stream player";
    EXPECT_EQ(player->audioStreamer()->state(), State::initialized) << "not started";
    EXPECT_TRUE(navigation->isTransitioning()) << "the pop is animated";
    finishSlides();
    // The condition is never true, so the loop runs for the full 0.1 seconds. That gives a
    // leftover timer or a late request time to show up before the checks.
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.1));
    EXPECT_EQ(timers(), 0u);
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
    EXPECT_EQ(service()->requestsTo(last->playURL()->path()).size(), requests) << "nothing fetched";
    // The player no longer has a track here, so the expected title comes from the one kept at the
    // start of the test.
    EXPECT_EQ(controls().titleLabel()->text(), *last->title()) << "the track stays shown";
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
}

TEST_F(PlayOrderTest, TheRemoteNextWhileASinglePlaysEndsTheList) {
    const auto& tone = mediatest::tone("stream-40", tonemp3::steadyTone(40));
    // The audio has to be registered under the same path as the play URL before play is called, or
    // the streamer would have nothing to load.
    service()->setAudio("/media/singles/42.mp3", {tone.bytes});
    auto single = ORVSingle::create(
        nlohmann::json{{"id", 42}, {"title", "Copper Skies"}, {"duration", 40}, {"artist_name", "Lumen"}});
    single->setPlayURL(net::URL::parse(service()->baseURL() + "/media/singles/42.mp3"));
    play(single);
    ASSERT_TRUE(runUntil([&] { return !player->isTrackLoading(); }));

    // Posted as a notification, so this covers the player's observer and not just playNextTrack. A
    // single has no following track, and since it was streamed, the list ends with a new stream
    // player instead of a file player.
    core::NotificationCenter::defaultCenter().post(ORVApplicationDidReceiveNextTrackNotification);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->audioStreamer());
    EXPECT_EQ(player->audioStreamer()->state(), State::initialized);
}

TEST_F(PlayOrderTest, WithRepeatATrackEndingByItselfStartsAgainWhileNextMovesOn) {
    // Asking for the view loads the screen first, since controls() dereferences the controls view
    // and the buttons are tapped before anything plays.
    player->view();
    // The tracks are short so that they run out by themselves within the limits given to
    // playUntil.
    auto mixtape = fileMixtape(2, 1.0);
    const auto tracks = mixtape->tracks();
    tap(controls().repeatButton());
    EXPECT_TRUE(player->isRepeating());
    EXPECT_TRUE(controls().isRepeating()) << "the button's own flag follows the same tap";

    play(tracks[0]);
    // The first start comes from play and the second from the repeat after the natural end, which
    // is why the condition waits for two.
    ASSERT_TRUE(playUntil([&] { return started == 2; }, 4));
    EXPECT_EQ(player->track(), tracks[0]) << "the same track again";
    EXPECT_TRUE(player->audioPlayer()->isPlaying());

    tap(controls().nextButton());
    EXPECT_EQ(player->track(), tracks[1]) << "the next button ignores repeat";
    tap(controls().previousButton());
    EXPECT_EQ(player->track(), tracks[0]);
    EXPECT_TRUE(player->isRepeating()) << "repeat stays on across tracks";

    tap(controls().repeatButton());
    EXPECT_FALSE(player->isRepeating());
    started = 0;
    // The previous button has put the first track back, so with repeat off its natural end leads
    // to the second track, whose own end then finishes the list.
    ASSERT_TRUE(playUntil([&] { return player->track() == tracks[1]; }, 4)) << "without repeat, moves on";
    const auto last = player->audioPlayer();
    ASSERT_TRUE(playUntil([&] { return finished == 1; }, 4)) << "the last track's end ends the list";
    EXPECT_EQ(player->track(), nullptr);
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_NE(player->audioPlayer(), last);
    EXPECT_FALSE(player->audioPlayer()->isPlaying());
    EXPECT_FALSE(player->isPlaying());
}

// ---------------------------------------------------------------------------------------------
// No current track.

TEST_F(PlayOrderTest, WithoutACurrentTrackNextAndPreviousDoNothing) {
    auto& center = core::NotificationCenter::defaultCenter();
    // The player has not had a track yet in either round. Both the notifications and the direct
    // call must return before creating a file or stream player.
    for (const bool shuffling : {false, true}) {
        SCOPED_TRACE(shuffling ? "shuffle" : "list");
        player->setShufflingLibrary(shuffling);
        center.post(ORVApplicationDidReceiveNextTrackNotification);
        center.post(ORVApplicationDidReceivePreviousTrackNotification);
        player->playNextTrack();
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(player->audioPlayer(), nullptr);
        EXPECT_EQ(player->audioStreamer(), nullptr) << "no stream player for no URL";
    }

    // After a list has ended, a further next ends nothing more.
    download(fileMixtape(1));
    presentShuffle();
    player->playNextTrack();
    ASSERT_EQ(finished, 1);
    // Baselines taken after the list has ended. Ending it twice would raise finished, replace the
    // fresh player or publish again, and each of these is compared below.
    const auto fresh = player->audioPlayer();
    const auto updates = media::NowPlayingInfoCenter::defaultCenter().updateCount();
    center.post(ORVApplicationDidReceiveNextTrackNotification);
    center.post(ORVApplicationDidReceivePreviousTrackNotification);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player->audioPlayer(), fresh);
    EXPECT_EQ(media::NowPlayingInfoCenter::defaultCenter().updateCount(), updates)
        << "the now-playing information is left as it is";
}

// ---------------------------------------------------------------------------------------------
// The screen on a stack.

TEST_F(PlayOrderTest, OnAStackTheControlsSitAboveTheHeightOfItsBar) {
    // No track is set, so the layout is checked for the empty screen. The expected top of the
    // controls is 548 - 140 - 44 = 364.
    presentOnStack();
    const double bar = navigation->navigationBar()->frame().height();
    EXPECT_EQ(bar, 44.0);
    // The view's height when it loaded (the application frame), less the controls, less the bar.
    EXPECT_EQ(player->controlsView()->frame().y(), 548 - 140 - bar);

    auto mixtape = fileMixtape(2);
    play(mixtape->tracks()[0]);
    const auto image = window->snapshotImage(2.0);
    ASSERT_TRUE(image);
    // The picture is written only if an output folder is given. The test itself requires just that
    // a snapshot can be made and compares no pixels.
    if (auto folder = testsupport::renderOutputFolder()) {
        image->writePNG(*folder / "player-on-stack.png");
    }
}

} // namespace

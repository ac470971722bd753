#pragma once

// The one player of the application, at once the playback engine and the "Now Playing" screen.
// It holds the current track and shows it in its views (loadTrackInDeck), plays a catalogue track
// through a stream player (media::AudioStreamer, a new one for every start) and a downloaded file
// through the local audio player, keeps its own play state with a one-second progress timer,
// reacts to the stream player's states, and posts ORVPlayerStartedPlayingTrackNotification at
// every start of a track. Every change of track is setTrack, loadTrackInDeck, then
// beginPlayingCurrentTrack.
//
// What plays next and before: in list mode (the default) the current track's mixtape in its
// order; in library shuffle mode every track of the offline library once, in random order, with a
// history to step back through. A repeat switch starts a track that ends by itself again. When a
// list runs out the player stops, clears its track, leaves its navigation stack and posts
// ORVPlayerFinishedPlayingAllTracksNotification. What plays is published to the now-playing
// information (rebuilt at every tick of the progress timer); the remote commands, route changes
// and interruptions of a downloaded file play, pause and change tracks.
//
// Threads: everything runs on the main thread except the stream player's state observer, which
// is called on the thread that changed the state (mostly the stream player's own). That observer
// only queues the change (the stream player, held weakly, with the state and stop reason it read)
// to the main thread; there the changes are taken in the order they were made, and a change of a
// stream player that is no longer the current one is dropped. Stopping a stream player blocks the
// main thread until it is idle. The player takes no locks.
//
// The shared player (sharedPlayer) lives until the process ends; players made with create() (in
// tests) drop their registrations and players when they go. A message to a player or view that
// does not exist (no track, a file that could not be opened, views not loaded) does nothing.

#include "library/ORVMixtapeTrackDownloadViewController.h"
#include "media/AudioPlayer.h"
#include "media/AudioStreamer.h"
#include "ui/ActionSheet.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace core {
class Timer;
struct Notification;
} // namespace core
namespace services {
class ComposeViewController;
}
namespace ui {
class BarButtonItem;
class Control;
} // namespace ui

class ORVPlayerAlbumArtView;
class ORVTrackDownloadController;
class ORVPlayerControlsView;
class ORVPlayerProgressView;
class ORVArtist;
class ORVTrack;

// Posted on the default center, object nil, no user info, on the main thread: at every start of
// a track (a repeat included), after the previous players have been torn down and before the new
// one is made; and at the end of a list, once the track is cleared and the player has left the
// screen.
inline constexpr std::string_view ORVPlayerStartedPlayingTrackNotification =
    "ORVPlayerStartedPlayingTrackNotification";
inline constexpr std::string_view ORVPlayerFinishedPlayingAllTracksNotification =
    "ORVPlayerFinishedPlayingAllTracksNotification";

class ORVPlayerViewController : public ui::ViewController,
                                public media::AudioPlayerDelegate,
                                public ui::ActionSheetDelegate,
                                public ORVMixtapeTrackDownloadViewControllerDelegate {
  public:
    // The interval of the progress timer, in seconds.
    static constexpr double kProgressInterval = 1.0;
    // A stream that ends having played no more than this many seconds does not move on.
    static constexpr double kShortestNaturalEnd = 0.5;
    static constexpr double kProgressStripHeight = 30;

    // The one player, made on first use (safe against concurrent first calls) and never freed.
    static const std::shared_ptr<ORVPlayerViewController>& sharedPlayer();
    // A player of its own (of the given subclass): registered for the remote-control and
    // stream-status notifications and receiving remote-control events, like the shared one.
    template <class Player = ORVPlayerViewController> static std::shared_ptr<Player> create() {
        auto player = std::make_shared<Player>();
        player->initWithNibName();
        return player;
    }

    ORVPlayerViewController();
    ~ORVPlayerViewController() override;

    // ---- The screen's life cycle
    // Builds the album art, the controls panel and the progress strip, and wires play and pause.
    void viewDidLoad() override;
    // Shows the current track, with the position of the player that is current now.
    void viewWillAppear(bool animated) override;
    // Starts the current track when the presenter asked for it (shouldPlayOnAppear).
    void viewDidAppear(bool animated) override;

    // ---- The engine
    // Shows a track in the views; starts, stops and changes no playback.
    void loadTrackInDeck(const std::shared_ptr<ORVTrack>& track);
    // Publishes the track to the now-playing information, rebuilt in full: title, duration, music,
    // the elapsed time of the current player (0 without one), and for a mixtape's track its album,
    // artist and the cover cached under "mixtape-<identifier>" when there is one. No track clears
    // the information.
    virtual void updateNowPlayingInfoWithTrack(const std::shared_ptr<ORVTrack>& track);
    // Plays the current track from its beginning, replacing whatever played before. Without a
    // current track it only tears the players down and turns the play state off.
    void beginPlayingCurrentTrack();
    // The stream player's state observer, on the thread that changed the state: queues the state
    // and stop reason it reads, with the stream player, to the player on the main thread.
    static void observeValueForKeyPath(const std::weak_ptr<ORVPlayerViewController>& observer,
                                       std::string_view keyPath, media::AudioStreamer& object);
    // The progress timer's action: the position of the playing player into the slider and label.
    void progressTimerDidFire(core::Timer& timer);
    // Sets the play state, starting (and firing once at once) or stopping the progress timer.
    void setIsPlaying(bool playing);
    // Flips between playing and paused; nothing without a current track.
    void togglePlayPause();
    // The next track: a random unplayed library track while shuffling, else the next track of the
    // mixtape; the end of the list when there is none. Nothing without a current track.
    virtual void playNextTrack();
    // The previous track: a step back in the shuffle's history (the first one starts again), else
    // the track before in the mixtape (none before the first). Nothing without a current track.
    virtual void playPreviousTrack();
    // Switches the mode: on, a new shuffle of every library track, in library order, with an empty
    // history; off, no history (the buffer and pointer are left as they are).
    virtual void setShufflingLibrary(bool shuffling);
    // The repeat button's action: flips isRepeating.
    void repeatButtonTapped(ui::Control& sender);
    // A change of the audio route, whatever its reason: pauses while playing.
    void audioRouteChangedNotification(const core::Notification& notification);
    // The remote-control commands, as the application delegate posts them.
    void receivedRemotePreviousNotification(const core::Notification& notification);
    void receivedRemotePlayPauseNotification(const core::Notification& notification);
    void receivedRemoteNextNotification(const core::Notification& notification);
    // The stream player's status-change notification: the play and pause buttons of a stream.
    void playbackStateDidChangeNotification(const core::Notification& notification);
    // The seek slider's actions.
    void seekSliderTouchUpInside(ui::Control& slider);
    void seekSliderValueChanged(ui::Control& slider);
    void seekSliderTouchDown(ui::Control& slider);
    void seekSliderTouchUp(ui::Control& slider);
    // The local audio player's end of the file, whatever the flag.
    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;
    // An interruption of a downloaded file toggles at its beginning, and at its end only when the
    // system asks to resume (options exactly AVAudioSessionInterruptionOptionShouldResume).
    void audioPlayerBeginInterruption(media::AudioPlayer& player) override;
    void audioPlayerEndInterruption(media::AudioPlayer& player, unsigned options) override;

    // A uniform pick in [0, upperBound) without modulo bias; 0 when upperBound is 0.
    std::uint32_t arc4random_uniform(std::uint32_t upperBound);
    void seedRandomForTesting(std::uint64_t seed) { random_.seed(seed); }

    // ---- Sharing and downloading the current mixtape
    // The bar's action button: a sheet offering "Share on Twitter" (when sharing works) and
    // "Download Mixtape" (for a stream of a mixtape that has tracks), or, when neither is on
    // offer, the alert that asks for a Twitter account. Nothing without a current track.
    void actionButtonTapped(ui::BarButtonItem& sender);
    // The sheet's answer: acts on the button the sheet was built with at that index.
    void clickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    // The share sheet for Twitter with the current track's text and attachment, presented.
    void shareOnTwitter();
    // What a tweet about the track says, and what an artist is called in it: the Twitter handle
    // when it has one, else the name.
    static std::string shareTextForTrack(const ORVTrack& track);
    static std::string handleOrNameOfArtist(const ORVArtist* artist);
    // The track picker for the current track's mixtape, in a plain navigation controller,
    // presented.
    void downloadMixtape();
    // The picker's answer: dismisses it, tells the user the mixtape is downloading, writes the
    // picked mixtape's cover thumbnail and queues the tracks in the list's order. The current
    // track plays on.
    void didSelectTracks(ORVMixtapeTrackDownloadViewController& picker, const ORVTrackList& tracks) override;

    // ---- Properties
    const std::shared_ptr<ORVTrack>& track() const { return track_; }
    void setTrack(std::shared_ptr<ORVTrack> track) { track_ = std::move(track); }
    bool shouldPlayOnAppear() const { return shouldPlayOnAppear_; }
    void setShouldPlayOnAppear(bool play) { shouldPlayOnAppear_ = play; }
    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<media::AudioStreamer>& audioStreamer() const { return audioStreamer_; }
    const std::shared_ptr<media::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    const std::shared_ptr<ORVPlayerAlbumArtView>& albumArtView() const { return albumArtView_; }
    const std::shared_ptr<ORVPlayerControlsView>& controlsView() const { return controlsView_; }
    const std::shared_ptr<ORVPlayerProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<core::Timer>& trackPositionTimer() const { return trackPositionTimer_; }
    bool isTrackLoading() const { return isTrackLoading_; }
    bool isDraggingSeekSlider() const { return isDraggingSeekSlider_; }
    bool shufflingLibrary() const { return shufflingLibrary_; }
    // The tracks played in this shuffle, in the order played; none outside shuffle mode.
    const std::optional<std::vector<std::shared_ptr<ORVTrack>>>& shuffleHistory() const {
        return shuffleHistory_;
    }
    // The library tracks not played yet in this shuffle, in library order.
    const std::vector<std::shared_ptr<ORVTrack>>& shuffleBuffer() const { return shuffleBuffer_; }
    int shufflePointerOffset() const { return shufflePointerOffset_; }
    void setShufflePointerOffset(int offset) { shufflePointerOffset_ = offset; }
    bool isRepeating() const { return isRepeating_; }
    void setIsRepeating(bool repeating) { isRepeating_ = repeating; }

  protected:
    // The registrations of a new player: remote-control events and the four notifications.
    void initWithNibName();
    // The height of the navigation bar of the stack that shows the player: 0 while it is on none.
    virtual double navigationBarHeight() const;
    // The queue that takes the picked tracks: the shared one.
    virtual ORVTrackDownloadController& trackDownloader();

  private:
    // One state change of a stream player, as its observer read it.
    struct StreamStateChange {
        std::weak_ptr<media::AudioStreamer> streamer;
        media::AudioStreamerState state;
        media::AudioStreamerStopReason stopReason;
    };

    std::shared_ptr<ORVPlayerViewController> self();
    // Previous, next and repeat to their actions.
    void wirePlayOrderButtons();
    // The reactions to a stream player's change, on the main thread, in the order of the changes.
    void streamStateDidChange(const StreamStateChange& change);
    void showLoadedState();
    void loadedReaction();
    void naturalEndReaction();
    void errorReaction();
    void networkLossReaction();
    void bufferingReaction();
    // The same track again, from its beginning.
    void restartCurrentTrack();
    // setTrack, loadTrackInDeck and beginPlayingCurrentTrack with the track.
    void playTrack(const std::shared_ptr<ORVTrack>& track);
    // Once the screen has appeared: a shuffle not yet begun moves the current track from the
    // buffer to the history.
    void beginShuffleIfNeeded();
    void playNextShuffledTrack();
    void playNextListedTrack();
    // The list has run out: the current track stays loaded with a fresh player that is not
    // started (local for a file track, a stream player otherwise); then the track is cleared,
    // the player leaves its navigation stack and the finished notification goes out.
    enum class ListEnd { local, stream };
    void endList(ListEnd form);
    // The current track's position in its mixtape's list (by identity), or none.
    std::optional<std::size_t> positionInMixtape() const;
    void tearDownPlayers();
    // A new stream player for the current track, observed, and not started.
    void makeStreamPlayer();
    void setPlayAndPauseEnabled(bool enabled);
    void showPosition(double seconds);
    // Whether the stream player plays for the engine: playing, or playing out the end.
    bool isStreamPlaying() const;
    bool isCatalogueHostReachable() const;
    bool isFileTrack() const;

    std::shared_ptr<ORVTrack> track_;
    bool shouldPlayOnAppear_ = false;
    bool isPlaying_ = false;
    std::shared_ptr<media::AudioStreamer> audioStreamer_;
    media::AudioStreamer::ObserverToken audioStreamerObservation_ = 0;
    std::shared_ptr<media::AudioPlayer> audioPlayer_;
    std::shared_ptr<ORVPlayerAlbumArtView> albumArtView_;
    std::shared_ptr<ORVPlayerControlsView> controlsView_;
    std::shared_ptr<ORVPlayerProgressView> progressView_;
    std::shared_ptr<core::Timer> trackPositionTimer_;
    bool isTrackLoading_ = false;
    bool isDraggingSeekSlider_ = false;
    bool shufflingLibrary_ = false;
    std::optional<std::vector<std::shared_ptr<ORVTrack>>> shuffleHistory_;
    std::vector<std::shared_ptr<ORVTrack>> shuffleBuffer_;
    int shufflePointerOffset_ = 0;
    bool isRepeating_ = false;
    std::mt19937_64 random_;
};

/*
 * Plays one track at a time, through a file player when its URL is a file URL and a stream player
 * otherwise, and keeps the screen and the system's now-playing info in step. A track goes through
 * setTrack, loadTrackInDeck and beginPlayingCurrentTrack in that order; a track set by a presenter
 * starts in viewDidAppear. Stream states hop to the main run loop before they reach the reaction
 * methods, while a file's end arrives as a delegate call. The progress timer runs while isPlaying_
 * is true, and a null track_ means there is nothing to play.
 */
#include "playback/ORVPlayerViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVStringAdditions.h"
#include "catalog/ORVTrack.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "library/ORVLibraryController.h"
#include "media/AudioSession.h"
#include "media/NowPlayingInfoCenter.h"
#include "net/ReachabilityMonitor.h"
#include "playback/ORVPlayerAlbumArtView.h"
#include "playback/ORVPlayerControlsView.h"
#include "playback/ORVPlayerProgressView.h"
#include "playback/ORVReachabilityProviding.h"
#include "playback/ORVRemoteControlNotifications.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ApplicationDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

using State = media::AudioStreamerState;
using Reason = media::AudioStreamerStopReason;

constexpr std::string_view kNetworkLossTitle = "Error";
constexpr std::string_view kNetworkLossMessage =
    "An error has occurred. This is most likely from a loss of network connection. Ensure you're "
    "connected to the internet.";
constexpr std::string_view kNetworkLossButton = "Ok";

// The stream player's own alert goes to the screen as an alert view.
void presentStreamAlert(const media::AudioStreamerAlert& alert) {
    ui::AlertView::create(alert.title, alert.message, {}, alert.button)->show();
}

// Seconds as the player's time texts: whole seconds, "0:00" below 0 or for no number.
std::string positionText(double seconds) {
    // The comparison is negated so that NaN ends up here too: NaN compares false with everything,
    // and a plain test for below 0 would let it through.
    if (!(seconds >= 0)) {
        return ORV_timeFormatted(0);
    }
    // Cuts the fraction off, so 75.9 becomes 75, and caps the result at 2147483647. Converting a
    // larger double, or infinity, to a 32-bit integer is undefined behaviour.
    const double whole =
        std::min(std::trunc(seconds), static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return ORV_timeFormatted(static_cast<std::int32_t>(whole));
}

// A single carries its own artist name; other tracks take theirs from the mixtape, as "A & B" when
// there is a coartist. A missing track, mixtape or name gives empty text in its place.
std::string artistText(const std::shared_ptr<ORVTrack>& track) {
    if (auto single = std::dynamic_pointer_cast<ORVSingle>(track)) {
        return single->artistName().value_or("");
    }
    const auto mixtape = track ? track->mixtape() : nullptr;
    if (!mixtape) {
        return "";
    }
    const auto name = [](const std::shared_ptr<ORVArtist>& artist) {
        return artist ? artist->name().value_or("") : std::string();
    };
    std::string text = name(mixtape->artist());
    if (mixtape->coartist()) {
        text += " & " + name(mixtape->coartist());
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making the player.

const std::shared_ptr<ORVPlayerViewController>& ORVPlayerViewController::sharedPlayer() {
    // Made once under the language's guard for function statics, and never freed.
    static const auto* const player = new std::shared_ptr<ORVPlayerViewController>(create());
    return *player;
}

// Seeds the shuffle generator from the system's random device, so that the order does not repeat
// from one player to the next.
ORVPlayerViewController::ORVPlayerViewController() : random_(std::random_device{}()) {}

// Kept apart from the constructor because self() relies on shared_from_this, which works only once
// a shared_ptr owns the object.
void ORVPlayerViewController::initWithNibName() {
    ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
    media::AudioStreamer::setAlertPresenter(&presentStreamAlert);

    std::weak_ptr<ORVPlayerViewController> weak = self();
    auto& center = core::NotificationCenter::defaultCenter();
    const auto observe = [&](std::string_view name,
                             void (ORVPlayerViewController::*handler)(const core::Notification&)) {
        // The observers hold the player weakly and lock it for the length of the call. A
        // notification that comes after the player has gone does nothing, and the notification
        // center does not keep the player alive.
        center.addObserver(this, name, nullptr, [weak, handler](const core::Notification& notification) {
            if (auto player = weak.lock()) {
                ((*player).*handler)(notification);
            }
        });
    };
    observe(ORVApplicationDidReceiveNextTrackNotification,
            &ORVPlayerViewController::receivedRemoteNextNotification);
    observe(ORVApplicationDidReceivePlayPauseTrackNotification,
            &ORVPlayerViewController::receivedRemotePlayPauseNotification);
    observe(ORVApplicationDidReceivePreviousTrackNotification,
            &ORVPlayerViewController::receivedRemotePreviousNotification);
    observe(media::AudioStreamerStatusChangedNotification,
            &ORVPlayerViewController::playbackStateDidChangeNotification);
}

ORVPlayerViewController::~ORVPlayerViewController() {
    // Drops the registrations made under this pointer in initWithNibName and in viewDidLoad.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    if (trackPositionTimer_) {
        // A repeating timer would otherwise stay scheduled without a player to serve.
        trackPositionTimer_->invalidate();
    }
    if (audioStreamer_) {
        // The observer goes first, so the stop that follows reports no state changes for a player
        // that is being destroyed.
        audioStreamer_->removeStateObserver(audioStreamerObservation_);
        audioStreamer_.reset(); // stops it and joins its threads
    }
    if (audioPlayer_) {
        audioPlayer_->stop();
    }
}

std::shared_ptr<ORVPlayerViewController> ORVPlayerViewController::self() {
    return std::static_pointer_cast<ORVPlayerViewController>(shared_from_this());
}

// The bar's height is 0 while the player is on no navigation stack, so viewDidLoad then leaves no
// room for it.
double ORVPlayerViewController::navigationBarHeight() const {
    const auto* stack = navigationController();
    return stack ? stack->navigationBar()->frame().height() : 0;
}

// ---------------------------------------------------------------------------------------------
// The screen.

void ORVPlayerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Now Playing");
    // Before anything plays; a refusal changes nothing here.
    media::AudioSession::sharedInstance().setCategory(media::AVAudioSessionCategoryPlayback);
    const auto& root = view();
    const ui::Rect bounds = root->bounds();

    albumArtView_ = ORVPlayerAlbumArtView::create(bounds);
    root->addSubview(albumArtView_);

    // Starts with height 0 because the panel's own height is known only after sizeToFit; the frame
    // is then set again from that height.
    controlsView_ = ORVPlayerControlsView::create({bounds.x(), bounds.height(), bounds.width(), 0});
    controlsView_->sizeToFit();
    const double controlsHeight = controlsView_->frame().height();
    // The panel ends one navigation bar height above the bottom of the bounds. With bounds 480
    // high, a panel of 96 and a bar of 44, its top is at 480 - 96 - 44 = 340, and the progress
    // strip sits directly above that.
    controlsView_->setFrame({controlsView_->frame().x(),
                             bounds.height() - controlsHeight - navigationBarHeight(), bounds.width(),
                             controlsHeight});
    root->addSubview(controlsView_);

    progressView_ =
        ORVPlayerProgressView::create({bounds.x(), controlsView_->frame().y() - kProgressStripHeight,
                                       bounds.width(), kProgressStripHeight});
    progressView_->setBackgroundColor(ui::Color::redColor());
    // Two weak handles to the same player: target names the owner of the action for the control,
    // and weak is what the handlers lock. A strong capture would form a cycle, since the player
    // owns the views and the views own their actions.
    std::weak_ptr<const void> target = std::weak_ptr<ORVPlayerViewController>(self());
    std::weak_ptr<ORVPlayerViewController> weak = self();
    // Turns a member function into a control action that does nothing once the player has gone.
    const auto action = [weak](void (ORVPlayerViewController::*handler)(ui::Control&)) {
        return [weak, handler](ui::Control& sender) {
            if (auto player = weak.lock()) {
                ((*player).*handler)(sender);
            }
        };
    };
    const auto& slider = progressView_->progressSlider();
    slider->addTarget(target, action(&ORVPlayerViewController::seekSliderTouchDown),
                      ui::ControlEvents::touchDown);
    slider->addTarget(target, action(&ORVPlayerViewController::seekSliderValueChanged),
                      ui::ControlEvents::valueChanged);
    slider->addTarget(target, action(&ORVPlayerViewController::seekSliderTouchUpInside),
                      ui::ControlEvents::touchUpInside);
    // A touch that ends outside the slider or is cancelled ends the drag without seeking; only a
    // release inside seeks.
    slider->addTarget(target, action(&ORVPlayerViewController::seekSliderTouchUp),
                      ui::ControlEvents::touchUpOutside | ui::ControlEvents::touchCancel);
    root->addSubview(progressView_);

    const ui::Rect art = albumArtView_->frame();
    // Shortens the artwork by the heights of the panel and the strip, which is why it was created
    // at full size and is resized only now that both are known.
    albumArtView_->setFrame(
        {art.x(), art.y(), art.width(), art.height() - controlsHeight - progressView_->frame().height()});
    // The strip has to stay visible and touchable wherever the artwork's frame reaches under it.
    root->bringSubviewToFront(progressView_.get());

    // Play and pause share one action, because togglePlayPause works out the direction from
    // isPlaying_ and not from the button that was tapped.
    const auto toggle = [weak](ui::Control&) {
        if (auto player = weak.lock()) {
            player->togglePlayPause();
        }
    };
    controlsView_->pauseButton()->addTarget(target, toggle, ui::ControlEvents::touchUpInside);
    controlsView_->playButton()->addTarget(target, toggle, ui::ControlEvents::touchUpInside);

    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::action, target, [weak](ui::BarButtonItem& sender) {
            if (auto player = weak.lock()) {
                player->actionButtonTapped(sender);
            }
        }));

    wirePlayOrderButtons();
    core::NotificationCenter::defaultCenter().addObserver(this, media::AVAudioSessionRouteChangeNotification,
                                                          nullptr, [weak](const core::Notification& n) {
                                                              if (auto player = weak.lock()) {
                                                                  player->audioRouteChangedNotification(n);
                                                              }
                                                          });
}

// Uses controlsView_ without a null check, so it must be called after viewDidLoad has created the
// panel.
void ORVPlayerViewController::wirePlayOrderButtons() {
    std::weak_ptr<ORVPlayerViewController> weak = self();
    std::weak_ptr<const void> target = weak;
    const auto call = [weak](void (ORVPlayerViewController::*step)()) {
        return [weak, step](ui::Control&) {
            if (auto player = weak.lock()) {
                ((*player).*step)();
            }
        };
    };
    controlsView_->previousButton()->addTarget(target, call(&ORVPlayerViewController::playPreviousTrack),
                                               ui::ControlEvents::touchUpInside);
    controlsView_->nextButton()->addTarget(target, call(&ORVPlayerViewController::playNextTrack),
                                           ui::ControlEvents::touchUpInside);
    controlsView_->repeatButton()->addTarget(
        target,
        [weak](ui::Control& sender) {
            if (auto player = weak.lock()) {
                player->repeatButtonTapped(sender);
            }
        },
        ui::ControlEvents::touchUpInside);
}

void ORVPlayerViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Resets the position texts and the slider to 0, so the real position has to be written after
    // this call.
    loadTrackInDeck(track_);
    // The player that is current now; after a presenter set a new track it is still the previous
    // track's, and the first tick of the new one puts the right values in.
    double position = 0;
    if (isFileTrack()) {
        position = audioPlayer_ ? audioPlayer_->currentTime() : 0;
    } else {
        position = audioStreamer_ ? audioStreamer_->progress() : 0;
    }
    if (progressView_) {
        progressView_->progressSlider()->setValue(position);
        progressView_->positionLabel()->setText(positionText(position));
    }
}

void ORVPlayerViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (shouldPlayOnAppear_) {
        // Cleared before playing starts, so that coming back to the screen later does not start
        // the track again.
        shouldPlayOnAppear_ = false;
        beginPlayingCurrentTrack();
    }
    // Runs on every appearance, but acts only while the shuffle history is still empty.
    beginShuffleIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Showing a track.

void ORVPlayerViewController::loadTrackInDeck(const std::shared_ptr<ORVTrack>& track) {
    // The view members are null until the view has loaded; the deck can be filled before that, and
    // viewWillAppear fills it again. A null track shows empty texts and a duration of 0.
    if (progressView_) {
        progressView_->positionLabel()->setText(ORV_timeFormatted(0));
        progressView_->progressSlider()->setValue(0);
        progressView_->durationLabel()->setText(ORV_timeFormatted(track ? track->duration() : 0));
    }
    if (controlsView_) {
        controlsView_->titleLabel()->setText(track ? track->title().value_or("") : "");
        controlsView_->artistLabel()->setText(artistText(track));
    }
    if (albumArtView_) {
        albumArtView_->setTrack(track);
    }
    updateNowPlayingInfoWithTrack(track);
    if (controlsView_) {
        const bool isSingle = std::dynamic_pointer_cast<ORVSingle>(track) != nullptr;
        // A single has no neighbours to step to, so both buttons are switched off for it and on
        // again for the next track that is not one.
        controlsView_->previousButton()->setEnabled(!isSingle);
        controlsView_->nextButton()->setEnabled(!isSingle);
    }
}

void ORVPlayerViewController::updateNowPlayingInfoWithTrack(const std::shared_ptr<ORVTrack>& track) {
    auto& center = media::NowPlayingInfoCenter::defaultCenter();
    if (!track) {
        // Clearing the info removes the last track from the system's display once nothing is
        // loaded.
        center.setNowPlayingInfo(std::nullopt);
        return;
    }
    media::NowPlayingInfo info;
    if (const auto mixtape = track->mixtape()) {
        if (const auto title = mixtape->title()) {
            info.emplace(media::MPMediaItemPropertyAlbumTitle, *title);
        }
        if (const auto artist = mixtape->artist(); artist && artist->name()) {
            info.emplace(media::MPMediaItemPropertyArtist, *artist->name());
        }
        // The store reads the file's bytes and checks them; the pixels are never decoded here.
        const auto cover = ORVCachedImageController::cachedImageWithIdentifier(
            "mixtape-" + std::to_string(mixtape->identifier()));
        if (cover && cover->PNGData()) {
            const ui::Size size = cover->size();
            info.emplace(media::MPMediaItemPropertyArtwork,
                         media::MediaItemArtwork(cover->PNGData(), size.width, size.height));
        }
    }
    // Missing values are left out of the info instead of being sent as empty texts.
    if (const auto title = track->title()) {
        info.emplace(media::MPMediaItemPropertyTitle, *title);
    }
    info.emplace(media::MPMediaItemPropertyPlaybackDuration, static_cast<std::int64_t>(track->duration()));
    info.emplace(media::MPMediaItemPropertyMediaType, media::MPMediaTypeMusic);
    double elapsed = 0;
    // The elapsed time comes from the player chosen by track_, not by the parameter, so callers
    // set track_ before they pass a track here.
    if (isFileTrack()) {
        elapsed = audioPlayer_ ? audioPlayer_->currentTime() : 0;
    } else {
        elapsed = audioStreamer_ ? audioStreamer_->progress() : 0;
    }
    info.emplace(media::MPNowPlayingInfoPropertyElapsedPlaybackTime, elapsed);
    center.setNowPlayingInfo(std::move(info));
}

// ---------------------------------------------------------------------------------------------
// Starting the current track.

void ORVPlayerViewController::beginPlayingCurrentTrack() {
    // Without a track both players are torn down and the progress timer stops; no notification is
    // posted.
    if (!track_) {
        tearDownPlayers();
        setIsPlaying(false);
        return;
    }
    if (albumArtView_) {
        albumArtView_->setIsLoading(true);
    }
    // Play and pause stay disabled until showLoadedState, so a tap cannot toggle a track that is
    // still loading.
    setPlayAndPauseEnabled(false);
    // The old player is silenced before the new one exists, so two tracks never sound together.
    tearDownPlayers();

    auto& center = core::NotificationCenter::defaultCenter();
    if (isFileTrack()) {
        center.post(ORVPlayerStartedPlayingTrackNotification);
        // The URL can be dereferenced without a check because isFileTrack has just confirmed that
        // it exists.
        audioPlayer_ = media::AudioPlayer::create(track_->playURL()->absoluteString());
        if (audioPlayer_) {
            audioPlayer_->setDelegate(std::weak_ptr<media::AudioPlayerDelegate>(self()));
            audioPlayer_->play();
        }
        // A file needs no loading phase, so the screen goes straight to its loaded state, even
        // when no player could be made from the file.
        showLoadedState();
        // Going through togglePlayPause starts the timer and switches the buttons. When one track
        // follows another isPlaying_ is already true, and toggling would pause the new track.
        if (!isPlaying_) {
            togglePlayPause();
        }
        return;
    }
    center.post(ORVPlayerStartedPlayingTrackNotification);
    makeStreamPlayer();
    // Tells streamStateDidChange that the next playing state finishes a load and has to run
    // loadedReaction.
    isTrackLoading_ = true;
    audioStreamer_->start();
}

// Leaves both players null. State changes reported during the blocking stop may already be queued
// for the main run loop; streamStateDidChange drops them because their stream player is no longer
// audioStreamer_.
void ORVPlayerViewController::tearDownPlayers() {
    if (audioStreamer_) {
        audioStreamer_->stop(); // blocks until it is idle
        audioStreamer_->removeStateObserver(audioStreamerObservation_);
        audioStreamer_.reset();
    }
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
}

// Creates the stream player and its observer but does not start it; beginPlayingCurrentTrack
// starts it at once, while networkLossReaction leaves it idle until the next play. The previous
// observation must be removed first, because its token is overwritten here.
void ORVPlayerViewController::makeStreamPlayer() {
    const std::optional<net::URL> url = track_ ? track_->playURL() : std::nullopt;
    audioStreamer_ = media::AudioStreamer::create(url ? url->absoluteString() : std::string());
    std::weak_ptr<ORVPlayerViewController> weak = self();
    audioStreamerObservation_ = audioStreamer_->addStateObserver(
        [weak](media::AudioStreamer& streamer) { observeValueForKeyPath(weak, "state", streamer); });
}

void ORVPlayerViewController::showLoadedState() {
    if (albumArtView_) {
        albumArtView_->setIsLoading(false);
    }
    setPlayAndPauseEnabled(true);
    isTrackLoading_ = false;
    if (progressView_) {
        // The slider counts in seconds, so its maximum is the duration: 240 for a track of four
        // minutes. It has to be set before the first tick writes a position.
        progressView_->progressSlider()->setMaximumValue(track_ ? track_->duration() : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The stream player's states.

void ORVPlayerViewController::observeValueForKeyPath(const std::weak_ptr<ORVPlayerViewController>& observer,
                                                     std::string_view keyPath, media::AudioStreamer& object) {
    // The state and stop reason are copied at the moment of the change, since both may have moved
    // on by the time the main run loop handles it. The stream player is held weakly, so a queued
    // change does not keep a replaced one alive.
    if (keyPath != "state") {
        return;
    }
    // Only reads the stream player here: the player's flags and players belong to the main thread.
    StreamStateChange change{object.weak_from_this(), object.state(), object.stopReason()};
    core::RunLoop::main().post([observer, change = std::move(change)] {
        if (auto player = observer.lock()) {
            player->streamStateDidChange(change);
        }
    });
}

void ORVPlayerViewController::streamStateDidChange(const StreamStateChange& change) {
    // This strong pointer also keeps the stream player alive until the reaction returns, even when
    // networkLossReaction lets go of it.
    const auto streamer = change.streamer.lock();
    if (!streamer || streamer != audioStreamer_) {
        return; // a change of a stream player that has been replaced
    }
    // Checked apart from the chain below, and only while loading, so resuming after a pause does
    // not run the load reaction again.
    if (isTrackLoading_ && (change.state == State::playing || change.state == State::initialized)) {
        loadedReaction();
    }
    if (change.state == State::stopped && change.stopReason == Reason::endOfFile) {
        naturalEndReaction();
    } else if (change.state == State::stopped && change.stopReason == Reason::error) {
        errorReaction();
    } else if (change.state == State::stopping && change.stopReason == Reason::none &&
               !isCatalogueHostReachable()) {
        // A stream that is stopping without a stated reason counts as a network loss only when the
        // catalogue host cannot be reached; otherwise the change is ignored.
        networkLossReaction();
    } else if (change.state == State::buffering) {
        bufferingReaction();
    }
}

void ORVPlayerViewController::loadedReaction() {
    showLoadedState();
    if (controlsView_) {
        controlsView_->playButton()->setHidden(true);
        controlsView_->pauseButton()->setHidden(false);
    }
    // Comes last because it fires the timer at once, and that first tick needs the slider's
    // maximum from showLoadedState.
    setIsPlaying(true);
}

void ORVPlayerViewController::naturalEndReaction() {
    // An end that arrives while the player is not playing must not start another track.
    if (!isPlaying_) {
        return;
    }
    // Repeat wins over the play order. Without it, the next track starts only if the stream got
    // past kShortestNaturalEnd, so a stream that ends almost immediately does not skip through the
    // list.
    if (isRepeating_) {
        restartCurrentTrack();
    } else if (audioStreamer_ && audioStreamer_->progress() > kShortestNaturalEnd) {
        playNextTrack();
    }
}

void ORVPlayerViewController::errorReaction() { setIsPlaying(!isPlaying_); }

void ORVPlayerViewController::networkLossReaction() {
    // The track stays loaded and paused with a fresh stream player that starts on the next play.
    setIsPlaying(false);
    // Not null here: streamStateDidChange has just matched audioStreamer_ with the live stream
    // player that reported the change.
    audioStreamer_->removeStateObserver(audioStreamerObservation_);
    audioStreamer_.reset();
    makeStreamPlayer();
    if (albumArtView_) {
        albumArtView_->setIsLoading(false);
    }
    setPlayAndPauseEnabled(true);
    isTrackLoading_ = false;
    // The new stream player begins at 0, so the old position must not stay on the screen.
    if (progressView_) {
        progressView_->positionLabel()->setText(ORV_timeFormatted(0));
        progressView_->progressSlider()->setValue(0);
    }
    ui::AlertView::create(std::string(kNetworkLossTitle), std::string(kNetworkLossMessage), {},
                          std::string(kNetworkLossButton))
        ->show();
}

void ORVPlayerViewController::bufferingReaction() {
    std::fprintf(stderr, "OMG BUFFERING!\n");
    if (albumArtView_) {
        albumArtView_->setIsLoading(true);
    }
    // Marks the track as loading again, so the next playing state runs loadedReaction, which hides
    // the loading display, enables the buttons and restarts the timer stopped below.
    isTrackLoading_ = true;
    setPlayAndPauseEnabled(false);
    setIsPlaying(false);
}

void ORVPlayerViewController::restartCurrentTrack() {
    // The local copy keeps the track alive and unchanged while setTrack replaces the member.
    auto track = track_;
    setTrack(track);
    loadTrackInDeck(track);
    beginPlayingCurrentTrack();
}

void ORVPlayerViewController::playbackStateDidChangeNotification(const core::Notification& /*notification*/) {
    // Only streams take their buttons from here; for a file togglePlayPause sets them itself.
    if (isFileTrack() || !controlsView_) {
        return;
    }
    // Asks the current stream player instead of the notification's sender, because the observer is
    // registered for status changes from any sender.
    const bool playing = isStreamPlaying();
    controlsView_->pauseButton()->setHidden(!playing);
    controlsView_->playButton()->setHidden(playing);
}

// ---------------------------------------------------------------------------------------------
// The play state and the progress timer.

void ORVPlayerViewController::setIsPlaying(bool playing) {
    isPlaying_ = playing;
    // The old timer goes in both directions, so calling this twice with true still leaves a single
    // timer running.
    if (trackPositionTimer_) {
        trackPositionTimer_->invalidate();
        trackPositionTimer_.reset();
    }
    if (!playing) {
        return;
    }
    std::weak_ptr<ORVPlayerViewController> weak = self();
    trackPositionTimer_ = core::Timer::scheduledTimer(core::Duration(kProgressInterval),
                                                      core::Repeats::repeating, [weak](core::Timer& timer) {
                                                          if (auto player = weak.lock()) {
                                                              player->progressTimerDidFire(timer);
                                                          }
                                                      });
    // Fires once right away, so the position and the now-playing info are right without waiting
    // for the first interval.
    trackPositionTimer_->fire();
}

void ORVPlayerViewController::progressTimerDidFire(core::Timer& /*timer*/) {
    std::optional<double> position;
    // With neither player sounding there is no position, and the slider and label keep their last
    // values; the now-playing info is still refreshed.
    if (audioStreamer_ && isStreamPlaying()) {
        position = audioStreamer_->progress();
    } else if (audioPlayer_ && audioPlayer_->isPlaying()) {
        position = audioPlayer_->currentTime();
    }
    if (position) {
        showPosition(*position);
    }
    updateNowPlayingInfoWithTrack(track_);
}

void ORVPlayerViewController::showPosition(double seconds) {
    if (!progressView_) {
        return;
    }
    // During a drag the slider belongs to the finger, and a tick must not pull it back.
    if (!isDraggingSeekSlider_) {
        progressView_->progressSlider()->setValue(seconds);
    }
    progressView_->positionLabel()->setText(positionText(seconds));
}

void ORVPlayerViewController::togglePlayPause() {
    if (!track_) {
        return;
    }
    const bool was = isPlaying_;
    const bool now = !was;
    // Changes the flag and the timer before the player itself, for files and streams alike.
    setIsPlaying(now);
    if (isFileTrack()) {
        if (audioPlayer_) {
            if (now) {
                audioPlayer_->play();
            } else {
                audioPlayer_->pause();
            }
        }
        if (controlsView_) {
            // Exactly one button shows: when playback starts, now is true and hides play, while
            // was is false and reveals pause.
            controlsView_->playButton()->setHidden(now);
            controlsView_->pauseButton()->setHidden(was);
        }
        return;
    }
    if (audioStreamer_) {
        // An idle stream player (after an error or a network loss) plays the track from its
        // beginning; the buttons follow the status-change notification.
        if (now) {
            audioStreamer_->start();
        } else {
            audioStreamer_->pause();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Play order.

void ORVPlayerViewController::playTrack(const std::shared_ptr<ORVTrack>& track) {
    // Must come first, because beginPlayingCurrentTrack and isFileTrack work from track_ and not
    // from a parameter.
    setTrack(track);
    loadTrackInDeck(track);
    beginPlayingCurrentTrack();
}

// The history has three conditions: absent when shuffling is off, present but empty when shuffling
// is on and the first track is not yet recorded, and filled after that. Switching shuffling on
// again starts over with the whole library in the buffer.
void ORVPlayerViewController::setShufflingLibrary(bool shuffling) {
    shufflingLibrary_ = shuffling;
    shuffleHistory_.reset();
    if (!shuffling) {
        return;
    }
    shuffleBuffer_.clear();
    shuffleHistory_.emplace();
    shufflePointerOffset_ = 0;
    for (const auto& mixtape : ORVLibraryController::sharedLibraryController().mixtapes()) {
        for (const auto& track : mixtape->tracks()) {
            shuffleBuffer_.push_back(track);
        }
    }
}

// Records the track that opened the shuffle as entry 0 of the history, which matches the pointer
// offset of 0. A history with entries ends the method early, so later appearances change nothing.
void ORVPlayerViewController::beginShuffleIfNeeded() {
    if (!shufflingLibrary_ || !shuffleHistory_ || !shuffleHistory_->empty() || !track_) {
        return;
    }
    shuffleHistory_->push_back(track_);
    // The buffer holds the store's own records: the current track is found by its identifier.
    const auto same = std::find_if(shuffleBuffer_.begin(), shuffleBuffer_.end(), [&](const auto& track) {
        return track->identifier() == track_->identifier();
    });
    if (same != shuffleBuffer_.end()) {
        // Taken out of the buffer so the opening track is not drawn a second time. A track that is
        // not in the library has no entry to remove.
        shuffleBuffer_.erase(same);
    }
}

std::uint32_t ORVPlayerViewController::arc4random_uniform(std::uint32_t upperBound) {
    // Without this test, 0 - 1 would wrap round to 4294967295 and the draw would cover the whole
    // 32-bit range.
    if (upperBound == 0) {
        return 0;
    }
    // The distribution rejects out-of-range draws rather than reducing them, so there is no bias.
    return std::uniform_int_distribution<std::uint32_t>(0, upperBound - 1)(random_);
}

void ORVPlayerViewController::playNextTrack() {
    if (!track_) {
        return; // nothing plays: before the first track, or after a list has ended
    }
    if (shufflingLibrary_) {
        playNextShuffledTrack();
    } else {
        playNextListedTrack();
    }
}

void ORVPlayerViewController::playNextShuffledTrack() {
    const auto count = static_cast<std::uint32_t>(shuffleBuffer_.size());
    const std::uint32_t i = arc4random_uniform(count);
    // True only for an empty buffer: the draw then returns 0, and 0 >= 0 ends the list. With 3
    // tracks left the draw is 0, 1 or 2 and passes.
    if (i >= count) {
        endList(ListEnd::local);
        return;
    }
    const auto next = shuffleBuffer_[i];
    if (!shuffleHistory_) {
        shuffleHistory_.emplace();
    }
    shuffleHistory_->push_back(next);
    // Points at the entry just added: a history of A and B grows to A, B, C and the offset becomes
    // 2. After stepping back, a next step also draws a new track and puts the offset at the end.
    shufflePointerOffset_ = static_cast<int>(shuffleHistory_->size()) - 1;
    playTrack(next);
    // Removes the drawn entry by index, which relies on playTrack leaving the buffer unchanged.
    // The track itself was copied to next beforehand.
    shuffleBuffer_.erase(shuffleBuffer_.begin() + i);
}

void ORVPlayerViewController::playNextListedTrack() {
    const auto position = positionInMixtape();
    if (position) {
        const auto tracks = track_->mixtape()->tracks();
        // In a mixtape of 12 tracks, position 10 leads to track 11, while position 11 fails
        // because 12 < 12 is false, and the list ends. A track without a position in a mixtape
        // ends the list as well.
        if (*position + 1 < tracks.size()) {
            playTrack(tracks[*position + 1]);
            return;
        }
    }
    endList(isFileTrack() ? ListEnd::local : ListEnd::stream);
}

void ORVPlayerViewController::playPreviousTrack() {
    if (!track_) {
        return;
    }
    if (shufflingLibrary_) {
        // The first shuffled track has nothing before it, so it starts again from its beginning.
        // In a mixtape the first track is left playing as it is.
        if (shufflePointerOffset_ == 0) {
            restartCurrentTrack();
            return;
        }
        const auto count = shuffleHistory_ ? static_cast<int>(shuffleHistory_->size()) : 0;
        if (shufflePointerOffset_ < 0 || shufflePointerOffset_ >= count) {
            return;
        }
        // Steps back without shortening the history: with A, B, C and an offset of 2, this plays B
        // and leaves the offset at 1.
        --shufflePointerOffset_;
        const auto previous = (*shuffleHistory_)[static_cast<std::size_t>(shufflePointerOffset_)];
        playTrack(previous);
        return;
    }
    const auto position = positionInMixtape();
    if (!position || *position == 0) {
        return;
    }
    playTrack(track_->mixtape()->tracks()[*position - 1]);
}

std::optional<std::size_t> ORVPlayerViewController::positionInMixtape() const {
    const auto mixtape = track_ ? track_->mixtape() : nullptr;
    if (!mixtape) {
        return std::nullopt;
    }
    const auto tracks = mixtape->tracks();
    // Compares pointers, not identifiers, so a position is found only if track_ is the very object
    // that the mixtape lists.
    const auto found = std::find(tracks.begin(), tracks.end(), track_);
    if (found == tracks.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - tracks.begin());
}

// Needs a track, which playNextTrack has checked before either play order gets here. Both forms
// stop playback, show the track at 0 and make a fresh player that is not started.
void ORVPlayerViewController::endList(ListEnd form) {
    if (form == ListEnd::local) {
        if (audioPlayer_) {
            audioPlayer_->stop();
        }
        // The timer stops before the deck is reset, so no tick can write an old position over the
        // zeros.
        setIsPlaying(false);
        loadTrackInDeck(track_);
        audioPlayer_.reset();
        audioPlayer_ =
            media::AudioPlayer::create(track_->playURL() ? track_->playURL()->absoluteString() : "");
        showLoadedState();
    } else {
        if (audioStreamer_) {
            audioStreamer_->stop(); // blocks until it is idle
        }
        setIsPlaying(false);
        loadTrackInDeck(track_);
        if (audioStreamer_) {
            audioStreamer_->removeStateObserver(audioStreamerObservation_);
            audioStreamer_.reset();
        }
        makeStreamPlayer();
    }
    // Cleared only after the new player has been made from the track's URL. From here on play,
    // next and previous return at once until a new track is set.
    setTrack(nullptr);
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    // Posted last, when the track is cleared and the screen has been asked to leave the stack.
    core::NotificationCenter::defaultCenter().post(ORVPlayerFinishedPlayingAllTracksNotification);
}

void ORVPlayerViewController::repeatButtonTapped(ui::Control& /*sender*/) { isRepeating_ = !isRepeating_; }

void ORVPlayerViewController::receivedRemotePreviousNotification(const core::Notification& /*notification*/) {
    playPreviousTrack();
}

void ORVPlayerViewController::receivedRemotePlayPauseNotification(
    const core::Notification& /*notification*/) {
    togglePlayPause();
}

void ORVPlayerViewController::receivedRemoteNextNotification(const core::Notification& /*notification*/) {
    playNextTrack();
}

void ORVPlayerViewController::audioRouteChangedNotification(const core::Notification& /*notification*/) {
    // A route change can only pause: when nothing plays it is ignored, so plugging something in
    // does not start the music.
    if (isPlaying_) {
        togglePlayPause();
    }
}

// ---------------------------------------------------------------------------------------------
// Seeking.

void ORVPlayerViewController::seekSliderTouchDown(ui::Control& /*slider*/) { isDraggingSeekSlider_ = true; }

void ORVPlayerViewController::seekSliderValueChanged(ui::Control& /*slider*/) {
    // Shows the time under the finger while dragging; playback does not move until the release.
    if (progressView_) {
        progressView_->positionLabel()->setText(positionText(progressView_->progressSlider()->value()));
    }
}

void ORVPlayerViewController::seekSliderTouchUpInside(ui::Control& /*slider*/) {
    if (progressView_) {
        const double value = progressView_->progressSlider()->value();
        if (isFileTrack()) {
            if (audioPlayer_) {
                // The file player is moved to a whole second, so a release at 12.7 seeks to 12,
                // while the stream player gets the exact value.
                audioPlayer_->setCurrentTime(std::trunc(value));
            }
        } else if (audioStreamer_) {
            audioStreamer_->seekToTime(value);
        }
    }
    // Cleared after the seek, so the ticks take the slider over again only once the new position
    // has been requested.
    isDraggingSeekSlider_ = false;
}

// Nothing is sought here, so the next tick during playback returns the slider to the real
// position.
void ORVPlayerViewController::seekSliderTouchUp(ui::Control& /*slider*/) { isDraggingSeekSlider_ = false; }

// ---------------------------------------------------------------------------------------------
// The end of a downloaded file.

void ORVPlayerViewController::audioPlayerDidFinishPlaying(media::AudioPlayer& /*player*/,
                                                          bool /*successfully*/) {
    // Repeat wins here as it does for streams, but a file has no minimum length: even a very short
    // one moves on to the next track.
    if (isRepeating_) {
        restartCurrentTrack();
    } else {
        playNextTrack();
    }
}

void ORVPlayerViewController::audioPlayerBeginInterruption(media::AudioPlayer& /*player*/) {
    togglePlayPause();
}

void ORVPlayerViewController::audioPlayerEndInterruption(media::AudioPlayer& /*player*/, unsigned options) {
    // With any other options value nothing is toggled, and the track stays as the interruption
    // left it.
    if (options == media::AVAudioSessionInterruptionOptionShouldResume) {
        togglePlayPause();
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers.

void ORVPlayerViewController::setPlayAndPauseEnabled(bool enabled) {
    // Does nothing before the view has loaded.
    if (controlsView_) {
        controlsView_->playButton()->setEnabled(enabled);
        controlsView_->pauseButton()->setEnabled(enabled);
    }
}

bool ORVPlayerViewController::isStreamPlaying() const {
    // The flushing state counts as playing because buffered sound is still being played out after
    // the data has ended; the position keeps moving and the pause button stays.
    return audioStreamer_ &&
           (audioStreamer_->state() == State::playing || audioStreamer_->state() == State::flushingEOF);
}

bool ORVPlayerViewController::isCatalogueHostReachable() const {
    const auto delegate = ui::Application::sharedApplication().delegate();
    const auto* provider = dynamic_cast<const ORVReachabilityProviding*>(delegate.get());
    // Without a delegate that offers reachability, or without a monitor, the host counts as
    // reachable, so no network loss is reported on missing knowledge.
    if (provider == nullptr || !provider->reachability()) {
        return true;
    }
    return provider->reachability()->currentReachabilityStatus() != net::NetworkStatus::notReachable;
}

bool ORVPlayerViewController::isFileTrack() const {
    // No track or no URL gives false, so such cases take the stream path, where makeStreamPlayer
    // copes with a missing URL.
    return track_ && track_->playURL() && track_->playURL()->isFileURL();
}

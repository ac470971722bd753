// The player's lock-screen side on the real pieces: remote-control events through the shared
// application and the application delegate, route changes and interruptions from the audio
// session, the now-playing information it publishes (with covers from the real cover store), and
// a desktop's Next on a private session bus moving the player on, end to end.

#include "PlayerTestSupport.h"

#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVSingle.h"
#include "media/AudioSession.h"
#include "media/NowPlayingInfoCenter.h"
#include "services/DesktopMediaControls.h"
#include "shell/ORVAppDelegate.h"
#include "support/PrivateBus.h"
#include "tools/CoverArt.h"
#include "ui/Image.h"

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace {

using namespace playertest;
using media::AudioSession;
using media::NowPlayingInfoCenter;
using Reason = media::AudioSessionRouteChangeReason;
using ui::EventSubtype;

// Installed during the initialisation of globals, ahead of the fixture's SetUp, which builds on
// it.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

class RemoteControlTest : public PlayerTest {
  protected:
    // The base fixture is set up first because the player it provides is used here. Loading the
    // view then puts the screen's own set-up in place, such as the audio session category that a
    // later test reads before anything has played.
    void SetUp() override {
        PlayerTest::SetUp();
        // The application delegate turns the events at the end of the responder chain into the
        // player's notifications; it is not launched (no window, no monitor: the host counts as
        // reachable).
        ui::Application::sharedApplication().setDelegate(delegate);
        player->view();
    }
    // The now-playing centre is shared by the whole process, so its information is cleared here to
    // keep one test's track from showing up in the next.
    void TearDown() override {
        NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        PlayerTest::TearDown();
    }

    // A downloaded track of a mixtape of two, playing.
    std::shared_ptr<ORVTrack> playingFile() {
        // Each call replaces the mixtape member, so tests that read its second track always mean
        // the mixtape that is playing now.
        mixtape = fileMixtape(2);
        play(mixtape->tracks()[0]);
        EXPECT_TRUE(player->isPlaying());
        return mixtape->tracks()[0];
    }
    // Asks the file player itself, while isPlaying on the player reports its own state. The tests
    // check both, so the two cannot drift apart unnoticed. False as well when there is no file
    // player.
    bool filePlays() const { return player->audioPlayer() && player->audioPlayer()->isPlaying(); }
    static bool send(EventSubtype subtype) {
        return ui::Application::sharedApplication().sendRemoteControlEvent(subtype);
    }

    std::shared_ptr<ORVAppDelegate> delegate = std::make_shared<ORVAppDelegate>();
    std::shared_ptr<ORVMixtape> mixtape;
};

// ---------------------------------------------------------------------------------------------
// Remote-control events.

TEST_F(RemoteControlTest, RemotePlayWhilePlayingPausesAndPauseWhilePausedPlays) {
    playingFile();
    ASSERT_TRUE(ui::Application::sharedApplication().isReceivingRemoteControlEvents());
    // Play, pause and toggle are handled alike, so the state runs from playing to paused, to
    // playing and to paused again, whatever the event is called.
    ASSERT_TRUE(send(EventSubtype::remoteControlPlay));
    EXPECT_FALSE(player->isPlaying()) << "every play command flips the play state";
    EXPECT_FALSE(filePlays());
    ASSERT_TRUE(send(EventSubtype::remoteControlPause));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(filePlays());
    ASSERT_TRUE(send(EventSubtype::remoteControlTogglePlayPause));
    EXPECT_FALSE(player->isPlaying());
    // Sent while paused on purpose: if stop flipped the state like the others, the player would be
    // playing afterwards.
    ASSERT_TRUE(send(EventSubtype::remoteControlStop));
    EXPECT_FALSE(player->isPlaying()) << "stop is not handled";
}

TEST_F(RemoteControlTest, RemoteNextAndPreviousChangeTheTrack) {
    const auto first = playingFile();
    // The event passes from the application to the delegate, which posts the notification that the
    // player observes. With the start in playingFile, the next and the previous make three starts.
    ASSERT_TRUE(send(EventSubtype::remoteControlNextTrack));
    EXPECT_EQ(player->track(), mixtape->tracks()[1]);
    ASSERT_TRUE(send(EventSubtype::remoteControlPreviousTrack));
    EXPECT_EQ(player->track(), first);
    EXPECT_EQ(started, 3);
    EXPECT_TRUE(filePlays());
}

// ---------------------------------------------------------------------------------------------
// The audio session.

TEST_F(RemoteControlTest, ARouteChangeOfAnyReasonPausesOnlyWhilePlaying) {
    EXPECT_EQ(AudioSession::sharedInstance().category(), media::AVAudioSessionCategoryPlayback)
        << "set when the screen loaded";
    playingFile();
    for (const auto reason : {Reason::unknown, Reason::newDeviceAvailable, Reason::oldDeviceUnavailable,
                              Reason::categoryChange}) {
        SCOPED_TRACE(static_cast<int>(reason));
        // Each round leaves the player paused, so every round but the first has to resume before
        // the route change can be seen to pause it.
        if (!player->isPlaying()) {
            player->togglePlayPause();
        }
        ASSERT_TRUE(filePlays());
        AudioSession::sharedInstance().routeDidChange(reason);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(filePlays());
        // The same change again, now while paused. A handler that toggled instead of pausing would
        // start playback here.
        AudioSession::sharedInstance().routeDidChange(reason);
        EXPECT_FALSE(player->isPlaying()) << "while paused nothing changes";
        EXPECT_FALSE(filePlays());
    }
}

TEST_F(RemoteControlTest, AnInterruptionOfAFileEndsPausedOrPlayingAsItsOptionsSay) {
    // Both cases pause at the beginning and differ only in the options passed at the end: 0 stays
    // paused, the resume option plays again.
    const struct {
        unsigned options;
        bool playsAfter;
    } cases[] = {{0, false}, {media::AVAudioSessionInterruptionOptionShouldResume, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        playingFile();
        AudioSession::sharedInstance().beginInterruption();
        EXPECT_FALSE(player->isPlaying()) << "paused when it begins";
        EXPECT_FALSE(filePlays());
        // Pausing must also stop the progress timer, not only the sound.
        EXPECT_EQ(timers(), 0u);
        AudioSession::sharedInstance().endInterruption(c.options);
        EXPECT_EQ(player->isPlaying(), c.playsAfter);
        EXPECT_EQ(filePlays(), c.playsAfter);
        player->setIsPlaying(false);
    }
}

// ---------------------------------------------------------------------------------------------
// The now-playing information.

TEST_F(RemoteControlTest, TheNowPlayingInformationNamesTheTrackAndWhatIsKnownOfIt) {
    auto single = ORVSingle::create(
        nlohmann::json{{"id", 42}, {"title", "Copper Skies"}, {"duration", 201}, {"artist_name", "Lumen"}});
    auto uncovered = streamMixtape(1, 65);
    auto covered = streamMixtape(1, 83);
    const auto cover = tools::drawCover(7, 600);
    // The cover has to be in the store before the track is loaded, under the key made of
    // "mixtape-" and the identifier. It is read back because the published artwork is compared
    // with the stored image rather than with the drawing.
    ORVCachedImageController::cacheImage(cover, "mixtape-" + std::to_string(covered->identifier()));
    const auto stored = ORVCachedImageController::cachedImageWithIdentifier(
        "mixtape-" + std::to_string(covered->identifier()));
    ASSERT_TRUE(stored);

    // The cases add one thing at a time: a single without album or artist, although its data has
    // an artist name, then a mixtape track with both, then one with artwork too.
    const struct {
        const char* name;
        std::shared_ptr<ORVTrack> track;
        std::optional<std::string> album, artist;
        std::int64_t duration;
        bool artwork;
    } cases[] = {
        {"single", single, std::nullopt, std::nullopt, 201, false},
        {"mixtape track, no cached cover", uncovered->tracks()[0], *uncovered->title(), "Nova Reign", 65,
         false},
        {"mixtape track with its cover", covered->tracks()[0], *covered->title(), "Nova Reign", 83, true},
    };
    auto& center = NowPlayingInfoCenter::defaultCenter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->setTrack(c.track);
        // Loading alone publishes the information. Nothing is started, so the elapsed time must be
        // zero.
        player->loadTrackInDeck(c.track);
        ASSERT_TRUE(center.nowPlayingInfo());
        EXPECT_EQ(center.string(media::MPMediaItemPropertyTitle), c.track->title());
        EXPECT_EQ(center.integer(media::MPMediaItemPropertyPlaybackDuration), c.duration);
        EXPECT_EQ(center.integer(media::MPMediaItemPropertyMediaType), media::MPMediaTypeMusic);
        EXPECT_EQ(center.number(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), 0.0)
            << "no stream player yet";
        EXPECT_EQ(center.string(media::MPMediaItemPropertyAlbumTitle), c.album);
        EXPECT_EQ(center.string(media::MPMediaItemPropertyArtist), c.artist);
        const auto artwork = center.artwork();
        ASSERT_EQ(artwork.has_value(), c.artwork);
        if (artwork) {
            EXPECT_EQ(artwork->encodedImage(), *stored->PNGData()) << "the stored file's bytes";
            EXPECT_EQ(artwork->width(), 600);
            EXPECT_EQ(artwork->height(), 600);
        }
        // Title, duration, media type and elapsed time are always there, which makes 4. A mixtape
        // track adds album and artist for 6, and a cached cover makes 7. The count catches an
        // entry that was published without being expected.
        EXPECT_EQ(center.nowPlayingInfo()->size(), c.album ? (c.artwork ? 7u : 6u) : 4u);
    }
}

TEST_F(RemoteControlTest, TheElapsedTimeFollowsThePlayingFileAndStaysWhilePaused) {
    const auto track = playingFile();
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // Driving playback lets the progress timer fire, and each tick publishes the position again.
    // The margin of 0.05 allows for the last tick falling a little before the two seconds.
    playFor(2.0);
    EXPECT_NEAR(*center.number(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), 2.0, 0.05)
        << "refreshed at every tick";
    EXPECT_EQ(center.string(media::MPMediaItemPropertyTitle), track->title());

    player->togglePlayPause();
    const auto paused = *center.number(media::MPNowPlayingInfoPropertyElapsedPlaybackTime);
    const auto updates = center.updateCount();
    // The clock jumps three seconds and the run loop then turns for 0.05, so a timer left running
    // would be due and would raise the update count.
    clock_->advance(core::Duration(3.0));
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    EXPECT_EQ(center.updateCount(), updates) << "no timer runs while paused";
    EXPECT_EQ(*center.number(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), paused);
}

// ---------------------------------------------------------------------------------------------
// The desktop's media controls, end to end.

TEST_F(RemoteControlTest, ADesktopNextMovesThePlayerOn) {
    // Declared before the controls, so it is destroyed after them and the bus outlives its client.
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon started";
    services::DesktopMediaControls controls;
    controls.startForTesting(bus.address());
    // Waits for the status to leave connecting rather than to become published, so a failed
    // connection ends the wait at once and is reported by the assertion that follows.
    ASSERT_TRUE(
        runUntil([&] { return controls.status() != services::DesktopMediaControls::Status::connecting; }));
    ASSERT_EQ(controls.status(), services::DesktopMediaControls::Status::published);
    playingFile();

    // The desktop: a connection of its own, calling the player's Next.
    sd_bus* desktop = nullptr;
    // The address and the bus-client flag must be set before the start: the address says where to
    // connect, and the flag makes the connection register with the bus daemon, which it needs in
    // order to call another name.
    ASSERT_GE(sd_bus_new(&desktop), 0);
    sd_bus_set_address(desktop, bus.address().c_str());
    sd_bus_set_bus_client(desktop, 1);
    ASSERT_GE(sd_bus_start(desktop), 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const std::string name = controls.busName();
    // This call blocks the test's thread until the reply arrives, so the run loop does not turn
    // meanwhile. The track change is therefore awaited afterwards with runUntil and not expected
    // right after the return.
    const int r = sd_bus_call_method(desktop, name.c_str(), "/org/mpris/MediaPlayer2",
                                     "org.mpris.MediaPlayer2.Player", "Next", &error, nullptr, "");
    sd_bus_error_free(&error);
    EXPECT_GE(r, 0);

    EXPECT_TRUE(runUntil([&] { return player->track() == mixtape->tracks()[1]; }))
        << "the command reaches the player on the main thread";
    EXPECT_TRUE(filePlays());
    EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().string(media::MPMediaItemPropertyTitle),
              mixtape->tracks()[1]->title());

    // What the desktop is shown now names the new track.
    std::string title;
    // The metadata may lag behind the track change, so it is polled up to 200 times with a pause
    // of 10 ms, about two seconds in all. The title is cleared each round so that an old value
    // cannot count as a match.
    for (int i = 0; i < 200 && title != *mixtape->tracks()[1]->title(); ++i) {
        sd_bus_message* reply = nullptr;
        title.clear();
        if (sd_bus_get_property(desktop, name.c_str(), "/org/mpris/MediaPlayer2",
                                "org.mpris.MediaPlayer2.Player", "Metadata", nullptr, &reply, "a{sv}") >= 0) {
            // The property is an array of dictionary entries, each a string key with a variant
            // value. Entering an entry returns a value above zero while there are more, and that
            // ends the inner loop.
            sd_bus_message_enter_container(reply, 'a', "{sv}");
            while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
                const char* key = nullptr;
                sd_bus_message_read(reply, "s", &key);
                if (key != nullptr && std::string_view(key) == "xesam:title") {
                    const char* value = nullptr;
                    // The text belongs to the message, so it is copied into the string before the
                    // reply is released below.
                    sd_bus_message_read(reply, "v", "s", &value);
                    title = value != nullptr ? value : "";
                } else {
                    // Values of other keys still have to be consumed, because a container cannot
                    // be left while part of it is unread.
                    sd_bus_message_skip(reply, "v");
                }
                sd_bus_message_exit_container(reply);
            }
        }
        // Also reached when the property could not be read. The reply is null then, and releasing
        // null does nothing.
        sd_bus_message_unref(reply);
        if (title != *mixtape->tracks()[1]->title()) {
            usleep(10'000);
        }
    }
    EXPECT_EQ(title, *mixtape->tracks()[1]->title());
    // Flushes and closes the test's own connection before the controls stop and before the bus
    // goes away at the end of the scope.
    sd_bus_flush_close_unref(desktop);
    controls.stop();
}

} // namespace

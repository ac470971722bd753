#pragma once

// What the play-order and remote-control suites of the player share: a player of their own on the
// manual clock with every player's audio on the test output, mixtapes of downloaded tracks (real
// LAME tones in the Documents folder) or of streams from the local catalogue service, the offline
// library filled with such tracks, a navigation stack in a window to show the player on, and the
// counts of the player's two notifications.
//
// A test executable that includes this installs the catalogue service environment with the whole
// test home (the shared library store keeps its folder), as playerTestEnvironment() does.

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "media/MediaTestSupport.h"
#include "playback/ORVPlayerViewController.h"
#include "support/CatalogueServiceEnvironment.h"
#include "tools/CatalogueService.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace playertest {

inline tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

class PlayerTest : public mediatest::ManualClockTest {
  protected:
    static constexpr std::int64_t kFramesPerStep = 11025; // a quarter second at 44.1 kHz

    void SetUp() override {
        ManualClockTest::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        emptyLibrary();
        auto& center = core::NotificationCenter::defaultCenter();
        center.addObserver(this, ORVPlayerStartedPlayingTrackNotification, nullptr,
                           [this](const core::Notification&) { ++started; });
        center.addObserver(this, ORVPlayerFinishedPlayingAllTracksNotification, nullptr,
                           [this](const core::Notification& n) {
                               ++finished;
                               EXPECT_EQ(n.object, nullptr);
                               EXPECT_TRUE(n.userInfo.empty());
                               EXPECT_EQ(player->track(), nullptr) << "the track is cleared first";
                               if (navigation) {
                                   EXPECT_NE(navigation->topViewController(), player)
                                       << "the player has left its stack first";
                               }
                           });
        player = ORVPlayerViewController::create();
        player->seedRandomForTesting(13);
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        if (window) {
            window->setRootViewController(nullptr);
        }
        window.reset();
        navigation.reset();
        player.reset();
        emptyLibrary();
        ui::AlertView::resetForTesting();
        ui::Application::sharedApplication().resetToDefaults();
        core::Platform::resetToDefaults();
        ManualClockTest::TearDown();
    }

    static void emptyLibrary() {
        auto& library = ORVLibraryController::sharedLibraryController();
        for (const auto& mixtape : library.mixtapes()) {
            library.removeMixtapeFromLibrary(*mixtape);
        }
    }

    // A mixtape by "Nova Reign" with tracks at the given play URLs, each `duration` seconds long.
    std::shared_ptr<ORVMixtape> mixtapeWith(const std::vector<std::optional<net::URL>>& urls,
                                            std::int32_t duration) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(990000 + ++serial_);
        mixtape->setTitle("Night Drive " + std::to_string(serial_));
        auto artist = ORVArtist::create();
        artist->setName("Nova Reign");
        mixtape->setArtist(artist);
        ORVTrackList tracks;
        for (const auto& url : urls) {
            auto track = ORVTrack::create(mixtape);
            track->setIdentifier(880000 + ++serial_);
            track->setTitle("Track " + std::to_string(serial_));
            track->setPosition(static_cast<std::int32_t>(tracks.size()) + 1);
            track->setDuration(duration);
            track->setPlayURL(url);
            tracks.push_back(std::move(track));
        }
        mixtape->setTracks(tracks);
        return mixtape;
    }
    // A mixtape of `count` downloaded tracks, each a file of the tone.
    std::shared_ptr<ORVMixtape> fileMixtape(int count, double seconds = 5.0) {
        const auto file =
            mediatest::toneFile("tone-" + std::to_string(seconds), tonemp3::steadyTone(seconds));
        return mixtapeWith(std::vector<std::optional<net::URL>>(count, net::URL::fileURL(file)),
                           static_cast<std::int32_t>(seconds));
    }
    // A mixtape of `count` streams of the local service, each a tone of `seconds`.
    std::shared_ptr<ORVMixtape> streamMixtape(int count, double seconds = 40.0) {
        const auto& tone = mediatest::tone("stream-" + std::to_string(seconds), tonemp3::steadyTone(seconds));
        std::vector<std::optional<net::URL>> urls;
        for (int i = 0; i < count; ++i) {
            const std::string path = "/media/tracks/" + std::to_string(700000 + ++serial_) + ".mp3";
            service()->setAudio(path, {tone.bytes});
            urls.push_back(net::URL::parse(service()->baseURL() + path));
        }
        return mixtapeWith(urls, static_cast<std::int32_t>(seconds));
    }
    // Stores the mixtape's tracks in the offline library, each with its audio file in Documents.
    void download(const std::shared_ptr<ORVMixtape>& mixtape, double seconds = 5.0) {
        const auto file =
            mediatest::toneFile("tone-" + std::to_string(seconds), tonemp3::steadyTone(seconds));
        for (const auto& track : mixtape->tracks()) {
            std::filesystem::copy_file(
                file, filePathForFileInDocumentsDirectory(std::to_string(track->identifier()) + ".mp3"),
                std::filesystem::copy_options::overwrite_existing);
            ORVLibraryController::sharedLibraryController().addTrackToLibrary(*track);
        }
    }

    // The three steps of every change of track.
    void play(const std::shared_ptr<ORVTrack>& track) {
        player->setTrack(track);
        player->loadTrackInDeck(track);
        player->beginPlayingCurrentTrack();
    }

    // Shows a stack with a screen of its own in a key window, and pushes the player on it as a
    // presenter does (the push animated), running the slide to its end.
    void presentOnStack() {
        if (!navigation) {
            navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
            window = std::make_shared<ui::Window>();
            window->setRootViewController(navigation);
            window->makeKeyAndVisible();
        }
        navigation->pushViewController(player, true);
        finishSlides();
    }
    void finishSlides() {
        clock_->advance(core::Duration(ui::NavigationController::kTransitionDuration + 0.05));
        core::RunLoop::main().runOnce();
    }

    // Moves the clock on in quarter seconds for `seconds`, each time waiting (real time) until the
    // quarter second has been played when something plays.
    void playFor(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            const auto before = listener_->framesHeard();
            clock_->advance(core::Duration(0.25));
            runUntil(
                [&] { return listener_->framesHeard() >= before + kFramesPerStep || !somethingPlays(); });
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.02));
        }
    }
    bool playUntil(const std::function<bool()>& done, double limit = 30) {
        for (double t = 0; t < limit; t += 0.25) {
            if (done()) {
                return true;
            }
            playFor(0.25);
        }
        return runUntil(done);
    }
    bool somethingPlays() const {
        const auto& s = player->audioStreamer();
        using State = media::AudioStreamerState;
        const bool streaming = s && (s->state() == State::playing || s->state() == State::flushingEOF ||
                                     s->state() == State::waitingForQueueToStart);
        return streaming || (player->audioPlayer() && player->audioPlayer()->isPlaying());
    }
    std::size_t timers() const { return core::RunLoop::main().scheduledTimerCount(); }

    std::shared_ptr<ORVPlayerViewController> player;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    int started = 0;
    int finished = 0;

  private:
    inline static int serial_ = 0;
};

} // namespace playertest

/*
 * Checks the audio session's category and route-change notifications, and the store of now-playing
 * information with its artwork. Route changes are collected by an observer in the fixture, whether
 * they come from SDL device events or a direct call to the session. The session and the
 * information center are shared instances, so tests put back what they change: the session in
 * TearDown, the center's handler and dictionary within the test.
 */
#include "media/AudioSession.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "media/NowPlayingInfoCenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using media::AudioSession;

class AudioSessionTest : public ::testing::Test {
  protected:
    // The observer is registered under the fixture's address, the same key TearDown uses to remove
    // it.
    void SetUp() override {
        token_ = core::NotificationCenter::defaultCenter().addObserver(
            this, media::AVAudioSessionRouteChangeNotification, nullptr, [this](const core::Notification& n) {
                // A notification without a reason is recorded as -1 and so fails the comparisons
                // instead of going unnoticed.
                reasons_.push_back(
                    n.userInfo.integer(media::AVAudioSessionRouteChangeReasonKey).value_or(-1));
                onMain_ = onMain_ && core::isMainThread();
            });
    }
    // The observer goes first, so nothing arrives in a fixture that is being taken down. The
    // session is then reset because the next test may expect the initial category.
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        AudioSession::sharedInstance().resetForTesting();
        core::RunLoop::main().reset();
    }
    core::NotificationCenter::Token token_ = 0;
    std::vector<std::int64_t> reasons_;
    bool onMain_ = true;
};

TEST_F(AudioSessionTest, TakesThePlaybackCategoryAndRefusesUnknownOnes) {
    auto& session = AudioSession::sharedInstance();
    EXPECT_EQ(session.category(), media::AVAudioSessionCategorySoloAmbient);
    EXPECT_TRUE(session.setCategory(media::AVAudioSessionCategoryPlayback));
    EXPECT_EQ(session.category(), media::AVAudioSessionCategoryPlayback);
    media::MediaError error;
    // The text looks like a category but is not the constant's value; the refusal must leave the
    // earlier category in place.
    EXPECT_FALSE(session.setCategory("Playback", &error));
    EXPECT_EQ(error.code, media::MediaErrorCode::invalidValue);
    EXPECT_EQ(session.category(), media::AVAudioSessionCategoryPlayback);
}

TEST_F(AudioSessionTest, OnceACategoryIsSetAudioDevicesAddedAndRemovedBecomeRouteChangesOnTheMainThread) {
    // SDL's dummy driver here (the suite's environment); the events are the ones SDL's audio
    // back end sends when a device comes or goes. Setting the category is all the application
    // does to have them.
    auto& session = AudioSession::sharedInstance();
    ASSERT_TRUE(session.setCategory(media::AVAudioSessionCategoryPlayback));
    EXPECT_TRUE(session.isWatchingDeviceChanges());
    // Each thread is joined before the next starts, so the events are queued in a fixed order and
    // the reasons must come as 1, then 2.
    for (Uint32 type : {SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED}) {
        std::thread([type] {
            SDL_Event event{};
            event.type = type;
            event.adevice.iscapture = 0;
            SDL_PushEvent(&event);
        }).join();
    }
    SDL_Event capture{};
    capture.type = SDL_AUDIODEVICEADDED;
    capture.adevice.iscapture = 1; // a microphone is no output route
    SDL_PushEvent(&capture);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return reasons_.size() >= 2; }, core::Duration(5)));
    // The microphone event was pushed last. One more turn gives it the chance to produce a third
    // reason, which would break the comparison below.
    core::RunLoop::main().runOnce();
    EXPECT_EQ(reasons_, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(onMain_);
    // SDL's queue is shared by the process, so events left in it could reach a later test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(AudioSessionTest, RouteChangeHookPostsAtOnceOnTheMainThreadAndLaterFromOthers) {
    auto& session = AudioSession::sharedInstance();
    session.routeDidChange(media::AudioSessionRouteChangeReason::oldDeviceUnavailable);
    // No run loop turn has happened, so the notification was posted before routeDidChange
    // returned.
    EXPECT_EQ(reasons_, std::vector<std::int64_t>{2});
    std::thread([&] {
        session.routeDidChange(media::AudioSessionRouteChangeReason::newDeviceAvailable);
    }).join();
    // The other thread has finished, yet the count is unchanged: its notification waits for the
    // next turn of the main run loop.
    EXPECT_EQ(reasons_.size(), 1u);
    core::RunLoop::main().runOnce();
    EXPECT_EQ(reasons_, (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(onMain_);
}

TEST(NowPlayingInfoCenterTest, HoldsTheLastDictionaryInFullWithTypedValuesAndArtwork) {
    auto& center = media::NowPlayingInfoCenter::defaultCenter();
    // Values keep the type they were stored with: the duration goes in as an integer and is found
    // by integer(), while number() does not convert it.
    center.setNowPlayingInfo(media::NowPlayingInfo{
        {std::string(media::MPMediaItemPropertyTitle), std::string("Intro")},
        {std::string(media::MPMediaItemPropertyAlbumTitle), std::string("Tape")},
        {std::string(media::MPMediaItemPropertyPlaybackDuration), std::int64_t{215}},
        {std::string(media::MPMediaItemPropertyMediaType), media::MPMediaTypeMusic},
        {std::string(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), 12.5},
        {std::string(media::MPMediaItemPropertyArtwork), media::MediaItemArtwork("\x89PNG...", 300, 300)},
    });
    EXPECT_EQ(center.string(media::MPMediaItemPropertyTitle), "Intro");
    EXPECT_EQ(center.integer(media::MPMediaItemPropertyPlaybackDuration), 215);
    EXPECT_EQ(center.integer(media::MPMediaItemPropertyMediaType), 1);
    EXPECT_EQ(center.number(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), 12.5);
    EXPECT_EQ(center.number(media::MPMediaItemPropertyPlaybackDuration), std::nullopt)
        << "an integer, not a double";
    ASSERT_TRUE(center.artwork());
    EXPECT_EQ(center.artwork()->encodedImage(), "\x89PNG...");

    // A single: the next dictionary replaces the whole of the last one.
    center.setNowPlayingInfo(
        media::NowPlayingInfo{{std::string(media::MPMediaItemPropertyTitle), std::string("Single")}});
    EXPECT_EQ(center.string(media::MPMediaItemPropertyTitle), "Single");
    EXPECT_FALSE(center.string(media::MPMediaItemPropertyAlbumTitle));
    EXPECT_FALSE(center.artwork());
    // A count of one shows that the album, duration and other old entries are gone, not merely
    // hidden.
    EXPECT_EQ(center.nowPlayingInfo()->size(), 1u);
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(center.nowPlayingInfo());
}

TEST(NowPlayingInfoCenterTest, TellsItsChangeHandlerAfterEverySetOnTheSettingThread) {
    auto& center = media::NowPlayingInfoCenter::defaultCenter();
    // An empty optional stands for a set after which there is no title, here because the whole
    // information was cleared.
    std::vector<std::optional<std::string>> seen;
    std::vector<std::thread::id> threads;
    center.setChangeHandler([&] {
        // Reading the center inside its own handler works because no lock is held during the call;
        // a lock kept there could block the thread on itself.
        seen.push_back(center.string(media::MPMediaItemPropertyTitle)); // the new information, lock free
        threads.push_back(std::this_thread::get_id());
    });
    center.setNowPlayingInfo(
        media::NowPlayingInfo{{std::string(media::MPMediaItemPropertyTitle), std::string("One")}});
    // Joining at once also keeps the two vectors free of simultaneous access, as they have no lock
    // of their own.
    std::thread([&] { center.setNowPlayingInfo(std::nullopt); }).join();
    // The handler refers to locals, so it is removed before they go; the clearing after it
    // therefore adds no third entry.
    center.setChangeHandler(nullptr);
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"One", std::nullopt}));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_NE(threads[1], std::this_thread::get_id());
}

TEST(MediaItemArtworkTest, CopiesShareTheBytesAndCompareByContent) {
    auto bytes = std::make_shared<const std::string>("\x89PNG...");
    const media::MediaItemArtwork artwork(bytes, 600, 600);
    const media::MediaItemArtwork copy = artwork;
    // Equal addresses show that copying the artwork does not copy the image bytes.
    EXPECT_EQ(copy.sharedEncodedImage().get(), bytes.get());
    EXPECT_EQ(artwork, media::MediaItemArtwork(std::string("\x89PNG..."), 600, 600));
    // The size counts in the comparison as well as the bytes.
    EXPECT_FALSE(artwork == media::MediaItemArtwork(std::string("\x89PNG..."), 300, 300));
    // A null pointer to the bytes is allowed and reads as an empty image.
    EXPECT_EQ(media::MediaItemArtwork(std::shared_ptr<const std::string>(), 1, 1).encodedImage(), "");
}

} // namespace

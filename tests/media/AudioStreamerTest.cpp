#include "media/AudioStreamer.h"
#include "MediaTestSupport.h"
#include "StreamRecorder.h"
#include "core/RunLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using media::AudioStreamer;
using State = media::AudioStreamerState;
using mediatest::StreamRecorder;

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class AudioStreamerTest : public mediatest::ManualClockTest {
  protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        AudioStreamer::clearRecordedAlerts();
    }
    void TearDown() override {
        AudioStreamer::clearRecordedAlerts();
        ManualClockTest::TearDown();
    }
    // Lets the posted notifications of the changes so far reach the main thread.
    void deliverNotifications() { core::RunLoop::main().runOnce(); }
};

TEST_F(AudioStreamerTest, AReadStreamThatCannotBeSetUpShowsTheOneAlertAndEndsIdle) {
    for (const std::string url : {"ftp://127.0.0.1/track.mp3", "not a url", "https://", ""}) {
        auto streamer = AudioStreamer::create(url);
        StreamRecorder recorder(streamer);
        streamer->start();
        ASSERT_TRUE(runUntil([&] { return recorder.states().size() == 2; })) << url;
        ASSERT_TRUE(runUntil([&] { return AudioStreamer::recordedAlerts().size() == 1; })) << url;
        EXPECT_EQ(recorder.states(), (std::vector<int>{1, 0})) << url;
        EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::readStreamSetUpFailed);
        EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::none);
        EXPECT_EQ(
            AudioStreamer::recordedAlerts().front(),
            (media::AudioStreamerAlert{"File Error", "Unable to configure network read stream.", "OK"}));
        deliverNotifications();
        EXPECT_EQ(recorder.notifications(), 2);
        AudioStreamer::clearRecordedAlerts();
    }
}

TEST_F(AudioStreamerTest, AConnectionRefusedBeforePlayingEndsIdleWithTheStateOtherwiseUntouched) {
    auto streamer = AudioStreamer::create("https://127.0.0.1:" + std::to_string(closedPort()) + "/track.mp3");
    StreamRecorder recorder(streamer);
    std::vector<std::string> presented;
    AudioStreamer::setAlertPresenter(
        [&](const media::AudioStreamerAlert& a) { presented.push_back(a.title); });
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isIdle(); }));
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(recorder.reasons(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::networkConnectionFailed);
    deliverNotifications();
    EXPECT_TRUE(presented.empty()) << "only the read stream's set-up has an alert";
    EXPECT_TRUE(AudioStreamer::recordedAlerts().empty());
    AudioStreamer::setAlertPresenter(nullptr);
}

TEST_F(AudioStreamerTest, OperationsOnAnIdlePlayerDoNothing) {
    auto streamer = AudioStreamer::create("https://127.0.0.1:1/track.mp3");
    StreamRecorder recorder(streamer);
    streamer->pause();
    streamer->seekToTime(30);
    streamer->stop(); // returns at once: already idle
    EXPECT_TRUE(recorder.states().empty());
    EXPECT_DOUBLE_EQ(streamer->progress(), 0.0);
    EXPECT_DOUBLE_EQ(streamer->duration(), 0.0);
}

} // namespace

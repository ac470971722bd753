// The desktop's media controls on a private session bus: a dbus-daemon of the test's own, and a
// second connection that plays the desktop (a panel or media-key service) reading properties,
// watching signals and calling methods.

#include "services/DesktopMediaControls.h"

#include "core/Files.h"
#include "core/Folders.h"
#include "media/AudioActivity.h"
#include "media/NowPlayingInfoCenter.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "ui/ApplicationDelegate.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/Responder.h"

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace {

using services::DesktopMediaControls;
using Status = DesktopMediaControls::Status;

// The object path and the two interfaces of the MPRIS standard: the root one describes the
// application, the Player one the playback. The desktop finds a player by exactly these names.
const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kPlayer = "org.mpris.MediaPlayer2.Player";
const char* const kRoot = "org.mpris.MediaPlayer2";

// The values a test reads back: what the bus carries inside the metadata's variants.
using Value = std::variant<std::string, std::int64_t, std::vector<std::string>>;
using Metadata = std::map<std::string, Value>;

// One received signal. Which fields mean something depends on the member: `changed` stays empty
// for Seeked, and `position` stays -1 for PropertiesChanged.
struct Signal {
    std::string member;
    std::set<std::string> changed; // PropertiesChanged: the names changed
    std::int64_t position = -1;    // Seeked
};

// The desktop's side: its own connection to the bus.
class Desktop {
  public:
    // Connects to the given address instead of the user's session bus. `this` is handed to the
    // callbacks, so the object must stay where it is as long as the connection lives.
    explicit Desktop(const std::string& address) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        // A message bus, unlike a direct connection between two peers, expects a greeting first,
        // by which the client gets its own name.
        sd_bus_set_bus_client(bus_, 1);
        if (sd_bus_start(bus_) < 0) {
            // sd_bus_unref answers null, so connected() turns false and the matches below are
            // skipped.
            bus_ = sd_bus_unref(bus_);
            return;
        }
        // No sender is given, so signals of any player on this bus are collected. No slot is asked
        // for either, which ties the match to the life of the connection.
        sd_bus_match_signal(bus_, nullptr, nullptr, kPath, "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", &Desktop::onSignal, this);
        sd_bus_match_signal(bus_, nullptr, nullptr, kPath, kPlayer, "Seeked", &Desktop::onSignal, this);
    }
    // Also fine for the null left by a failed start.
    ~Desktop() { sd_bus_flush_close_unref(bus_); }
    bool connected() const { return bus_ != nullptr; }

    // The player that the calls go to. A test with two players changes it to reach the second.
    std::string name = std::string(DesktopMediaControls::kBusName);

    // Calls a method of the player; answers the error name, empty on success.
    std::string call(const char* interface, const char* member, const char* types = "", std::int64_t x = 0,
                     const char* s = nullptr) {
        // The reply is waited for on the calling thread, and the controls live in this same
        // process, so they have to answer from another thread or the test would hang until the
        // timeout.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int r = 0;
        // The arguments are C variadic, so the compiler doesn't check them against the signature.
        // Each signature therefore has its own call with exactly matching types; any other
        // signature is sent without arguments.
        if (types == std::string_view("x")) {
            r = sd_bus_call_method(bus_, name.c_str(), kPath, interface, member, &error, &reply, types, x);
        } else if (types == std::string_view("ox")) {
            r = sd_bus_call_method(bus_, name.c_str(), kPath, interface, member, &error, &reply, types,
                                   "/org/orvalo/track/1", x);
        } else if (types == std::string_view("s")) {
            r = sd_bus_call_method(bus_, name.c_str(), kPath, interface, member, &error, &reply, types, s);
        } else {
            r = sd_bus_call_method(bus_, name.c_str(), kPath, interface, member, &error, &reply, "");
        }
        // The name is copied before the error is freed below. A failure without a name still gives
        // a text that isn't empty, so it can't pass for success.
        std::string failure = r < 0 ? (error.name != nullptr ? error.name : "failed") : "";
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return failure;
    }

    std::string string(const char* interface, const char* property) {
        char* value = nullptr;
        sd_bus_get_property_string(bus_, name.c_str(), kPath, interface, property, nullptr, &value);
        // Makes a failed read different from a property that is an empty string.
        std::string out = value != nullptr ? value : "<none>";
        // sd-bus gives the string to the caller, who must free it.
        std::free(value);
        return out;
    }
    // T has to be the C type that sd-bus writes for the type letter, for example double for 'd' or
    // a 64-bit integer for 'x'; a smaller one would be written past its end. A failed read leaves
    // zero.
    template <typename T> T trivial(const char* interface, const char* property, char type) {
        T value{};
        sd_bus_get_property_trivial(bus_, name.c_str(), kPath, interface, property, nullptr, type, &value);
        return value;
    }
    bool boolean(const char* property, const char* interface = kPlayer) {
        // sd-bus writes a D-Bus boolean as an int, so reading straight into a bool would overrun
        // it. False is also the answer when the read fails.
        return trivial<int>(interface, property, 'b') != 0;
    }
    // The list ends with a null pointer, and the caller owns both the strings and the array. A
    // failed read gives an empty list too.
    std::vector<std::string> strings(const char* interface, const char* property) {
        char** values = nullptr;
        std::vector<std::string> out;
        if (sd_bus_get_property_strv(bus_, name.c_str(), kPath, interface, property, nullptr, &values) >= 0) {
            for (char** v = values; v != nullptr && *v != nullptr; ++v) {
                out.emplace_back(*v);
                std::free(*v);
            }
            std::free(values);
        }
        return out;
    }

    // Walks an array of dictionary entries, each a string key with a variant. Every container
    // entered has to be left again before the next entry can be read.
    Metadata metadata() {
        Metadata out;
        sd_bus_message* reply = nullptr;
        if (sd_bus_get_property(bus_, name.c_str(), kPath, kPlayer, "Metadata", nullptr, &reply, "a{sv}") <
            0) {
            return out;
        }
        sd_bus_message_enter_container(reply, 'a', "{sv}");
        // The call answers 0 at the end of the array, which ends the loop.
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(reply, "s", &key);
            // The key points into the message, so it is copied before the message is released.
            const std::string k = key;
            char type = 0;
            const char* contents = nullptr;
            // A variant can hold any type, and its signature must be known to enter it. This looks
            // at it without moving on.
            sd_bus_message_peek_type(reply, &type, &contents);
            sd_bus_message_enter_container(reply, 'v', contents);
            if (std::string_view(contents) == "x") {
                std::int64_t x = 0;
                sd_bus_message_read(reply, "x", &x);
                out[k] = x;
            } else if (std::string_view(contents) == "as") {
                char** values = nullptr;
                sd_bus_message_read_strv(reply, &values);
                std::vector<std::string> list;
                for (char** v = values; v != nullptr && *v != nullptr; ++v) {
                    list.emplace_back(*v);
                    std::free(*v);
                }
                std::free(values);
                out[k] = list;
            } else {
                const char* s = nullptr;
                // Strings and object paths, such as the track id, are both read as a character
                // pointer, so one branch serves both. The first letter of the signature tells
                // sd-bus which it is.
                sd_bus_message_read_basic(reply, contents[0], &s);
                out[k] = std::string(s);
            }
            // First out of the variant, then out of the dictionary entry. Without both, the loop's
            // next enter would fail and the rest of the metadata would be lost.
            sd_bus_message_exit_container(reply);
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_unref(reply);
        return out;
    }

    // Reads signals until `done` holds for those received, for at most 5 s of real time.
    bool waitForSignals(const std::function<bool(const std::vector<Signal>&)>& done) {
        // 100 rounds of at most 50 ms make the 5 seconds. Everything already queued is handled
        // before `done` is asked, so a signal that came earlier is found without waiting.
        for (int i = 0; i < 100; ++i) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            if (done(signals)) {
                return true;
            }
            // In microseconds. It returns early when something arrives, so the full time passes
            // only on a silent bus.
            sd_bus_wait(bus_, 50'000);
        }
        return false;
    }
    // The signals that come within a short while (for checking that nothing more is sent).
    void drain() {
        // At most four waits of 25 ms, about a tenth of a second when the bus is silent.
        for (int i = 0; i < 4; ++i) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            sd_bus_wait(bus_, 25'000);
        }
    }

    // Filled by onSignal, which runs only inside sd_bus_process, so it grows during waitForSignals
    // and drain and not during a property read. Tests clear it before a step whose signals they
    // want alone.
    std::vector<Signal> signals;

  private:
    // Static because sd-bus takes a plain C callback; the object comes back through userdata.
    static int onSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Desktop*>(userdata);
        Signal signal;
        signal.member = sd_bus_message_get_member(m);
        if (signal.member == "Seeked") {
            sd_bus_message_read(m, "x", &signal.position);
        } else {
            const char* interface = nullptr;
            sd_bus_message_read(m, "s", &interface);
            sd_bus_message_enter_container(m, 'a', "{sv}");
            // Only the names of the changed properties are kept. Tests read the values back with
            // their own property calls, which also checks that signal and property agree.
            while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                const char* property = nullptr;
                sd_bus_message_read(m, "s", &property);
                signal.changed.insert(property);
                // The value has to be passed over, since sd-bus refuses to leave a container that
                // isn't read to its end.
                sd_bus_message_skip(m, "v");
                sd_bus_message_exit_container(m);
            }
        }
        self->signals.push_back(std::move(signal));
        // Zero lets other handlers see the signal too; a negative value would be reported as an
        // error.
        return 0;
    }

    sd_bus* bus_ = nullptr;
};

// The end of the responder chain: the remote-control events that reach the application.
class RecordingDelegate : public ui::ApplicationDelegate, public ui::Responder {
  public:
    // Keeps just the subtype, in order of arrival, so a test can check both which events came and
    // how many.
    void remoteControlReceivedWithEvent(const ui::Event& event) override {
        subtypes.push_back(event.subtype());
    }
    std::vector<ui::EventSubtype> subtypes;
};

// Only title and elapsed time vary, so two calls with the same title differ in the position alone.
// The duration of 215 seconds should appear on the bus as 215,000,000 microseconds.
media::NowPlayingInfo trackInfo(const std::string& title, double elapsed) {
    return media::NowPlayingInfo{
        {std::string(media::MPMediaItemPropertyTitle), title},
        {std::string(media::MPMediaItemPropertyAlbumTitle), std::string("Summer Tape")},
        {std::string(media::MPMediaItemPropertyArtist), std::string("DJ Caf\xe9")}, // Latin-1, not UTF-8
        {std::string(media::MPMediaItemPropertyPlaybackDuration), std::int64_t{215}},
        {std::string(media::MPMediaItemPropertyMediaType), media::MPMediaTypeMusic},
        {std::string(media::MPNowPlayingInfoPropertyElapsedPlaybackTime), elapsed},
    };
}

class DesktopMediaControlsTest : public testsupport::UITestFixture {
  protected:
    // The delegate must be launched and remote-control events switched on before a media key can
    // arrive, or the application would have nowhere to deliver it.
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        application().launch(delegate_);
        application().beginReceivingRemoteControlEvents();
    }
    // The controls stop first, so clearing the shared state isn't sent to the bus. The audio
    // activity and the now-playing information belong to the whole process and would otherwise
    // reach the next test.
    void TearDown() override {
        controls_.stop();
        media::AudioActivity::setPlayerPlaying(this, false);
        media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        UITestFixture::TearDown();
    }
    static ui::Application& application() { return ui::Application::sharedApplication(); }

    // Starts the controls on the private bus and waits until they hold their name.
    void publish(DesktopMediaControls& controls) {
        // Returns while the connection is still being made, so the status is polled: 500 times 10
        // ms, 5 seconds of real time at most. The manual clock plays no part here.
        controls.startForTesting(bus_.address());
        for (int i = 0; i < 500 && controls.status() == Status::connecting; ++i) {
            usleep(10'000);
        }
        ASSERT_EQ(controls.status(), Status::published);
    }
    static void setInfo(std::optional<media::NowPlayingInfo> info) {
        media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
    }
    // Gives back a condition that is true once any signal names the property. It works as the
    // argument of waitForSignals and also directly on the signals collected so far. The name is
    // captured by value, so the condition may outlive the argument.
    static auto count(const std::string& property) {
        return [property](const std::vector<Signal>& signals) {
            for (const auto& s : signals) {
                if (s.changed.count(property) != 0) {
                    return true;
                }
            }
            return false;
        };
    }

    // Members are destroyed from the last to the first, so the controls go before the bus they
    // talk to, and the bus before the temporary home.
    testsupport::TempHome home_;
    testsupport::PrivateBus bus_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    DesktopMediaControls controls_;
};

TEST_F(DesktopMediaControlsTest, ShowsAFixedPlayerWithNothingPlaying) {
    publish(controls_);
    EXPECT_EQ(controls_.busName(), DesktopMediaControls::kBusName);
    Desktop desktop(bus_.address());
    ASSERT_TRUE(desktop.connected());
    EXPECT_EQ(desktop.string(kRoot, "Identity"), "Orvalo");
    for (const char* property : {"CanQuit", "CanRaise", "HasTrackList"}) {
        // False is also what a failed read gives; the Identity above and the true CanControl below
        // show that both interfaces really answer.
        EXPECT_FALSE(desktop.boolean(property, kRoot)) << property;
    }
    EXPECT_TRUE(desktop.strings(kRoot, "SupportedUriSchemes").empty());
    EXPECT_TRUE(desktop.strings(kRoot, "SupportedMimeTypes").empty());

    // Neither information nor audio: the third state beside Paused and Playing.
    EXPECT_EQ(desktop.string(kPlayer, "PlaybackStatus"), "Stopped");
    for (const char* property : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek"}) {
        EXPECT_FALSE(desktop.boolean(property)) << property;
    }
    // Stays true with nothing to play, unlike the properties above, which depend on the
    // information.
    EXPECT_TRUE(desktop.boolean("CanControl"));
    for (const char* property : {"Rate", "Volume", "MinimumRate", "MaximumRate"}) {
        // A failed read would give 0, so 1.0 has to come from the player. Equal minimum and
        // maximum tell the desktop that the speed can't be changed.
        EXPECT_EQ(desktop.trivial<double>(kPlayer, property, 'd'), 1.0) << property;
    }
    // The whole map is compared, so no title or length may be left in it. The path is the one the
    // standard sets aside for "no track".
    EXPECT_EQ(desktop.metadata(), (Metadata{{"mpris:trackid", "/org/mpris/MediaPlayer2/TrackList/NoTrack"}}));
    EXPECT_EQ(desktop.trivial<std::int64_t>(kPlayer, "Position", 'x'), 0);
}

TEST_F(DesktopMediaControlsTest, MetadataAndPlaybackStatusFollowTheInformationWithTheirChangeSignals) {
    publish(controls_);
    Desktop desktop(bus_.address());
    ASSERT_TRUE(desktop.connected());

    setInfo(trackInfo("Intro", 12.5));
    // The signal is waited for before any property is read, so the values below belong to the new
    // information.
    ASSERT_TRUE(desktop.waitForSignals(count("Metadata")));
    // Information is set but no audio plays, which makes the status Paused.
    EXPECT_TRUE(count("PlaybackStatus")(desktop.signals)) << "Stopped became Paused";
    EXPECT_TRUE(count("CanGoNext")(desktop.signals));
    const Metadata first = desktop.metadata();
    EXPECT_EQ(first.at("xesam:title"), Value("Intro"));
    EXPECT_EQ(first.at("xesam:album"), Value("Summer Tape"));
    // D-Bus carries only valid UTF-8. The lone byte E9 is therefore replaced by U+FFFD, whose
    // three bytes are EF BF BD, and the rest of the name stays.
    EXPECT_EQ(first.at("xesam:artist"), Value(std::vector<std::string>{"DJ Caf\xef\xbf\xbd"}))
        << "valid UTF-8";
    // Seconds become microseconds: 215 * 1,000,000.
    EXPECT_EQ(first.at("mpris:length"), Value(std::int64_t{215'000'000}));
    EXPECT_EQ(first.count("mpris:artUrl"), 0u) << "no artwork";
    EXPECT_EQ(desktop.string(kPlayer, "PlaybackStatus"), "Paused");
    // 12.5 seconds in microseconds. It can be compared exactly because a paused position doesn't
    // move.
    EXPECT_EQ(desktop.trivial<std::int64_t>(kPlayer, "Position", 'x'), 12'500'000);
    for (const char* property : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
        EXPECT_TRUE(desktop.boolean(property)) << property;
    }

    // The application's audio plays: only the status changes.
    desktop.signals.clear();
    // The test object itself serves as the player's key, and TearDown clears it under the same
    // key.
    media::AudioActivity::setPlayerPlaying(this, true);
    ASSERT_TRUE(desktop.waitForSignals(count("PlaybackStatus")));
    EXPECT_EQ(desktop.string(kPlayer, "PlaybackStatus"), "Playing");
    EXPECT_FALSE(count("Metadata")(desktop.signals));

    // A tick a second later moves the position only: no signal at all.
    desktop.signals.clear();
    // Clock and elapsed time both move by one second, 12.5 to 13.5, so the new time is the one
    // expected and isn't taken for a seek.
    advance(1.0);
    setInfo(trackInfo("Intro", 13.5));
    desktop.drain();
    EXPECT_TRUE(desktop.signals.empty());
    // Exact although it is playing: the clock is manual and stands still during the read. Position
    // changes without a signal, so the desktop has to ask for it.
    EXPECT_EQ(desktop.trivial<std::int64_t>(kPlayer, "Position", 'x'), 13'500'000);

    // The next track: new metadata with another track id.
    setInfo(trackInfo("Second", 0));
    ASSERT_TRUE(desktop.waitForSignals(count("Metadata")));
    const Metadata second = desktop.metadata();
    EXPECT_EQ(second.at("xesam:title"), Value("Second"));
    // The id tells the desktop that this is another track and not new details of the same one.
    EXPECT_NE(second.at("mpris:trackid"), first.at("mpris:trackid"));

    // Nothing plays any more and the information is cleared.
    desktop.signals.clear();
    media::AudioActivity::setPlayerPlaying(this, false);
    setInfo(std::nullopt);
    // The two steps may come as separate signals, so after the first match the rest is collected
    // before the names are checked.
    ASSERT_TRUE(desktop.waitForSignals(count("CanPlay")));
    desktop.drain();
    EXPECT_TRUE(count("Metadata")(desktop.signals));
    EXPECT_TRUE(count("PlaybackStatus")(desktop.signals));
    EXPECT_EQ(desktop.string(kPlayer, "PlaybackStatus"), "Stopped");
    EXPECT_FALSE(desktop.boolean("CanGoNext"));
}

// A seek is recognised by comparing the new elapsed time with the one expected from the last and
// the clock. Ordinary ticks and pauses must not look like one.
TEST_F(DesktopMediaControlsTest, SeekedGoesOutWhenTheElapsedTimeJumps) {
    publish(controls_);
    Desktop desktop(bus_.address());
    // Set before the information, so the time counts as running from the first update on.
    media::AudioActivity::setPlayerPlaying(this, true);
    setInfo(trackInfo("Intro", 10));
    ASSERT_TRUE(desktop.waitForSignals(count("Metadata")));
    for (double elapsed : {11.0, 12.0}) { // playing on, tick by tick
        advance(1.0);
        setInfo(trackInfo("Intro", elapsed));
    }
    advance(1.0);
    // After three seconds of playing from 10 the expected time is 13; 95 is 82 seconds away from
    // it.
    setInfo(trackInfo("Intro", 95)); // the seek slider
    auto seeked = [](const std::vector<Signal>& signals) {
        for (const auto& s : signals) {
            if (s.member == "Seeked") {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(desktop.waitForSignals(seeked));
    desktop.drain();
    // The signals haven't been cleared since the start, so this also proves that the first
    // information and the two ticks sent no Seeked.
    std::vector<std::int64_t> positions;
    for (const auto& s : desktop.signals) {
        if (s.member == "Seeked") {
            positions.push_back(s.position);
        }
    }
    EXPECT_EQ(positions, std::vector<std::int64_t>{95'000'000});

    // Paused for a minute, the time stands: no jump.
    desktop.signals.clear();
    media::AudioActivity::setPlayerPlaying(this, false);
    // While playing, the expected time would now be 95 + 60 = 155 and the unchanged 95 would count
    // as a jump. Paused, the expected time stays at 95.
    advance(60.0);
    setInfo(trackInfo("Intro", 95));
    desktop.drain();
    EXPECT_FALSE(seeked(desktop.signals));
    media::AudioActivity::setPlayerPlaying(this, false);
}

TEST_F(DesktopMediaControlsTest, TheArtworkIsWrittenAsItsPngInCachesWhenItChanges) {
    publish(controls_);
    Desktop desktop(bus_.address());
    ui::BitmapContext bitmap({8, 8}, 1.0);
    bitmap.context().fillRect({0, 0, 8, 8}, ui::Color::redColor());
    // The encoded bytes are kept so that the file can be compared with them byte for byte.
    const auto cover = bitmap.image()->PNGData();
    // trackInfo has no artwork of its own, so emplace adds the entry. Only the elapsed time varies
    // between calls.
    auto withArtwork = [&](double elapsed) {
        auto info = trackInfo("Intro", elapsed);
        info.emplace(std::string(media::MPMediaItemPropertyArtwork), media::MediaItemArtwork(cover, 8, 8));
        return info;
    };
    setInfo(withArtwork(1));
    ASSERT_TRUE(desktop.waitForSignals(count("Metadata")));
    const auto file = controls_.artworkFile();
    ASSERT_FALSE(file.empty());
    // Two levels up, as the file lies in a folder of its own within the caches folder.
    EXPECT_EQ(file.parent_path().parent_path(), core::Folders::cachesDirectory());
    EXPECT_EQ(file.extension(), ".png");
    // The bytes go to the file as they are, not decoded and encoded again.
    EXPECT_EQ(core::readFile(file), *cover);
    EXPECT_EQ(desktop.metadata().at("mpris:artUrl"), Value("file://" + file.string()));

    // The same cover again (bytes read anew each second): the file stays and nothing is sent.
    desktop.signals.clear();
    advance(1.0);
    // One second on the clock and one in the elapsed time, so neither a seek nor new artwork is
    // seen. A new file name here would also change the metadata and send a signal.
    setInfo(withArtwork(2));
    desktop.drain();
    EXPECT_TRUE(desktop.signals.empty());
    EXPECT_EQ(controls_.artworkFile(), file);

    // Without artwork the file goes.
    setInfo(trackInfo("Intro", 3));
    ASSERT_TRUE(desktop.waitForSignals(count("Metadata")));
    EXPECT_EQ(desktop.metadata().count("mpris:artUrl"), 0u);
    // Checked without a further wait, so the file has to be gone by the time the metadata without
    // it can be read.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DesktopMediaControlsTest, EachMethodBecomesItsRemoteControlEventOnTheMainThread) {
    publish(controls_);
    Desktop desktop(bus_.address());
    struct Case {
        const char* method;
        // Empty for methods that are accepted but lead to no event.
        std::optional<ui::EventSubtype> subtype;
    };
    const Case cases[] = {
        {"Play", ui::EventSubtype::remoteControlPlay},
        {"Pause", ui::EventSubtype::remoteControlPause},
        {"Stop", ui::EventSubtype::remoteControlStop},
        {"PlayPause", ui::EventSubtype::remoteControlTogglePlayPause},
        {"Next", ui::EventSubtype::remoteControlNextTrack},
        {"Previous", ui::EventSubtype::remoteControlPreviousTrack},
        {"Seek", std::nullopt},
        {"SetPosition", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        delegate_->subtypes.clear();
        // Only these two methods take arguments: an offset, or a track id with a position.
        // Wrapping the name in a string_view compares the text and not the pointers.
        const std::string types = c.method == std::string_view("Seek")          ? "x"
                                  : c.method == std::string_view("SetPosition") ? "ox"
                                                                                : "";
        // The number is sent for the two seeking methods and left out for the others. An empty
        // answer means success.
        EXPECT_EQ(desktop.call(kPlayer, c.method, types.c_str(), 5'000'000), "");
        if (c.subtype) {
            // The method's reply doesn't wait for the event, which is delivered when the main run
            // loop turns on this thread. The limit of 5 seconds keeps a lost event from hanging
            // the test.
            ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !delegate_->subtypes.empty(); },
                                                       core::Duration(5)));
            EXPECT_EQ(delegate_->subtypes, std::vector<ui::EventSubtype>{*c.subtype});
        } else {
            // One turn gives an event that was queued by mistake the chance to show up.
            core::RunLoop::main().runOnce();
            EXPECT_TRUE(delegate_->subtypes.empty()) << "does nothing";
        }
    }
    // Answered with an error and not silently accepted, in line with the empty list of URI
    // schemes.
    EXPECT_EQ(desktop.call(kPlayer, "OpenUri", "s", 0, "file:///tmp/x.mp3"), SD_BUS_ERROR_NOT_SUPPORTED);
    // Raise and Quit succeed but do nothing, matching CanRaise and CanQuit, which are false.
    EXPECT_EQ(desktop.call(kRoot, "Raise"), "");
    EXPECT_EQ(desktop.call(kRoot, "Quit"), "");
    core::RunLoop::main().runOnce();
    EXPECT_TRUE(delegate_->subtypes.empty());
}

TEST_F(DesktopMediaControlsTest, ASecondPlayerTakesItsInstanceName) {
    publish(controls_);
    DesktopMediaControls second;
    // The plain name is taken by the first player on the same bus, so this one has to fall back
    // instead of failing.
    publish(second);
    // With process id 4242 the name would be kBusName followed by ".instance4242". The ending
    // keeps players of different processes apart.
    EXPECT_EQ(second.busName(),
              std::string(DesktopMediaControls::kBusName) + ".instance" + std::to_string(getpid()));
    Desktop desktop(bus_.address());
    // Sends the calls to the second player, so the Identity below proves that it answers under its
    // own name.
    desktop.name = second.busName();
    EXPECT_EQ(desktop.string(kRoot, "Identity"), "Orvalo");
    second.stop();
}

TEST_F(DesktopMediaControlsTest, ABusThatGoesAwaySaysSoOnceAndLeavesTheApplicationRunning) {
    publish(controls_);
    // Starts before the bus ends, so the message can't slip out uncaptured.
    testing::internal::CaptureStderr();
    bus_.end();
    for (int i = 0; i < 500 && controls_.status() != Status::off; ++i) {
        usleep(10'000);
    }
    // Reached without a call to stop(): the controls notice the loss by themselves.
    EXPECT_EQ(controls_.status(), Status::off);
    // New information and a stop with no bus must not add a line; the exact comparison of the
    // output below proves that.
    setInfo(trackInfo("Intro", 1)); // nothing more happens
    controls_.stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Desktop media controls: off (the session bus went away)\n");
}

// Without a session bus: off at once, with one console line and no error.
TEST(DesktopMediaControlsWithoutBusTest, StaysOffWithOneConsoleLine) {
    // An address goes through the test entry point; without one, start() looks at the environment
    // as the application would.
    struct Case {
        const char* name;
        std::optional<std::string> address; // the test entry point's, or the environment's when none
        const char* environment;            // DBUS_SESSION_BUS_ADDRESS, or unset
        const char* line;
    };
    // With no address set, sd-bus looks for a bus in XDG_RUNTIME_DIR. Pointing that at an empty
    // folder keeps the test from finding the real session bus of whoever runs it.
    testsupport::TempDir runtime; // a runtime folder without a bus in it
    const std::string missing = "unix:path=" + (runtime / "no-bus").string();
    const Case cases[] = {
        {"disabled", std::nullopt,
         "disabled:", "Desktop media controls: off (the session bus is disabled)\n"},
        {"unset", std::nullopt, nullptr,
         "Desktop media controls: off (no session bus: No such file or directory)\n"},
        {"no socket", missing, nullptr,
         "Desktop media controls: off (no session bus: No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment != nullptr) {
            setenv("DBUS_SESSION_BUS_ADDRESS", c.environment, 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // Before the controls are made, so anything printed while they start is captured too.
        testing::internal::CaptureStderr();
        DesktopMediaControls controls;
        const auto begun = std::chrono::steady_clock::now();
        c.address ? controls.startForTesting(*c.address) : controls.start();
        // Measured on the real clock, as start() is called at launch and must not hold it up while
        // it looks for a bus.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(100)) << "no delay";
        for (int i = 0; i < 500 && controls.status() == Status::connecting; ++i) {
            usleep(10'000);
        }
        EXPECT_EQ(controls.status(), Status::off);
        // Changing the information while the controls are off must neither fail nor print a second
        // line.
        media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(trackInfo("Intro", 1));
        core::RunLoop::main().runOnce();
        controls.stop();
        // stop() still moves on from off to stopped, so the two states stay distinct.
        EXPECT_EQ(controls.status(), Status::stopped);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // The information is shared by the process and would otherwise be there already when the
        // next case starts.
        media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    }
    // The variables belong to the whole process, and the folder one of them names is deleted when
    // the test ends.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace

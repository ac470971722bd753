/*
 * Shows the application to the desktop as an MPRIS player on the session bus and turns the
 * desktop's commands into remote-control events. On the main thread, refresh builds a snapshot,
 * stores it under the mutex with a new version and wakes the bus thread through an eventfd. The
 * bus thread takes a copy, compares it with what it published before and signals the differences;
 * property reads are answered from that copy and need no lock. Commands go the other way, posted
 * to the main run loop. Stopping detaches the change handlers, sets the stop flag, wakes the
 * thread and joins it, in that order.
 */
#include "services/DesktopMediaControls.h"

#include "core/Files.h"
#include "core/Folders.h"
#include "core/RunLoop.h"
#include "core/Strings.h"
#include "media/AudioActivity.h"
#include "media/NowPlayingInfoCenter.h"
#include "net/URL.h"
#include "ui/Application.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace services {

namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// How far the elapsed time may stray from where playing on would have taken it before it counts
// as a jump (the information is refreshed about once a second while playing).
constexpr double kJumpTolerance = 1.5;
// The longest wait for an answer of the bus itself (the name request).
constexpr std::uint64_t kBusCallTimeout = 5'000'000; // µs

// What the desktop is shown: a copy of the now-playing information made valid for the bus, with
// the playing state and the counters of tracks and jumps.
struct Snapshot {
    bool hasInfo = false;
    std::optional<std::string> title, album, artist;
    std::optional<std::int64_t> length; // µs
    // Shared and not copied, so taking a snapshot under the lock does not copy the image's bytes.
    std::shared_ptr<const std::string> artwork;
    std::int64_t position = 0; // µs
    bool playing = false;
    std::uint64_t track = 0; // changes with the track
    std::uint64_t jumps = 0; // changes when the elapsed time jumps

    // Missing information wins over the playing state: audio that plays without any is shown as
    // "Stopped".
    const char* playbackStatus() const { return !hasInfo ? "Stopped" : playing ? "Playing" : "Paused"; }
    // The artwork is left out, so a picture that arrives late does not make a new track. Two
    // snapshots without information do not count as the same track.
    bool sameTrackAs(const Snapshot& o) const {
        return hasInfo && o.hasInfo && title == o.title && album == o.album && artist == o.artist &&
               length == o.length;
    }
};

// Comparing the pointers first spares the byte comparison in the usual case; equal bytes in
// another buffer still count as the same picture, so the file is not written again.
bool sameBytes(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    return a == b || (a && b && *a == *b);
}

std::optional<std::string> text(const media::NowPlayingInfo& info, std::string_view key) {
    const auto it = info.find(key);
    if (it == info.end()) {
        return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&it->second)) {
        // The bus accepts only valid UTF-8 in strings, and one bad string would make the whole
        // metadata reply fail.
        return core::validUTF8(*s);
    }
    return std::nullopt;
}

std::optional<double> seconds(const media::NowPlayingInfo& info, std::string_view key) {
    const auto it = info.find(key);
    if (it == info.end()) {
        return std::nullopt;
    }
    if (const auto* d = std::get_if<double>(&it->second)) {
        // Infinity and NaN are dropped here because microseconds could not convert NaN to an
        // integer with a defined result.
        return std::isfinite(*d) ? std::optional(*d) : std::nullopt;
    }
    if (const auto* i = std::get_if<std::int64_t>(&it->second)) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

// Negative times become 0 and 1.5 becomes 1,500,000. The limit lies just under the largest 64-bit
// signed value (about 9.22e18), since casting a larger double would be undefined.
std::int64_t microseconds(double s) {
    constexpr double kLimit = 9.2e18;
    const double us = std::round(std::max(s, 0.0) * 1e6);
    return us >= kLimit ? static_cast<std::int64_t>(kLimit) : static_cast<std::int64_t>(us);
}

std::string describe(int negativeErrno) { return std::generic_category().message(-negativeErrno); }

// The one console line (on the error stream, beside the application's own output).
void sayOff(const std::string& why) {
    std::fprintf(stderr, "Desktop media controls: off (%s)\n", why.c_str());
}

// sd_bus_get_timeout answers a point in time on the monotonic clock, so waitFor has to compare it
// with this same clock.
std::uint64_t monotonicMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000;
}

} // namespace

// What the main thread, the change handlers and the bus thread share.
struct DesktopMediaControls::Shared {
    // Guarded by mutex.
    std::mutex mutex;
    Snapshot snapshot;
    // Goes up with each refresh, which lets publish see under the lock whether there is anything
    // new.
    std::uint64_t version = 0;
    std::string busName;
    std::filesystem::path artworkFile;

    // Wakes add up in the eventfd's counter and a single read clears them, so several refreshes in
    // a row cost one round of the bus thread. That thread holds its own reference to Shared, so
    // the descriptor stays open while it is polled.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopRequested{false};

    // Main thread only: the last snapshot made and where playing on takes the elapsed time.
    Snapshot last;
    // The number last given out. The first track gets 1, which leaves 0 to mean that there is no
    // information.
    std::uint64_t tracks = 0;
    // The centre's update count at the last refresh; it tells new information from a mere change
    // between playing and paused.
    std::uint64_t infoUpdates = 0;
    double expectedPosition = 0; // seconds
    core::TimePoint lastRefresh{};

    ~Shared() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
    }

    void refresh();
};

// Must run on the main thread, because the members it compares with are not guarded by the mutex.
// The lock is taken for the final hand-over alone, so the bus thread is not held up while the
// snapshot is made.
void DesktopMediaControls::Shared::refresh() {
    auto& center = media::NowPlayingInfoCenter::defaultCenter();
    const std::uint64_t updates = center.updateCount();
    const auto info = center.nowPlayingInfo();
    const core::TimePoint now = core::RunLoop::main().now();

    Snapshot next;
    next.playing = media::AudioActivity::isPlaying();
    double elapsed = 0;
    if (info) {
        next.hasInfo = true;
        next.title = text(*info, media::MPMediaItemPropertyTitle);
        next.album = text(*info, media::MPMediaItemPropertyAlbumTitle);
        next.artist = text(*info, media::MPMediaItemPropertyArtist);
        if (const auto duration = seconds(*info, media::MPMediaItemPropertyPlaybackDuration)) {
            next.length = microseconds(*duration);
        }
        elapsed =
            std::max(seconds(*info, media::MPNowPlayingInfoPropertyElapsedPlaybackTime).value_or(0), 0.0);
        next.position = microseconds(elapsed);
        const auto art = info->find(media::MPMediaItemPropertyArtwork);
        if (art != info->end()) {
            if (const auto* artwork = std::get_if<media::MediaItemArtwork>(&art->second)) {
                if (!artwork->encodedImage().empty()) {
                    next.artwork = artwork->sharedEncodedImage();
                }
            }
        }
    }

    const bool sameTrack = next.sameTrackAs(last);
    // Track A gets 1 and keeps it while its fields stay equal, B gets 2, no information gives 0,
    // and B coming back after that gets 3.
    next.track = !next.hasInfo ? 0 : sameTrack ? last.track : ++tracks;
    next.jumps = last.jumps;
    const bool infoChanged = updates != infoUpdates;
    // The last state counts, not the new one, because it tells whether the time since the last
    // refresh was spent playing.
    const double expected =
        expectedPosition + (last.playing ? std::chrono::duration<double>(now - lastRefresh).count() : 0.0);
    // With 10 s expected a second ago and playing since, 11 is expected now: an elapsed time of
    // 11.2 is normal, while 40 is a jump. Without new information the elapsed time is the old one,
    // and comparing it would look like a jump backwards.
    if (sameTrack && infoChanged && std::abs(elapsed - expected) > kJumpTolerance) {
        ++next.jumps;
    }
    // New information sets the clock right; otherwise the calculated time is carried on, so a
    // pause between two updates is counted correctly.
    expectedPosition = infoChanged || !next.hasInfo ? elapsed : expected;
    infoUpdates = updates;
    lastRefresh = now;
    // This copy has to come before next is moved from below.
    last = next;
    {
        std::lock_guard lock(mutex);
        snapshot = std::move(next);
        ++version;
    }
    // The wake comes after the new version is stored, so the thread it wakes finds the snapshot.
    wake();
}

// ---------------------------------------------------------------------------------------------
// The bus thread.

namespace {

// The bus thread's own state; the object callbacks get it as their user data.
struct BusSide {
    // Only the bus thread touches these fields, the object callbacks included, since they run
    // inside sd_bus_process. The callbacks keep a pointer to this object, so it must outlive the
    // bus connection.
    sd_bus* bus = nullptr;
    Snapshot published;
    std::uint64_t version = 0;
    std::filesystem::path artworkFile;
    std::string artworkURL;
};

// ---- Commands

void postRemoteControlEvent(ui::EventSubtype subtype) {
    // The application is used on the main thread, so the event is queued there. The bus reply goes
    // out without waiting and does not mean that the command has been carried out.
    core::RunLoop::main().post(
        [subtype] { ui::Application::sharedApplication().sendRemoteControlEvent(subtype); });
}

// sd-bus takes plain function pointers, which cannot capture anything, so the event is a template
// argument and each command gets its own function.
template <ui::EventSubtype subtype> int remoteControlMethod(sd_bus_message* m, void*, sd_bus_error*) {
    postRemoteControlEvent(subtype);
    return sd_bus_reply_method_return(m, "");
}

// Answers success without doing anything, so that a desktop which calls these methods gets no
// error.
int ignoredMethod(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int openUri(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_NOT_SUPPORTED, "This player opens no addresses.");
}

// ---- Properties

int appendBool(sd_bus_message* reply, bool value) { return sd_bus_message_append(reply, "b", value ? 1 : 0); }

int rootProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    const std::string_view name(property);
    if (name == "Identity") {
        return sd_bus_message_append(reply, "s", std::string(DesktopMediaControls::kIdentity).c_str());
    }
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
        // For an array, sd-bus takes the number of items first; 0 makes an empty list.
        return sd_bus_message_append(reply, "as", 0);
    }
    return appendBool(reply, false); // CanQuit, CanRaise, HasTrackList
}

// Writes one dictionary entry, a key and a variant holding the value; the first failure skips the
// remaining steps and is returned. The values pass through C variable arguments, so their types
// must fit the type string exactly: "x" needs a 64-bit integer, and "as" needs a count followed by
// that many strings.
int appendEntry(sd_bus_message* m, const char* key, const char* type, const auto&... value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) {
        r = sd_bus_message_append(m, "s", key);
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(m, 'v', type);
    }
    if (r >= 0) {
        r = sd_bus_message_append(m, type, value...);
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(m);
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(m);
    }
    return r;
}

// Fields that are not known are left out rather than sent empty, while the track id is there in
// either case.
int appendMetadata(sd_bus_message* m, const BusSide& side) {
    const Snapshot& s = side.published;
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r < 0) {
        return r;
    }
    if (!s.hasInfo) {
        r = appendEntry(m, "mpris:trackid", "o", kNoTrack);
    } else {
        // A number makes a valid last element of an object path, and it changes with the track,
        // which is how desktops tell one track from the next.
        const std::string trackID = "/org/orvalo/track/" + std::to_string(s.track);
        r = appendEntry(m, "mpris:trackid", "o", trackID.c_str());
        if (r >= 0 && s.title) {
            r = appendEntry(m, "xesam:title", "s", s.title->c_str());
        }
        if (r >= 0 && s.album) {
            r = appendEntry(m, "xesam:album", "s", s.album->c_str());
        }
        if (r >= 0 && s.artist) {
            // MPRIS wants a list of artists; the 1 is the number of strings that follow.
            r = appendEntry(m, "xesam:artist", "as", 1, s.artist->c_str());
        }
        if (r >= 0 && s.length) {
            r = appendEntry(m, "mpris:length", "x", *s.length);
        }
        if (r >= 0 && !side.artworkURL.empty()) {
            r = appendEntry(m, "mpris:artUrl", "s", side.artworkURL.c_str());
        }
    }
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// sd-bus calls this both for a client's read and while publish emits a change, so both get the
// same published values. A name without a branch of its own is answered as a boolean, so a new
// property of another type needs a branch here.
int playerProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                   void* userdata, sd_bus_error*) {
    const auto& side = *static_cast<const BusSide*>(userdata);
    const Snapshot& s = side.published;
    const std::string_view name(property);
    if (name == "PlaybackStatus") {
        return sd_bus_message_append(reply, "s", s.playbackStatus());
    }
    if (name == "Metadata") {
        return appendMetadata(reply, side);
    }
    if (name == "Position") {
        return sd_bus_message_append(reply, "x", s.position);
    }
    if (name == "Rate" || name == "Volume" || name == "MinimumRate" || name == "MaximumRate") {
        // Equal minimum and maximum rates tell the desktop that the speed cannot be changed.
        return sd_bus_message_append(reply, "d", 1.0);
    }
    if (name == "CanPlay" || name == "CanPause" || name == "CanGoNext" || name == "CanGoPrevious") {
        return appendBool(reply, s.hasInfo);
    }
    return appendBool(reply, name == "CanControl"); // CanSeek false, CanControl true
}

// Rate and Volume may be set; they stay 1.
int ignoredSetting(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*,
                   sd_bus_error*) {
    // The value is read so that a message of another type gives an error; the number itself is
    // dropped.
    double ignored = 0;
    return sd_bus_message_read(value, "d", &ignored);
}

// Properties marked constant are not announced again. Each name that publish puts in its change
// list must carry the other flag, or sd-bus refuses to emit it.
constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// sd-bus keeps a pointer to the table and does not copy it, so it has to live as long as the
// connection; the same holds for the player's table.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", ignoredMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", ignoredMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", rootProperty, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", rootProperty, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", rootProperty, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", rootProperty, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", rootProperty, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", rootProperty, 0, kConst),
    SD_BUS_VTABLE_END,
};

// The type string of each property must match what playerProperty appends for it, or the read
// fails. The unprivileged flag lets ordinary callers on the bus use the commands.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", remoteControlMethod<ui::EventSubtype::remoteControlNextTrack>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", remoteControlMethod<ui::EventSubtype::remoteControlPreviousTrack>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", remoteControlMethod<ui::EventSubtype::remoteControlPause>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", remoteControlMethod<ui::EventSubtype::remoteControlTogglePlayPause>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", remoteControlMethod<ui::EventSubtype::remoteControlStop>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", remoteControlMethod<ui::EventSubtype::remoteControlPlay>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", ignoredMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", ignoredMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", openUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", playerProperty, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", playerProperty, ignoredSetting, 0, kChanges),
    SD_BUS_PROPERTY("Metadata", "a{sv}", playerProperty, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", playerProperty, ignoredSetting, 0, kChanges),
    SD_BUS_PROPERTY("Position", "x", playerProperty, 0, 0), // read when wanted; no signal
    SD_BUS_PROPERTY("MinimumRate", "d", playerProperty, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", playerProperty, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", playerProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", playerProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", playerProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", playerProperty, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", playerProperty, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", playerProperty, 0, kConst),
    SD_BUS_VTABLE_END,
};

// ---- The artwork file

const char* extensionOf(const std::string& bytes) {
    // The first bytes decide, whatever the image was called. Any other format gets no extension
    // and therefore no file.
    if (bytes.rfind("\x89PNG", 0) == 0) {
        return ".png";
    }
    if (bytes.rfind("\xff\xd8\xff", 0) == 0) {
        return ".jpg";
    }
    return nullptr;
}

// Writes the artwork under a name of its own (desktops keep images by their address), removing
// the one before; without artwork, or when it cannot be written, there is none.
void updateArtworkFile(BusSide& side, const std::shared_ptr<const std::string>& artwork) {
    std::error_code ignored;
    if (!side.artworkFile.empty()) {
        std::filesystem::remove(side.artworkFile, ignored);
    }
    // Both are emptied before anything can fail, so an early return leaves no address that points
    // to a removed file.
    side.artworkFile.clear();
    side.artworkURL.clear();
    const char* extension = artwork ? extensionOf(*artwork) : nullptr;
    if (extension == nullptr) {
        return;
    }
    char name[48];
    // The name comes from a hash of the bytes, so another picture gets another address. The
    // longest name takes 8 + 16 + 4 characters and the closing zero, 29 of the 48 bytes.
    std::snprintf(name, sizeof name, "artwork-%016zx%s", std::hash<std::string>{}(*artwork), extension);
    const auto folder = core::Folders::cachesDirectory() / "MediaControls";
    std::filesystem::create_directories(folder, ignored);
    const auto file = folder / name;
    // Path and address are set after the write has succeeded, so the metadata does not offer an
    // image that is not there.
    if (core::writeFileAtomically(file, *artwork)) {
        side.artworkFile = file;
        side.artworkURL = net::URL::fileURL(file).absoluteString();
    }
}

// Takes the latest snapshot and tells the desktop what changed since the last one.
void publish(BusSide& side, DesktopMediaControls::Shared& shared, bool announce) {
    Snapshot next;
    {
        std::lock_guard lock(shared.mutex);
        // Most rounds of the bus thread are caused by bus traffic and end here. The first call,
        // with announce false, goes on regardless, because the getters need a snapshot before the
        // objects are registered.
        if (shared.version == side.version && !announce) {
            return;
        }
        next = shared.snapshot;
        side.version = shared.version;
    }
    // This refers to side.published itself, so every comparison has to be made before the new
    // snapshot is moved in.
    const Snapshot& was = side.published;
    std::vector<const char*> changed;
    const bool artworkChanged = !sameBytes(next.artwork, was.artwork);
    if (artworkChanged) {
        updateArtworkFile(side, next.artwork);
    }
    if (artworkChanged || next.hasInfo != was.hasInfo || next.track != was.track || next.title != was.title ||
        next.album != was.album || next.artist != was.artist || next.length != was.length) {
        changed.push_back("Metadata");
    }
    // The status texts are compared rather than the playing flags: without information, a change
    // of the flag leaves "Stopped" as it was.
    if (std::strcmp(next.playbackStatus(), was.playbackStatus()) != 0) {
        changed.push_back("PlaybackStatus");
    }
    if (next.hasInfo != was.hasInfo) {
        for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
            changed.push_back(name);
        }
    }
    // Clients are told of a jump within one track; a new track is announced through its metadata
    // instead. Several jumps between two rounds give one signal with the latest position.
    const bool jumped = next.jumps != was.jumps && next.hasInfo && next.track == was.track;
    {
        // The lock is taken a second time so that it is not held while the artwork is written,
        // which would make the main thread wait for the disk.
        std::lock_guard lock(shared.mutex);
        shared.artworkFile = side.artworkFile;
    }
    // Has to come before the signals: emitting a property change makes sd-bus call playerProperty
    // for the values, and that reads side.published.
    side.published = std::move(next);
    if (!announce) {
        return;
    }
    if (!changed.empty()) {
        // sd-bus reads the list up to a null pointer.
        changed.push_back(nullptr);
        sd_bus_emit_properties_changed_strv(side.bus, std::string(DesktopMediaControls::kObjectPath).c_str(),
                                            kPlayerInterface, const_cast<char**>(changed.data()));
    }
    if (jumped) {
        sd_bus_emit_signal(side.bus, std::string(DesktopMediaControls::kObjectPath).c_str(), kPlayerInterface,
                           "Seeked", "x", side.published.position);
    }
}

// Without an address sd-bus finds the user's bus itself; a given one is opened step by step, and
// the first negative result ends the chain. Answers null with why filled in when there is no bus.
sd_bus* connect(const std::optional<std::string>& address, std::string& why) {
    sd_bus* bus = nullptr;
    int r = 0;
    if (!address) {
        r = sd_bus_open_user(&bus);
    } else if (address->rfind("disabled:", 0) == 0) {
        why = "the session bus is disabled";
        return nullptr;
    } else if ((r = sd_bus_new(&bus)) >= 0 && (r = sd_bus_set_address(bus, address->c_str())) >= 0 &&
               (r = sd_bus_set_bus_client(bus, 1)) >= 0) {
        r = sd_bus_start(bus);
    }
    if (r < 0) {
        why = "no session bus: " + describe(r);
        // Unreferencing null is allowed, which covers a failure before the bus object was made.
        sd_bus_unref(bus);
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, kBusCallTimeout);
    return bus;
}

// Asks for the player's name, or for its instance name when another process holds it; answers
// the name held, or empty (with why) when neither could be had.
std::string requestName(sd_bus* bus, std::string& why) {
    const std::string name(DesktopMediaControls::kBusName);
    // Without flags the request does not queue behind another owner, so a name in use comes back
    // at once as -EEXIST.
    int r = sd_bus_request_name(bus, name.c_str(), 0);
    if (r >= 0) {
        return name;
    }
    if (r == -EEXIST) {
        // The process id keeps instances apart: process 4321 adds ".instance4321". The word before
        // the number is needed because a part of a bus name may not begin with a digit.
        const std::string instance = name + ".instance" + std::to_string(getpid());
        r = sd_bus_request_name(bus, instance.c_str(), 0);
        if (r >= 0) {
            return instance;
        }
    }
    why = "the bus name was refused: " + describe(r);
    return {};
}

// Publishes the two interfaces with the latest snapshot and asks for the name; answers the name
// held, or empty (with why).
std::string setUpPlayer(BusSide& side, DesktopMediaControls::Shared& shared, std::string& why) {
    // The order matters: first the snapshot, then the objects, last the name. A desktop that sees
    // the name appear can read complete properties straight away.
    publish(side, shared, false);
    const std::string path(DesktopMediaControls::kObjectPath);
    int r = sd_bus_add_object_vtable(side.bus, nullptr, path.c_str(), kRootInterface, kRootVtable, &side);
    if (r >= 0) {
        r = sd_bus_add_object_vtable(side.bus, nullptr, path.c_str(), kPlayerInterface, kPlayerVtable, &side);
    }
    if (r < 0) {
        why = "the player could not be set up: " + describe(r);
        return {};
    }
    return requestName(side.bus, why);
}

void setBusName(DesktopMediaControls::Shared& shared, const std::string& name) {
    std::lock_guard lock(shared.mutex);
    shared.busName = name;
}

// Waits until the main thread wakes the bus thread, or the bus has something to read or write or
// a time-out of its own falls due.
void waitFor(sd_bus* bus, int wakeFd) {
    // The second entry stays unused when there is no bus; the thread then sleeps without a time
    // limit until the main thread wakes it.
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
    int timeout = -1;
    nfds_t count = 1;
    if (bus != nullptr) {
        // Asked anew each time, because sd-bus wants to write only while it has messages waiting
        // to go out.
        fds[1] = {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0};
        count = 2;
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
            const std::uint64_t now = monotonicMicroseconds();
            // Rounded up, so 1500 µs left gives 2 ms; rounding down would wake too early and spin.
            // The cap of a minute keeps the value within an int, and the caller's loop simply
            // waits again.
            timeout = until <= now
                          ? 0
                          : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60'000));
        }
    }
    if (poll(fds, count, timeout) > 0 && (fds[0].revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        // Clears the counter; otherwise the descriptor would stay readable and each later poll
        // would return at once.
        [[maybe_unused]] const auto got = read(wakeFd, &value, sizeof value);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

DesktopMediaControls::DesktopMediaControls() = default;

// Destroying a std::thread that has not been joined ends the process, so the destructor stops it
// first.
DesktopMediaControls::~DesktopMediaControls() { stop(); }

void DesktopMediaControls::start() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A disabled address is handed on so that connect can say so; anything else, set or not, is
    // left for sd-bus to look up.
    if (address != nullptr && std::string_view(address).rfind("disabled:", 0) == 0) {
        startThread(std::string(address));
    } else {
        startThread(std::nullopt);
    }
}

void DesktopMediaControls::startForTesting(std::string address) { startThread(std::move(address)); }

void DesktopMediaControls::startThread(std::optional<std::string> address) {
    core::RunLoop::main().assertMainThread();
    // A second start while the thread is running changes nothing.
    if (thread_.joinable()) {
        return;
    }
    // Each start gets its own state, so a refresh still queued from an earlier run finds its weak
    // pointer expired and does nothing.
    shared_ = std::make_shared<Shared>();
    status_ = Status::connecting;
    // The handlers may be called on any thread; the snapshot is made on the main thread.
    std::weak_ptr<Shared> weak = shared_;
    auto changed = [weak] {
        auto refreshOnMain = [weak] {
            if (auto shared = weak.lock()) {
                shared->refresh();
            }
        };
        if (core::isMainThread()) {
            refreshOnMain();
        } else {
            core::RunLoop::main().post(refreshOnMain);
        }
    };
    media::NowPlayingInfoCenter::defaultCenter().setChangeHandler(changed);
    media::AudioActivity::setChangeHandler(changed);
    // Done before the thread exists, so its first publish finds a real snapshot.
    shared_->refresh();

    thread_ =
        std::thread([this, shared = shared_, address = std::move(address)] { runBus(*shared, address); });
}

// Runs the whole life of the bus thread. When there is no bus or no name, the thread does not end
// but sleeps in waitFor until stop wakes it; it does not try to connect again.
void DesktopMediaControls::runBus(Shared& shared, const std::optional<std::string>& address) {
    std::string why;
    BusSide side;
    side.bus = connect(address, why);
    const std::string name = side.bus != nullptr ? setUpPlayer(side, shared, why) : std::string();
    if (name.empty()) {
        // Answers null, which the loop below takes as having no bus.
        side.bus = sd_bus_flush_close_unref(side.bus);
        status_ = Status::off;
        sayOff(why);
    } else {
        setBusName(shared, name);
        status_ = Status::published;
    }
    while (!shared.stopRequested) {
        if (side.bus != nullptr) {
            int r = 0;
            // One call handles at most one message, so it is repeated until nothing is left;
            // messages already read into memory would not wake the poll.
            while ((r = sd_bus_process(side.bus, nullptr)) > 0) {
            }
            if (r < 0 || sd_bus_is_open(side.bus) <= 0) {
                side.bus = sd_bus_flush_close_unref(side.bus);
                setBusName(shared, "");
                status_ = Status::off;
                sayOff("the session bus went away");
                // Goes back to the stop check and then waits without the bus, so a lost connection
                // is reported once.
                continue;
            }
            publish(side, shared, true);
        }
        // A refresh that comes between publish and this wait is not lost, as the eventfd is
        // already readable by then.
        waitFor(side.bus, shared.wakeFd);
    }
    // The connection is closed before the image is removed, so the player has left the bus by the
    // time its artwork goes.
    sd_bus_flush_close_unref(side.bus);
    std::error_code ignored;
    if (!side.artworkFile.empty()) {
        std::filesystem::remove(side.artworkFile, ignored);
    }
}

void DesktopMediaControls::stop() {
    if (!thread_.joinable()) {
        return;
    }
    media::NowPlayingInfoCenter::defaultCenter().setChangeHandler(nullptr);
    media::AudioActivity::setChangeHandler(nullptr);
    // The flag is set before the wake. The other way round, the thread could wake, find the flag
    // unset and go back to sleep, and the join would not return.
    shared_->stopRequested = true;
    shared_->wake();
    thread_.join();
    shared_.reset();
    // Set after the join, so the thread can no longer overwrite it.
    status_ = Status::stopped;
}

std::string DesktopMediaControls::busName() const {
    // There is no shared state before a start or after a stop. The pointer itself is not guarded
    // by the mutex, so this belongs on the thread that starts and stops.
    if (!shared_) {
        return {};
    }
    std::lock_guard lock(shared_->mutex);
    return shared_->busName;
}

std::filesystem::path DesktopMediaControls::artworkFile() const {
    if (!shared_) {
        return {};
    }
    std::lock_guard lock(shared_->mutex);
    return shared_->artworkFile;
}

} // namespace services

#pragma once

// The desktop's media controls: the application as a media player on the session bus (the MPRIS 2
// interface that panels, lock screens and media-key services drive), under the name
// "org.mpris.MediaPlayer2.orvalo" (".instance<pid>" after it when another process holds that one)
// at "/org/mpris/MediaPlayer2".
//
// What it shows comes from the now-playing information (media::NowPlayingInfoCenter) and from
// whether the application's audio plays (media::AudioActivity): whenever either changes, the
// main thread makes a snapshot of them, under a lock, and wakes the bus thread. The bus thread
// owns the connection (sd-bus, which has no thread of its own): it answers every call from its
// copy of the latest snapshot, writes the artwork as a file in the Caches folder when it changes,
// and sends PropertiesChanged for every change but the position, and Seeked when the elapsed time
// jumps. The commands (Play, Pause, Stop, PlayPause, Next, Previous) go to the main queue as
// remote-control events of the shared application; Seek and SetPosition do nothing, and OpenUri
// is refused. Without a session bus (none in the environment, "disabled:", or a bus that goes
// away later) it writes one console line (on the error stream) and does nothing else.
//
// start() and stop() are called on the main thread; stopping (or destroying) joins the bus thread.
// The change handlers of the information and of the audio activity are the controls' own while
// they run (one set of controls per process).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace services {

class DesktopMediaControls {
  public:
    static constexpr std::string_view kBusName = "org.mpris.MediaPlayer2.orvalo";
    static constexpr std::string_view kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr std::string_view kIdentity = "Orvalo";

    enum class Status {
        stopped,    // not started, or stopped
        connecting, // the bus thread is connecting and asking for the name
        published,  // on the bus under busName()
        off,        // no session bus (or it went away): nothing more happens until stop()
    };

    DesktopMediaControls();
    ~DesktopMediaControls();
    DesktopMediaControls(const DesktopMediaControls&) = delete;
    DesktopMediaControls& operator=(const DesktopMediaControls&) = delete;

    // Starts the bus thread on the session bus of the environment; returns at once. Does nothing
    // while started.
    void start();
    // The same on the bus at `address` (a D-Bus address such as "unix:path=..."), for tests.
    void startForTesting(std::string address);
    // Stops the bus thread, leaving the bus, and joins it.
    void stop();

    Status status() const { return status_.load(); }
    // The name held on the bus while published; empty otherwise.
    std::string busName() const;
    // The artwork file the desktop is shown now (tests look at it); empty without artwork.
    std::filesystem::path artworkFile() const;

    // The state that the main thread, the change handlers and the bus thread share.
    struct Shared;

  private:
    void startThread(std::optional<std::string> address);
    // The bus thread: connects, publishes, then serves the bus and the snapshot until stopped.
    void runBus(Shared& shared, const std::optional<std::string>& address);

    std::shared_ptr<Shared> shared_;
    std::atomic<Status> status_{Status::stopped};
    std::thread thread_;
};

} // namespace services

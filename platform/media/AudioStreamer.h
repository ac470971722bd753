#pragma once

// The streaming audio player: plays the MP3 stream of one HTTP(S) URL from its beginning (again
// when started once more after it has come back to idle). start() runs two
// threads of its own: the reading thread fetches the stream with libcurl (GET, redirects followed,
// the system's proxy settings, TLS verified against the process's shared certificate store of
// net::TrustStore) into 24 buffers of 2048 bytes; the output thread feeds the filled
// buffers to libmpg123 and writes the samples to an audio output. The player passes through ten
// numbered states with a stop reason; every change calls the state observers synchronously on
// the thread that made it (the reading or output thread for changes that the stream drives, the
// caller's for start, pause and stop) and then posts AudioStreamerStatusChangedNotification on the
// main thread. Observers must return promptly, must not call stop() and must not release the last
// reference to the player. The operations may be called from any thread; the application calls
// them on the main thread. Destroying a player that runs stops it and joins its threads.

#include "media/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace media {

class Mp3Decoder;

// Posted on the main thread after every state change, with the stream player as the object.
inline constexpr std::string_view AudioStreamerStatusChangedNotification =
    "AudioStreamerStatusChangedNotification";

enum class AudioStreamerState : int {
    initialized = 0,            // also idle again once its threads have ended
    startingFileThread = 1,     // start() is starting the reading thread
    waitingForData = 2,         // the stream is open; too little has arrived to start
    flushingEOF = 3,            // the whole stream has arrived; its end is being played
    waitingForQueueToStart = 4, // enough has arrived; the audio output is starting
    playing = 5,
    buffering = 6, // out of data while playing
    stopping = 7,
    stopped = 8,
    paused = 9,
};

enum class AudioStreamerStopReason : int {
    none = 0,
    endOfFile = 1,
    userAction = 2, // stop()
    error = 3,
    temporary = 4, // a seek
};

enum class AudioStreamerErrorCode : int {
    none = 0,
    readStreamSetUpFailed,   // the URL or the transfer could not be set up, the extra trusted CA
                             // file included (the alert's case)
    networkConnectionFailed, // connecting, TLS, an HTTP error status or the connection failing
    audioDataNotFound,       // the stream ended without audio
    audioDecodingFailed,
    audioOutputFailed,
};

// The one alert of the stream player: shown when its read stream cannot be set up.
struct AudioStreamerAlert {
    std::string title;
    std::string message;
    std::string button;
    bool operator==(const AudioStreamerAlert&) const = default;
};

class AudioStreamer : public std::enable_shared_from_this<AudioStreamer> {
  public:
    using StateObserver = std::function<void(AudioStreamer& streamer)>;
    using ObserverToken = std::uint64_t;
    using AlertPresenter = std::function<void(const AudioStreamerAlert& alert)>;

    static constexpr int kBufferCount = 24;
    // The size of each buffer: an MP3 stream states no bound on its packet size.
    static constexpr std::size_t kBufferSize = 2048;
    // Filled buffers needed before the output starts (or starts again after buffering).
    static constexpr int kBuffersToStart = 8;

    static std::shared_ptr<AudioStreamer> create(std::string url);
    ~AudioStreamer();
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    // From idle: starts the threads and the stream. From paused: resumes. Otherwise nothing.
    void start();
    // Playing (also while playing out the end of the stream) becomes paused; paused becomes
    // playing again (and goes on playing out the end when the whole stream has arrived);
    // otherwise nothing.
    void pause();
    // Stops (stop reason user action) and blocks the caller, looking every 0.1 s, until idle.
    void stop();
    // Records a seek to `seconds`, applied by the reading thread within 0.25 s by reopening the
    // stream at the byte offset the time gives at the estimated bit rate. Dropped while the
    // stream's length and bit rate are not known.
    void seekToTime(double seconds);

    // Seconds played, counted from the last seek position; the last value while it is neither
    // playing nor playing out the end of the file.
    double progress();
    // The stream's length in seconds at the estimated bit rate; 0 while unknown.
    double duration() const;

    AudioStreamerState state() const { return state_.load(); }
    AudioStreamerStopReason stopReason() const { return stopReason_.load(); }
    AudioStreamerErrorCode errorCode() const { return errorCode_.load(); }
    bool isPlaying() const { return state() == AudioStreamerState::playing; }
    bool isPaused() const { return state() == AudioStreamerState::paused; }
    bool isIdle() const { return state() == AudioStreamerState::initialized; }
    const std::string& url() const { return url_; }

    // The estimated bit rate in bits per second; 0 while unknown.
    double bitRate() const;
    // The length of the whole stream in bytes, once the server has told it.
    std::optional<std::int64_t> fileLength() const;
    // Where the audio data begins in the stream, once its first frame was decoded.
    std::optional<std::int64_t> dataOffset() const;
    // Whether the reading thread has read as far ahead of the output as it may: the buffers are
    // full (the transfer is held until the output thread frees one) or the whole stream, from its
    // last opening, has arrived. While the output does not play (as when its clock stands still)
    // this comes about as fast as the network delivers.
    bool isReadAheadFull() const;

    // Observers of the state, called synchronously on the thread that changed it.
    ObserverToken addStateObserver(StateObserver observer);
    void removeStateObserver(ObserverToken token);

    // Where the alert goes, on the main thread (the alert layer installs this). Every alert is
    // also recorded, for tests.
    static void setAlertPresenter(AlertPresenter presenter);
    static std::vector<AudioStreamerAlert> recordedAlerts();
    static void clearRecordedAlerts();

    // Public only for std::make_shared; use create().
    struct Private {};
    AudioStreamer(Private, std::string url);

  private:
    struct Transfer;

    // State changes; mutex_ held.
    void setState(AudioStreamerState state);
    void setStopReason(AudioStreamerStopReason reason) { stopReason_ = reason; }
    bool isState(std::initializer_list<AudioStreamerState> states) const;
    double computeProgress();

    void observeInterruptions();
    void presentAlert();
    void failWith(AudioStreamerErrorCode code);
    void wakeReading();

    // The reading thread.
    void runReading();
    void readLoop(Transfer& transfer);
    void applySeek(Transfer& transfer);
    void transferEnded(bool succeeded);
    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* transfer);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* transfer);
    std::size_t takeData(Transfer& transfer, const char* data, std::size_t size);

    // The output thread.
    void runOutput();
    void playFrame(const Mp3Decoder& decoder, std::span<const std::int16_t> frame, std::uint64_t generation,
                   std::optional<AudioFormat>& outputFormat);
    void feedDecoder(Mp3Decoder& decoder, std::uint64_t generation);
    void playOutEnd(std::uint64_t generation);

    // Buffers; mutex_ held.
    std::size_t freeCapacity() const;
    void resetBuffers();
    void completeBuffer();
    void bufferFilled();

    const std::string url_;
    std::unique_ptr<AudioOutput> output_;

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any changed_;
    std::atomic<AudioStreamerState> state_{AudioStreamerState::initialized};
    std::atomic<AudioStreamerStopReason> stopReason_{AudioStreamerStopReason::none};
    std::atomic<AudioStreamerErrorCode> errorCode_{AudioStreamerErrorCode::none};

    std::vector<std::pair<ObserverToken, std::shared_ptr<StateObserver>>> observers_;
    ObserverToken nextObserverToken_ = 1;

    std::thread readingThread_;
    std::thread outputThread_;
    void* multi_ = nullptr; // the reading thread's libcurl multi handle, woken from other threads
    bool stopRequested_ = false;
    bool pausedByInterruption_ = false;

    // The buffers between the reading and the output thread.
    std::vector<std::vector<char>> buffers_;
    std::vector<std::size_t> fill_;
    std::deque<int> freeBuffers_;
    std::deque<int> filledBuffers_;
    int current_ = -1; // the buffer the reading thread fills, or none
    bool endOfStream_ = false;
    bool transferPaused_ = false;
    std::uint64_t generation_ = 0; // counts the openings of the stream; a seek opens it again

    // What is known of the stream.
    std::optional<std::int64_t> fileLength_;
    std::optional<std::int64_t> dataOffset_;
    double bitRate_ = 0;
    int sampleRate_ = 0;

    // Seeking and progress.
    bool seekRequested_ = false;
    double requestedSeekTime_ = 0;
    double seekTime_ = 0;
    std::int64_t framesAtSeek_ = 0;
    double lastProgress_ = 0;
};

} // namespace media

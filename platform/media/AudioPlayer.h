#pragma once

// The local audio player: plays one MP3 file through an audio output (made by
// AudioOutput::makeDefault()), with play, pause, stop, the current time (which seeks when set)
// and the duration, and tells its delegate on the main thread when the file has played to its
// end and when an audio interruption begins and ends (it pauses itself when one begins). Main
// thread only; a worker thread of its own decodes and feeds the output while it plays.

#include "media/AudioOutput.h"
#include "media/MediaError.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

namespace media {

class AudioPlayer;
class Mp3Decoder;

class AudioPlayerDelegate {
  public:
    virtual ~AudioPlayerDelegate() = default;
    // The file played to its end (successfully) or decoding failed part-way (not successfully).
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& /*player*/, bool /*successfully*/) {}
    virtual void audioPlayerBeginInterruption(AudioPlayer& /*player*/) {}
    // options: AVAudioSessionInterruptionOptionShouldResume when the system asks to resume.
    virtual void audioPlayerEndInterruption(AudioPlayer& /*player*/, unsigned /*options*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
  public:
    // A player of the file a "file:" URL names; nothing and an error when the URL is no file URL,
    // or the file cannot be read or holds no MP3 audio, or no audio output can be opened.
    static std::shared_ptr<AudioPlayer> create(std::string_view fileURL, MediaError* error = nullptr);
    static std::shared_ptr<AudioPlayer> createWithContentsOfFile(const std::filesystem::path& path,
                                                                 MediaError* error = nullptr);

    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Plays from the current time; answers whether it plays.
    bool play();
    // Stops playing and keeps the current time.
    void pause();
    // Stops playing, releases what playing holds and keeps the current time.
    void stop();
    bool isPlaying() const { return playing_; }

    // Seconds into the file of the sample being played; back to 0 after the end of the file.
    double currentTime();
    // Moves to `seconds` (clamped to the file), playing on from there when it plays.
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    const std::filesystem::path& path() const { return path_; }

    // Public only for std::make_shared; use create().
    struct Private {};
    AudioPlayer(Private, std::filesystem::path path, std::unique_ptr<Mp3Decoder> decoder,
                std::unique_ptr<AudioOutput> output);

  private:
    void observeInterruptions();
    void startWorker();
    void stopWorker();
    void run(std::uint64_t generation);
    void finished(std::uint64_t generation, bool successfully);
    void moveTo(double seconds);

    const std::filesystem::path path_;
    std::unique_ptr<Mp3Decoder> decoder_; // the worker's while it runs, the main thread's otherwise
    std::unique_ptr<AudioOutput> output_;
    const double duration_;
    bool playing_ = false;
    bool interruptedWhilePlaying_ = false;
    double baseTime_ = 0; // the file time of the frame played when framesAtBase_ were played
    std::int64_t framesAtBase_ = 0;
    std::thread worker_;
    std::atomic<bool> quit_{false};
    std::uint64_t generation_ = 0;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
};

} // namespace media

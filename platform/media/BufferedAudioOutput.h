#pragma once

// The shared body of the audio outputs: a ring of samples between the writing thread and whatever
// plays them, with blocking writes, draining, interruption, the played count and the sample
// observer. A subclass says how samples are played: pulled by a device callback (consume()), or
// taken by the passing of a clock (playDueFrames()). Thread-safe as AudioOutput says.

#include "core/Clock.h"
#include "media/AudioOutput.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace media {

class BufferedAudioOutput : public AudioOutput {
  public:
    explicit BufferedAudioOutput(core::Duration bufferLength);
    ~BufferedAudioOutput() override;

    bool open(const AudioFormat& format) override;
    std::size_t write(std::span<const std::int16_t> samples) override;
    void start() override;
    void pause() override;
    void flush() override;
    bool drain() override;
    void interrupt() override;
    void close() override;
    std::int64_t framesPlayed() override;
    std::size_t framesQueued() override;
    bool isStarted() const override;
    const AudioFormat& format() const override { return format_; }
    void setSampleObserver(SampleObserver observer) override;

  protected:
    // Device hooks, called without the lock held.
    virtual bool openDevice(const AudioFormat& format) = 0;
    virtual void startDevice() {}
    virtual void pauseDevice() {}
    virtual void closeDevice() {}
    // Called with the lock held before every look at the queue: a clocked output plays here what
    // its clock says is due.
    virtual void update() {}
    // How long a blocked writer waits before it looks again (it is also woken when samples play).
    virtual core::Duration waitSlice() const { return core::Duration(0.05); }

    // Plays up to `frames` queued frames into `out` (when not null); answers the frames played.
    // Lock held.
    std::size_t consume(std::size_t frames, std::int16_t* out);
    // Plays the frames due between the last update and `now` at the sample rate. Time with nothing
    // queued is lost, as on a device, unless `carryOwedTime`, which plays it as soon as samples come.
    void playDueFrames(core::TimePoint now, bool carryOwedTime);
    // Plays everything queued at once. Lock held.
    void playAll() { consume(queued_, nullptr); }

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    bool startedLocked() const { return started_; }

  private:
    void push(const std::int16_t* samples, std::size_t frames);

    const core::Duration bufferLength_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    AudioFormat format_;
    bool open_ = false;
    bool started_ = false;
    bool interrupted_ = false;
    std::vector<std::int16_t> ring_;
    std::size_t capacity_ = 0; // frames
    std::size_t head_ = 0;     // frame index of the oldest queued frame
    std::size_t queued_ = 0;   // frames
    std::int64_t played_ = 0;
    SampleObserver observer_;
    // Clocked playing.
    bool haveLastUpdate_ = false;
    core::TimePoint lastUpdate_{};
    double owedFrames_ = 0;
};

} // namespace media

#pragma once

// Where decoded audio goes: one interface over the real device (SDL2), a null output that plays
// at the real-time pace (or as fast as it is fed) and a test output that plays on the run loop's
// manual clock. One thread writes samples and may block while the output's buffer is full; the
// output consumes them on its own schedule. start, pause, flush, interrupt and the counts may
// be called from any thread. The players make their outputs through makeDefault(), which tests
// redirect with setFactory().

#include "media/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace media {

class AudioOutput {
  public:
    // Sees every sample as it is played (on the thread that plays it), for tests and meters.
    using SampleObserver =
        std::function<void(std::span<const std::int16_t> samples, const AudioFormat& format)>;
    using Factory = std::function<std::unique_ptr<AudioOutput>()>;

    virtual ~AudioOutput() = default;

    // Prepares the output for samples of `format`, empty, paused and with its played count at 0;
    // false when it cannot play them.
    virtual bool open(const AudioFormat& format) = 0;
    // Queues interleaved samples (whole frames), blocking while the buffer is full. Answers the
    // frames taken: all of them, unless interrupt() or close() ended the wait.
    virtual std::size_t write(std::span<const std::int16_t> samples) = 0;
    // Plays what is queued and what comes; pause() keeps the queue but stops playing it.
    virtual void start() = 0;
    virtual void pause() = 0;
    // Drops the queued samples and ends an interruption; the played count stays.
    virtual void flush() = 0;
    // Blocks until every queued sample has been played; false when interrupt() or close() ended
    // the wait first.
    virtual bool drain() = 0;
    // Makes blocked and later write() and drain() calls return at once, until flush() or open().
    virtual void interrupt() = 0;
    // Releases the device; open() may be called again.
    virtual void close() = 0;

    // Frames played since open(); a clocked output first plays what its clock says is due.
    virtual std::int64_t framesPlayed() = 0;
    // Frames written and not yet played.
    virtual std::size_t framesQueued() = 0;
    virtual bool isStarted() const = 0;
    virtual const AudioFormat& format() const = 0;

    virtual void setSampleObserver(SampleObserver observer) = 0;

    // A new output from the installed factory, else the device when one exists, else the null
    // output at the real-time pace.
    static std::unique_ptr<AudioOutput> makeDefault();
    // Installs the factory that makeDefault() uses; nullptr restores the default choice.
    static void setFactory(Factory factory);
};

} // namespace media

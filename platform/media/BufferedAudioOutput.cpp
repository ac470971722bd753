/*
 * Moves interleaved samples through a ring measured in frames: write() blocks while it is full,
 * and consume() takes frames from its head for a device callback or a clock. One mutex guards the
 * ring, the flags and the played count, and changed_ wakes blocked callers of write() and drain()
 * when frames leave or the state changes. Nothing is accepted until open() succeeds. An
 * interrupt() holds until flush() or the next open(), and until then write() and drain() give up
 * at once.
 */
#include "media/BufferedAudioOutput.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace media {

BufferedAudioOutput::BufferedAudioOutput(core::Duration bufferLength) : bufferLength_(bufferLength) {}

BufferedAudioOutput::~BufferedAudioOutput() = default;

bool BufferedAudioOutput::open(const AudioFormat& format) {
    // A device still open is released first, so openDevice() starts afresh and a failure leaves
    // the output closed.
    close();
    if (!format.isValid() || !openDevice(format)) {
        return false;
    }
    auto guard = lock();
    format_ = format;
    // At 44100 Hz a length of 0.25 s gives 11025 frames; a very short length still gets 1024.
    capacity_ =
        std::max<std::size_t>(1024, static_cast<std::size_t>(bufferLength_.count() * format.sampleRate));
    ring_.assign(capacity_ * static_cast<std::size_t>(format.channels), 0);
    head_ = 0;
    queued_ = 0;
    played_ = 0;
    started_ = false;
    interrupted_ = false;
    haveLastUpdate_ = false;
    owedFrames_ = 0;
    open_ = true;
    return true;
}

void BufferedAudioOutput::close() {
    {
        auto guard = lock();
        if (!open_) {
            return;
        }
        open_ = false;
        started_ = false;
        queued_ = 0;
    }
    changed_.notify_all();
    // Without the lock: a device waits for its callback, which takes the lock.
    closeDevice();
}

// Needs the lock, and room for all the frames, or unplayed samples are overwritten. With a
// capacity of 11025 and the tail at 11000, 100 frames go in as 25 at the end and 75 from index 0.
void BufferedAudioOutput::push(const std::int16_t* samples, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::size_t tail = (head_ + queued_) % capacity_;
    while (frames > 0) {
        const std::size_t n = std::min(frames, capacity_ - tail);
        std::memcpy(&ring_[tail * channels], samples, n * channels * sizeof(std::int16_t));
        samples += n * channels;
        frames -= n;
        queued_ += n;
        tail = (tail + n) % capacity_;
    }
}

std::size_t BufferedAudioOutput::write(std::span<const std::int16_t> samples) {
    auto guard = lock();
    if (!open_) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(format_.channels);
    assert(samples.size() % channels == 0);
    const std::size_t total = samples.size() / channels;
    std::size_t done = 0;
    // Tested again after each wait, because close() or interrupt() may have run while the wait
    // released the lock; the count returned is then short.
    while (done < total && open_ && !interrupted_) {
        update();
        const std::size_t n = std::min(total - done, capacity_ - queued_);
        if (n > 0) {
            push(samples.data() + done * channels, n);
            done += n;
            continue;
        }
        changed_.wait_for(guard, waitSlice());
    }
    return done;
}

bool BufferedAudioOutput::drain() {
    auto guard = lock();
    for (;;) {
        if (!open_ || interrupted_) {
            return false;
        }
        update();
        if (queued_ == 0) {
            return true;
        }
        changed_.wait_for(guard, waitSlice());
    }
}

void BufferedAudioOutput::start() {
    {
        auto guard = lock();
        if (!open_ || started_) {
            return;
        }
        // The output still counts as stopped here, so playDueFrames() only moves lastUpdate_ to
        // now and the time spent paused is not played.
        update();
        started_ = true;
    }
    startDevice();
}

void BufferedAudioOutput::pause() {
    {
        auto guard = lock();
        if (!open_ || !started_) {
            return;
        }
        // Must come before started_ is cleared, or the frames due up to this moment would not be
        // played.
        update();
        started_ = false;
        owedFrames_ = 0; // what a clocked output owed when it paused is time it had nothing to play
    }
    pauseDevice();
}

void BufferedAudioOutput::flush() {
    {
        auto guard = lock();
        // Frames already due are counted as played before the rest is dropped; played_ goes back
        // to zero only in open().
        update();
        queued_ = 0;
        head_ = 0;
        owedFrames_ = 0;
        interrupted_ = false;
    }
    changed_.notify_all();
}

void BufferedAudioOutput::interrupt() {
    {
        auto guard = lock();
        interrupted_ = true;
    }
    changed_.notify_all();
}

std::int64_t BufferedAudioOutput::framesPlayed() {
    auto guard = lock();
    update();
    return played_;
}

std::size_t BufferedAudioOutput::framesQueued() {
    auto guard = lock();
    update();
    return queued_;
}

bool BufferedAudioOutput::isStarted() const {
    auto guard = lock();
    return started_;
}

void BufferedAudioOutput::setSampleObserver(SampleObserver observer) {
    auto guard = lock();
    observer_ = std::move(observer);
}

std::size_t BufferedAudioOutput::consume(std::size_t frames, std::int16_t* out) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::size_t done = 0;
    frames = std::min(frames, queued_);
    while (done < frames) {
        const std::size_t n = std::min(frames - done, capacity_ - head_);
        const std::span<const std::int16_t> part(&ring_[head_ * channels], n * channels);
        if (out != nullptr) {
            std::memcpy(out + done * channels, part.data(), part.size_bytes());
        }
        // Runs with the lock held, so the observer must not call methods of this output that take
        // it. A stretch that wraps round the ring arrives in two parts.
        if (observer_) {
            observer_(part, format_);
        }
        head_ = (head_ + n) % capacity_;
        queued_ -= n;
        done += n;
    }
    played_ += static_cast<std::int64_t>(done);
    if (done > 0) {
        changed_.notify_all();
    }
    return done;
}

void BufferedAudioOutput::playDueFrames(core::TimePoint now, bool carryOwedTime) {
    if (!open_) {
        return;
    }
    if (!haveLastUpdate_ || !started_) {
        lastUpdate_ = now;
        haveLastUpdate_ = true;
        return;
    }
    owedFrames_ += std::max(0.0, (now - lastUpdate_).count()) * format_.sampleRate;
    lastUpdate_ = now;
    // The clock's seconds are doubles: a step of exactly n frames may come out a hair short.
    const auto due = static_cast<std::size_t>(std::floor(owedFrames_ + 1e-6));
    // Only frames really played are paid off, so fractions carry over: 0.5 ms at 44100 Hz is 22.05
    // frames, which plays 22 and leaves 0.05 owed.
    owedFrames_ -= static_cast<double>(consume(due, nullptr));
    // If 4410 frames were due and 1000 queued, the 3410 still owed shrink to 1, so samples written
    // later do not rush out to make up for the gap.
    if (queued_ == 0 && !carryOwedTime) {
        owedFrames_ = std::min(owedFrames_, 1.0);
    }
}

} // namespace media

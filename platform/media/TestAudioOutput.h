#pragma once

// The output of tests: it plays on a given clock, normally the run loop's manual clock, so that
// minutes of audio pass in one ManualClock::advance. Time that passes while it has nothing queued
// is owed and played as soon as samples come, so a writer that is slower than an advance of the
// clock still gets through all the audio the advance stands for (pausing ends what is owed). A
// blocked writer looks at the
// clock again every millisecond of real time. Thread-safe as AudioOutput says; make it on the
// main thread (where the manual clock is installed).

#include "media/BufferedAudioOutput.h"

#include <memory>

namespace media {

class TestAudioOutput final : public BufferedAudioOutput {
  public:
    explicit TestAudioOutput(std::shared_ptr<const core::Clock> clock,
                             core::Duration bufferLength = core::Duration(0.25));

  protected:
    bool openDevice(const AudioFormat&) override { return true; }
    void update() override { playDueFrames(clock_->now(), true); }
    core::Duration waitSlice() const override { return core::Duration(0.001); }

  private:
    const std::shared_ptr<const core::Clock> clock_;
};

} // namespace media

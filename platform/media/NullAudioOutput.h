#pragma once

// The output used when there is no audio device: it plays nothing aloud but takes samples at the
// pace of a device, by the steady clock (time it has nothing to play is lost, as on a device), or,
// unpaced, as fast as they are written (for measuring decoding). Thread-safe as AudioOutput says.

#include "media/BufferedAudioOutput.h"

namespace media {

class NullAudioOutput final : public BufferedAudioOutput {
  public:
    enum class Pacing { realTime, unpaced };

    explicit NullAudioOutput(Pacing pacing = Pacing::realTime);

  protected:
    bool openDevice(const AudioFormat&) override { return true; }
    void update() override;
    core::Duration waitSlice() const override { return core::Duration(0.005); }

  private:
    const Pacing pacing_;
    core::SteadyClock clock_;
};

} // namespace media

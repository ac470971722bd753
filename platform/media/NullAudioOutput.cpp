/*
 * Plays to no device: while started, an unpaced output empties its queue at each update, and
 * otherwise the clock takes the frames due.
 */
#include "media/NullAudioOutput.h"

namespace media {

NullAudioOutput::NullAudioOutput(Pacing pacing)
    : BufferedAudioOutput(core::Duration(0.25)), pacing_(pacing) {}

void NullAudioOutput::update() {
    if (pacing_ == Pacing::unpaced) {
        if (startedLocked()) {
            playAll();
        }
        return;
    }
    playDueFrames(clock_.now(), false);
}

} // namespace media

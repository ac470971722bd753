/*
 * Passes the buffer length to the base and keeps the clock, never null.
 */
#include "media/TestAudioOutput.h"

#include <cassert>

namespace media {

TestAudioOutput::TestAudioOutput(std::shared_ptr<const core::Clock> clock, core::Duration bufferLength)
    : BufferedAudioOutput(bufferLength), clock_(std::move(clock)) {
    assert(clock_);
}

} // namespace media

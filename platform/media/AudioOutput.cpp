/*
 * Picks the output a player gets: the installed factory's, else a device or null output by whether
 * a device was found.
 */
#include "media/AudioOutput.h"

#include "media/DeviceAudioOutput.h"
#include "media/NullAudioOutput.h"

#include <mutex>

namespace media {

namespace {

std::mutex gFactoryMutex;
AudioOutput::Factory gFactory;

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::makeDefault() {
    Factory factory;
    {
        // Copied under the lock but called outside it, so a factory may itself call setFactory().
        std::lock_guard lock(gFactoryMutex);
        factory = gFactory;
    }
    if (factory) {
        return factory();
    }
    // Asked once per process; later calls reuse the first answer.
    static const bool haveDevice = DeviceAudioOutput::isDeviceAvailable();
    if (haveDevice) {
        return std::make_unique<DeviceAudioOutput>();
    }
    return std::make_unique<NullAudioOutput>(NullAudioOutput::Pacing::realTime);
}

void AudioOutput::setFactory(Factory factory) {
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}

} // namespace media

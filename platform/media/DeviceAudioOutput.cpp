/*
 * Plays the queue of the base class through an SDL device. SDL's audio thread calls fill(), which
 * takes frames with consume() under the shared lock and pads with silence. Each successful
 * openDevice() holds one SDL audio subsystem reference, which closeDevice() gives back.
 */
#include "media/DeviceAudioOutput.h"

#include "media/AudioSession.h"

#include <SDL.h>

#include <cstring>
#include <string_view>

namespace media {

DeviceAudioOutput::DeviceAudioOutput() : BufferedAudioOutput(core::Duration(0.25)) {}

// Closed here and not in the base destructor, where closeDevice() would no longer reach this class
// and the callback could outlive the object.
DeviceAudioOutput::~DeviceAudioOutput() { close(); }

bool DeviceAudioOutput::isDeviceAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string_view name = driver != nullptr ? driver : "";
    const bool real = !name.empty() && name != "dummy" && name != "disk";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return real;
}

bool DeviceAudioOutput::openDevice(const AudioFormat& format) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = &DeviceAudioOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The last 0 allows no changes to the wanted format, so SDL converts and fill() can count on
    // 16-bit samples. The device opens paused, and startDevice() sets it going.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    AudioSession::sharedInstance().watchDeviceChanges();
    return true;
}

void DeviceAudioOutput::startDevice() {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
    }
}

void DeviceAudioOutput::pauseDevice() {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 1);
    }
}

void DeviceAudioOutput::closeDevice() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void DeviceAudioOutput::fill(void* self, std::uint8_t* stream, int length) {
    auto* output = static_cast<DeviceAudioOutput*>(self);
    auto guard = output->lock();
    const auto frameBytes = static_cast<std::size_t>(output->format().channels) * sizeof(std::int16_t);
    const std::size_t wanted = static_cast<std::size_t>(length) / frameBytes;
    std::size_t got = 0;
    if (output->startedLocked()) {
        got = output->consume(wanted, reinterpret_cast<std::int16_t*>(stream));
    }
    // Silence covers what the queue could not fill, or the whole buffer when stopped. For 4096
    // bytes of stereo, 1024 frames are wanted; if 300 come, the last 2896 bytes are zeroed.
    std::memset(stream + got * frameBytes, 0, static_cast<std::size_t>(length) - got * frameBytes);
}

} // namespace media

#pragma once

// The real audio device through SDL2 (PulseAudio, PipeWire or ALSA underneath). SDL's audio
// thread pulls the queued samples; SDL converts them to what the device takes. Thread-safe as
// AudioOutput says.

#include "media/BufferedAudioOutput.h"

#include <cstdint>

namespace media {

class DeviceAudioOutput final : public BufferedAudioOutput {
  public:
    DeviceAudioOutput();
    ~DeviceAudioOutput() override;

    // Whether SDL finds an audio driver that reaches a device (not its dummy or disk driver).
    static bool isDeviceAvailable();

  protected:
    bool openDevice(const AudioFormat& format) override;
    void startDevice() override;
    void pauseDevice() override;
    void closeDevice() override;

  private:
    static void fill(void* self, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
};

} // namespace media

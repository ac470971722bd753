#pragma once

// The shape of decoded audio: interleaved signed 16-bit samples at a sample rate, with one or two
// channels. A value type, used on any thread.

namespace media {

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;

    bool operator==(const AudioFormat&) const = default;
    bool isValid() const { return sampleRate > 0 && channels > 0; }
};

} // namespace media

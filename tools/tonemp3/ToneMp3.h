#pragma once

// MP3 data encoded with LAME from sine tones: the audio that tests, benchmarks and the local
// catalogue service play. A tone is a list of segments, each with its length and frequency, so a
// test can tell by the frequency which part of a file it hears. The files are constant bit rate
// with a LAME info frame (written over the first frame after encoding) and, when asked, an ID3v2
// tag in front. Any thread; each call encodes on its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonemp3 {

struct Segment {
    double seconds = 1.0;
    double frequency = 440.0; // Hz; 0 is silence
};

struct ToneOptions {
    std::vector<Segment> segments{Segment{}};
    int sampleRate = 44100;
    int channels = 2;       // 1 or 2
    int bitRateKbps = 128;  // constant bit rate
    double amplitude = 0.5; // of full scale
    std::string id3Title;   // when not empty, an ID3v2 tag with this title comes first
    int quality = 7;        // LAME's algorithm quality, 0 (best) to 9 (fastest)
};

struct ToneMp3 {
    std::string bytes;
    // Where the first frame of audio begins: after the ID3v2 tag and the info frame.
    std::size_t audioOffset = 0;
    // The length of the tone as encoded, in seconds.
    double seconds = 0;
};

// Encodes the tone; nothing when LAME refuses the options.
std::optional<ToneMp3> encodeTone(const ToneOptions& options);

// Encodes the tone into a file; false when encoding or writing fails.
bool writeTone(const std::filesystem::path& path, const ToneOptions& options);

// One segment of `seconds` at `frequency`: the common case.
ToneOptions steadyTone(double seconds, double frequency = 440.0, int bitRateKbps = 128);

// The frequency of a tone in decoded samples (the first channel of interleaved samples), from the
// rising zero crossings; 0 when there are fewer than two.
double measureFrequency(std::span<const std::int16_t> samples, int sampleRate, int channels);

} // namespace tonemp3

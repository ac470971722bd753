/*
 * Turns a list of sine segments into a complete MP3 in memory or on disk, and estimates a tone's
 * frequency from decoded samples. Encoding configures one LAME handle, feeds it 16-bit samples
 * block by block, flushes it, and only then asks for the info frame and the optional ID3v2 tag,
 * which depend on that same handle. The result is assembled as tag, info frame, audio. A LAME
 * error ends the encoding without a result, and the handle is closed on every path.
 */
#include "tonemp3/ToneMp3.h"

#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numbers>

namespace tonemp3 {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

Lame makeEncoder(const ToneOptions& o) {
    Lame gf(lame_init());
    if (!gf || o.channels < 1 || o.channels > 2 || o.sampleRate <= 0) {
        return nullptr;
    }
    lame_set_num_channels(gf.get(), o.channels);
    lame_set_in_samplerate(gf.get(), o.sampleRate);
    // Equal input and output rates keep LAME from choosing its own output rate and resampling.
    lame_set_out_samplerate(gf.get(), o.sampleRate);
    lame_set_mode(gf.get(), o.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_brate(gf.get(), o.bitRateKbps);
    lame_set_quality(gf.get(), o.quality);
    // Needed even at constant bit rate: it reserves the leading frame that encodeTone overwrites
    // after the flush.
    lame_set_bWriteVbrTag(gf.get(), 1);
    // Keeps the ID3 tag out of the encoded stream, so that the reserved frame sits at offset 0 of
    // the audio; encodeTone fetches the tag separately.
    lame_set_write_id3tag_automatic(gf.get(), 0);
    if (!o.id3Title.empty()) {
        id3tag_init(gf.get());
        id3tag_v2_only(gf.get());
        id3tag_set_title(gf.get(), o.id3Title.c_str());
    }
    if (lame_init_params(gf.get()) < 0) {
        return nullptr;
    }
    return gf;
}

// Appends the encoder's output for one block of interleaved samples.
bool encodeBlock(lame_global_flags* gf, std::vector<short>& pcm, int channels, int frames, std::string& out) {
    // LAME's worst-case output size: a block of 4096 frames gets 5120 + 7200 = 12320 bytes, and a
    // flush gets 7200.
    std::vector<unsigned char> mp3(static_cast<std::size_t>(1.25 * frames + 7200));
    const int size = static_cast<int>(mp3.size());
    int n = 0;
    // Zero frames means flush; encodeTone's block loop never passes zero for a segment.
    if (frames == 0) {
        n = lame_encode_flush(gf, mp3.data(), size);
    } else if (channels == 1) {
        // The interleaved call expects two channels, so mono passes the same buffer as left and
        // right.
        n = lame_encode_buffer(gf, pcm.data(), pcm.data(), frames, mp3.data(), size);
    } else {
        n = lame_encode_buffer_interleaved(gf, pcm.data(), frames, mp3.data(), size);
    }
    // Zero is not an error, since LAME holds samples back until it can complete a frame.
    if (n < 0) {
        return false;
    }
    out.append(reinterpret_cast<const char*>(mp3.data()), static_cast<std::size_t>(n));
    return true;
}

} // namespace

std::optional<ToneMp3> encodeTone(const ToneOptions& o) {
    Lame gf = makeEncoder(o);
    if (!gf) {
        return std::nullopt;
    }
    std::string audio;
    constexpr int kBlock = 4096;
    std::vector<short> pcm(static_cast<std::size_t>(kBlock * o.channels));
    double phase = 0;
    std::int64_t totalFrames = 0;
    for (const Segment& segment : o.segments) {
        // Half a second at 44100 Hz is 22050 frames: five blocks of 4096 and a last one of 1570.
        const auto frames = static_cast<std::int64_t>(std::llround(segment.seconds * o.sampleRate));
        const double step = 2 * std::numbers::pi * segment.frequency / o.sampleRate;
        for (std::int64_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<std::int64_t>(kBlock, frames - done));
            for (int i = 0; i < n; ++i) {
                const auto v = static_cast<short>(std::lround(o.amplitude * 32767.0 * std::sin(phase)));
                // The phase carries over between blocks and segments, so the wave has no jump
                // where the frequency changes; wrapping keeps it small and precise.
                phase = std::fmod(phase + step, 2 * std::numbers::pi);
                for (int c = 0; c < o.channels; ++c) {
                    pcm[static_cast<std::size_t>(i * o.channels + c)] = v;
                }
            }
            if (!encodeBlock(gf.get(), pcm, o.channels, n, audio)) {
                return std::nullopt;
            }
            done += n;
        }
        totalFrames += frames;
    }
    if (!encodeBlock(gf.get(), pcm, o.channels, 0, audio)) {
        return std::nullopt;
    }

    // The encoder left an empty frame at the start for the info frame, known only now. (At bit
    // rates whose frames are too small to hold it, LAME writes none.)
    std::vector<unsigned char> tag(4096);
    const std::size_t tagSize = lame_get_lametag_frame(gf.get(), tag.data(), tag.size());
    if (tagSize > tag.size() || tagSize > audio.size()) {
        return std::nullopt;
    }
    audio.replace(0, tagSize, reinterpret_cast<const char*>(tag.data()), tagSize);

    ToneMp3 result;
    if (!o.id3Title.empty()) {
        std::vector<unsigned char> id3(4096);
        const std::size_t id3Size = lame_get_id3v2_tag(gf.get(), id3.data(), id3.size());
        if (id3Size > id3.size()) {
            return std::nullopt;
        }
        result.bytes.assign(reinterpret_cast<const char*>(id3.data()), id3Size);
    }
    // Taken before the audio is appended, while bytes holds just the ID3 tag, or nothing without a
    // title.
    result.audioOffset = result.bytes.size() + tagSize;
    result.bytes += audio;
    result.seconds = static_cast<double>(totalFrames) / o.sampleRate;
    return result;
}

bool writeTone(const std::filesystem::path& path, const ToneOptions& options) {
    const auto tone = encodeTone(options);
    if (!tone) {
        return false;
    }
    // Opened only after encoding succeeds, so a failed encode leaves an existing file untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(tone->bytes.data(), static_cast<std::streamsize>(tone->bytes.size()));
    return static_cast<bool>(out.flush());
}

ToneOptions steadyTone(double seconds, double frequency, int bitRateKbps) {
    ToneOptions o;
    o.segments = {Segment{seconds, frequency}};
    o.bitRateKbps = bitRateKbps;
    return o;
}

double measureFrequency(std::span<const std::int16_t> samples, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) {
        return 0;
    }
    const auto stride = static_cast<std::size_t>(channels);
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = stride; i < samples.size(); i += stride) {
        const int a = samples[i - stride];
        const int b = samples[i];
        // Zero counts as positive, so -5, 0, 5 gives one crossing, not two; b - a is therefore
        // always above zero.
        if (a < 0 && b >= 0) {
            // Where the line between the two samples meets zero, in frames.
            const double at = static_cast<double>(i / stride - 1) + static_cast<double>(-a) / (b - a);
            if (first < 0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0;
    }
    // N crossings span N - 1 periods: three crossings from frame 100 to 300 at 44100 Hz give 2 *
    // 44100 / 200 = 441 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

} // namespace tonemp3

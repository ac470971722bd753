#pragma once

// MP3 decoding with libmpg123, frame by frame into interleaved signed 16-bit samples at the
// stream's own sample rate and channel count. A decoder reads either a whole file (which it scans
// once for an exact length and seeks by time) or bytes fed to it as they arrive from a stream
// (which report the stream's format, bit rate and where its first audio frame began). One thread
// at a time uses a decoder; different decoders are independent.

#include "media/AudioFormat.h"
#include "media/MediaError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

struct mpg123_handle_struct;

namespace media {

class Mp3Decoder {
  public:
    enum class Status {
        samples,  // a frame was decoded; its samples are in the span
        needMore, // fed data is used up (feeding decoders only)
        end,      // the file ended
        error     // the data cannot be decoded any further
    };

    // A decoder of the file at path, its format known; nothing and an error when the file cannot
    // be read or holds no MP3 audio.
    static std::unique_ptr<Mp3Decoder> openFile(const std::filesystem::path& path, MediaError* error);
    // A decoder of bytes fed to it; nothing only when libmpg123 cannot make one.
    static std::unique_ptr<Mp3Decoder> openFeed();

    // Whether the file begins as MP3 data does: with an ID3v2 tag, or with an MPEG audio frame at
    // its first byte that the decoder reads (the next frame confirming it). False for a file that
    // cannot be read.
    static bool beginsWithMp3(const std::filesystem::path& path);

    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Hands the next bytes of the stream to a feeding decoder.
    bool feed(const void* data, std::size_t size);

    // Decodes the next frame. On Status::samples, `out` holds its interleaved samples, valid until
    // the next call on this decoder; a frame may hold no samples (the start of a gapless file).
    Status decode(std::span<const std::int16_t>& out);

    // The stream's format, once its first frame has been read.
    const std::optional<AudioFormat>& format() const { return format_; }

    // The nominal bit rate (bits per second) of the last frame read; 0 before the first.
    int bitRate() const { return bitRate_; }
    // Whether every frame read so far had the same bit rate.
    bool isConstantBitRate() const { return constantBitRate_; }
    // The mean bit rate over the frames decoded so far; 0 before the first.
    double averageBitRate() const;
    // The bit rate to estimate byte offsets with: the nominal one for a constant-bit-rate stream,
    // else the mean over the frames decoded; 0 while unknown.
    double estimatedBitRate() const;
    // The byte offset in the input at which the first audio frame began, once it was decoded.
    std::optional<std::int64_t> firstFrameOffset() const { return firstFrameOffset_; }
    // How many audio frames have been decoded.
    std::size_t framesDecoded() const { return framesDecoded_; }

    // Files: the exact length in seconds.
    std::optional<double> duration() const { return duration_; }
    // Files: the time of the next sample to be decoded.
    double position() const;
    // Files: moves to the sample at `seconds` (clamped to the file), answering the time reached.
    std::optional<double> seek(double seconds);

  private:
    explicit Mp3Decoder(mpg123_handle_struct* handle);
    bool readFormat();
    void noteFrame();

    mpg123_handle_struct* handle_;
    std::optional<AudioFormat> format_;
    std::optional<double> duration_;
    std::optional<std::int64_t> firstFrameOffset_;
    int bitRate_ = 0;
    bool constantBitRate_ = true;
    std::size_t framesDecoded_ = 0;
    std::int64_t bytesDecoded_ = 0;
    std::int64_t samplesPerFrame_ = 0;
};

} // namespace media

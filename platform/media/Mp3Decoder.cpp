/*
 * Wraps an mpg123 handle in two ways: openFile() reads the format and scans for the length before
 * handing out the decoder, while openFeed() learns the format only as decode() meets it in the
 * bytes given to feed(). Both then go through decode(), which refreshes the format when mpg123
 * reports a new one and has noteFrame() gather the figures behind the bit rate estimates. Times
 * are sample positions divided by the sample rate.
 */
#include "media/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace media {

namespace {

// Far enough to find the next frame header from any byte of a stream, a reopened one included.
constexpr long kResyncLimit = 16384;
// How much of a file's start tells whether it is MP3: many frames at any bit rate.
constexpr std::size_t kProbeBytes = 16384;

// "ID3", a major version and revision below 0xFF, flags, and a size of four 7-bit bytes.
bool startsWithID3v2Header(std::string_view head) {
    if (head.size() < 10 || head.substr(0, 3) != "ID3") {
        return false;
    }
    // Plain char may be signed, and a byte of 0xFF would then never equal 0xFF.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    return byte(3) != 0xFF && byte(4) != 0xFF && ((byte(6) | byte(7) | byte(8) | byte(9)) & 0x80) == 0;
}

// Gives a handle that the caller must own, or null when mpg123 cannot make one. The library is
// initialised once for the process, whichever thread comes first.
mpg123_handle* makeHandle() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) {
        return nullptr;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, kResyncLimit, 0);
    // Signed 16-bit samples at the stream's own rate and channel count, nothing converted.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    // With 16-bit output as the only encoding enabled, decode() can view the bytes it gets as
    // int16_t.
    for (std::size_t i = 0; i < count; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    return mh;
}

} // namespace

Mp3Decoder::Mp3Decoder(mpg123_handle_struct* handle) : handle_(handle) {}

// The decoder owns its handle, so a handle passed to the constructor must not be deleted
// elsewhere.
Mp3Decoder::~Mp3Decoder() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::openFile(const std::filesystem::path& path, MediaError* error) {
    auto fail = [&](MediaErrorCode code, std::string text) -> std::unique_ptr<Mp3Decoder> {
        if (error != nullptr) {
            *error = MediaError{code, std::move(text)};
        }
        return nullptr;
    };
    mpg123_handle* mh = makeHandle();
    if (mh == nullptr) {
        return fail(MediaErrorCode::notAudio, "the MP3 decoder cannot be made");
    }
    // From here the decoder owns the handle, and each failing return below frees it.
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(mh));
    std::error_code ec;
    // With the error code given, a path that cannot be examined counts as not a regular file
    // instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec) || mpg123_open(mh, path.c_str()) != MPG123_OK) {
        return fail(MediaErrorCode::fileUnreadable, "cannot open " + path.string());
    }
    if (!decoder->readFormat()) {
        return fail(MediaErrorCode::notAudio, path.string() + " holds no MP3 audio");
    }
    // The scan walks the whole file, so the length is counted and not estimated: 441000 samples at
    // 44100 Hz make 10 s. A length of zero is still a length and passes the check below.
    if (mpg123_scan(mh) == MPG123_OK) {
        const off_t samples = mpg123_length(mh);
        if (samples >= 0) {
            decoder->duration_ = static_cast<double>(samples) / decoder->format_->sampleRate;
        }
    }
    if (!decoder->duration_) {
        return fail(MediaErrorCode::notAudio, path.string() + " has no length");
    }
    return decoder;
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::openFeed() {
    mpg123_handle* mh = makeHandle();
    if (mh == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(mh));
    if (mpg123_open_feed(mh) != MPG123_OK) {
        return nullptr;
    }
    return decoder;
}

bool Mp3Decoder::beginsWithMp3(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kProbeBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A short file leaves fewer bytes, and one that cannot be opened leaves none.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (startsWithID3v2Header(head)) {
        return true;
    }
    mpg123_handle* mh = makeHandle();
    if (mh == nullptr) {
        return false;
    }
    // The info frame of an encoder counts as the first frame, where it stands.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
    // Held only so that the handle is freed on each return.
    const Mp3Decoder decoder(mh);
    if (mpg123_open_feed(mh) != MPG123_OK ||
        mpg123_feed(mh, reinterpret_cast<const unsigned char*>(head.data()), head.size()) != MPG123_OK) {
        return false;
    }
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int rc = mpg123_decode_frame(mh, &frameNumber, &audio, &bytes);
        // A new format is reported before the samples of its frame, so the loop asks again for the
        // frame itself.
        if (rc == MPG123_NEW_FORMAT) {
            continue;
        }
        // mpg123 skips junk to find a frame, so a frame that decodes is not enough: it must also
        // start at byte 0. Running out of bytes first counts as no.
        return rc == MPG123_OK && mpg123_framepos(mh) == 0;
    }
}

// Stores the format only when mpg123 gives a usable one; on failure the previous format stays.
bool Mp3Decoder::readFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
        return false;
    }
    format_ = AudioFormat{static_cast<int>(rate), channels};
    samplesPerFrame_ = mpg123_spf(handle_);
    return true;
}

bool Mp3Decoder::feed(const void* data, std::size_t size) {
    return mpg123_feed(handle_, static_cast<const unsigned char*>(data), size) == MPG123_OK;
}

// Called once for each decoded frame. If mpg123 has no details, the frame stays out of the count
// and the bit rate figures, though decode() still returns its samples.
void Mp3Decoder::noteFrame() {
    mpg123_frameinfo2 info{};
    if (mpg123_info2(handle_, &info) != MPG123_OK) {
        return;
    }
    if (framesDecoded_ == 0) {
        // Only the first frame sets the offset, and it has no earlier bit rate to be compared
        // with.
        firstFrameOffset_ = mpg123_framepos(handle_);
    } else if (info.bitrate * 1000 != bitRate_) {
        constantBitRate_ = false;
    }
    // mpg123 reports kilobits per second, so 128 is kept as 128000.
    bitRate_ = info.bitrate * 1000;
    bytesDecoded_ += info.framesize;
    ++framesDecoded_;
}

// Sets out only with Status::samples. After Status::needMore the caller feeds more bytes and calls
// again.
Mp3Decoder::Status Mp3Decoder::decode(std::span<const std::int16_t>& out) {
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int rc = mpg123_decode_frame(handle_, &frameNumber, &audio, &bytes);
        switch (rc) {
        case MPG123_NEW_FORMAT:
            if (!readFormat()) {
                return Status::error;
            }
            continue;
        case MPG123_OK:
            noteFrame();
            out = std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(audio),
                                                bytes / sizeof(std::int16_t));
            return Status::samples;
        case MPG123_NEED_MORE:
            return Status::needMore;
        case MPG123_DONE:
            return Status::end;
        default:
            return Status::error;
        }
    }
}

double Mp3Decoder::averageBitRate() const {
    if (framesDecoded_ == 0 || !format_ || samplesPerFrame_ <= 0) {
        return 0;
    }
    // 100 frames of 1152 samples at 44100 Hz last about 2.61 s; at 417 bytes each, that makes
    // about 127706 bits per second.
    const double seconds = static_cast<double>(framesDecoded_) * samplesPerFrame_ / format_->sampleRate;
    return bytesDecoded_ * 8.0 / seconds;
}

double Mp3Decoder::estimatedBitRate() const {
    if (framesDecoded_ == 0) {
        return 0;
    }
    // One differing frame settles on the mean for good, since constantBitRate_ is never set back
    // to true.
    return constantBitRate_ ? static_cast<double>(bitRate_) : averageBitRate();
}

double Mp3Decoder::position() const {
    if (!format_) {
        return 0;
    }
    const off_t sample = mpg123_tell(handle_);
    return sample < 0 ? 0.0 : static_cast<double>(sample) / format_->sampleRate;
}

std::optional<double> Mp3Decoder::seek(double seconds) {
    // Only openFile() sets a duration, so a feeding decoder always ends here. NaN and infinity are
    // refused before the rounding below, which cannot turn them into a sample number.
    if (!format_ || !duration_ || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double clamped = std::clamp(seconds, 0.0, *duration_);
    // 1.5 s at 44100 Hz is sample 66150. The time returned comes from the sample mpg123 reached,
    // which may not be the one asked for.
    const auto sample = static_cast<off_t>(std::llround(clamped * format_->sampleRate));
    const off_t reached = mpg123_seek(handle_, sample, SEEK_SET);
    if (reached < 0) {
        return std::nullopt;
    }
    return static_cast<double>(reached) / format_->sampleRate;
}

} // namespace media

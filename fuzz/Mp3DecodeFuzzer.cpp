// Arbitrary bytes as an MP3 stream fed in pieces (as the stream player feeds what arrives), as a
// downloaded body the download queue checks, and as an MP3 file (as the local player opens a
// downloaded track): decoding must end in samples, a request for more, the end or an error, never
// a crash.

#include "media/Mp3Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace {

void decodeAll(media::Mp3Decoder& decoder) {
    std::span<const std::int16_t> samples;
    for (int frames = 0; frames < 100000; ++frames) {
        const auto status = decoder.decode(samples);
        if (status != media::Mp3Decoder::Status::samples) {
            return;
        }
    }
}

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        std::atexit([] { std::filesystem::remove(scratchFile()); });
        return std::filesystem::temp_directory_path() /
               ("orvalo-mp3-fuzz-" + std::to_string(::getpid()) + ".mp3");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto feeding = media::Mp3Decoder::openFeed()) {
        // Three pieces, split where the input's first byte says.
        const std::size_t cut = size == 0 ? 0 : (data[0] * size) / 256;
        feeding->feed(data, cut);
        decodeAll(*feeding);
        feeding->feed(data + cut, size - cut);
        decodeAll(*feeding);
        (void)feeding->estimatedBitRate();
        (void)feeding->firstFrameOffset();
    }
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)media::Mp3Decoder::beginsWithMp3(scratchFile());
    media::MediaError error{};
    if (auto file = media::Mp3Decoder::openFile(scratchFile(), &error)) {
        decodeAll(*file);
        if (file->duration()) {
            file->seek(*file->duration() / 2);
            decodeAll(*file);
        }
    }
    std::filesystem::remove(scratchFile());
    return 0;
}

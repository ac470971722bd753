/*
 * Checks the MP3 decoder against encoded tones of known length, pitch and bit rate, both opened as
 * files and fed as streams. Several tests share one tone that changes pitch at 20 s, so the
 * measured frequency tells which part of the track the samples came from. The stream tests go
 * through decodeFed, which alternates decoding and feeding. Other tests hand over missing, cut or
 * foreign data and expect an error, a refusal or next to no samples.
 */
#include "media/Mp3Decoder.h"
#include "MediaTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using media::Mp3Decoder;

// 440 Hz up to 20 s, then 880 Hz up to 30 s. Each test that asks for "two-tones" must pass these
// same options, since the tone cache goes by name only.
tonemp3::ToneOptions twoTones() {
    tonemp3::ToneOptions o;
    o.segments = {{20.0, 440.0}, {10.0, 880.0}};
    o.id3Title = "Two tones";
    return o;
}

// Decodes everything a feeding decoder gets from `bytes`, handed over in `chunk`-byte pieces.
std::vector<std::int16_t> decodeFed(Mp3Decoder& decoder, std::string_view bytes, std::size_t chunk) {
    std::vector<std::int16_t> out;
    std::size_t fed = 0;
    // Decodes first and feeds only when asked for more, so everything a piece yields is taken
    // before the next one goes in. The loop ends on any other status, or when more is wanted and
    // all bytes are handed over.
    for (;;) {
        std::span<const std::int16_t> frame;
        const auto status = decoder.decode(frame);
        if (status == Mp3Decoder::Status::samples) {
            out.insert(out.end(), frame.begin(), frame.end());
        } else if (status == Mp3Decoder::Status::needMore && fed < bytes.size()) {
            // The last piece may be shorter: 5000 bytes in pieces of 2048 go in as 2048, 2048 and
            // 904.
            const std::size_t n = std::min(chunk, bytes.size() - fed);
            EXPECT_TRUE(decoder.feed(bytes.data() + fed, n));
            fed += n;
        } else {
            return out;
        }
    }
}

TEST(Mp3DecoderTest, FileHasItsFormatExactLengthAndSeeksToTheSample) {
    const auto path = mediatest::toneFile("two-tones", twoTones());
    media::MediaError error;
    auto decoder = Mp3Decoder::openFile(path, &error);
    ASSERT_TRUE(decoder) << error.description;
    EXPECT_EQ(decoder->format(), (media::AudioFormat{44100, 2}));
    ASSERT_TRUE(decoder->duration());
    // 30 s are 1323000 samples per channel, which is not a whole number of 1152-sample frames
    // (about 1148.4). An exact match therefore needs the encoder's padding left out of the count.
    EXPECT_DOUBLE_EQ(*decoder->duration(), 30.0);

    // 25 s lies in the 880 Hz part, so the pitch measured below confirms that the audio moved and
    // not just the reported position.
    const auto reached = decoder->seek(25.0);
    ASSERT_TRUE(reached);
    EXPECT_DOUBLE_EQ(*reached, 25.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 25.0);
    std::vector<std::int16_t> heard;
    // 22050 samples, a quarter of a second in stereo. The assertion inside leaves the test if
    // decoding stops early, so the loop cannot spin.
    while (heard.size() < 44100 * 2 / 4) {
        std::span<const std::int16_t> frame;
        ASSERT_EQ(decoder->decode(frame), Mp3Decoder::Status::samples);
        heard.insert(heard.end(), frame.begin(), frame.end());
    }
    EXPECT_NEAR(tonemp3::measureFrequency(heard, 44100, 2), 880.0, 2.0);

    // value_or turns a refused seek into -1, which fails the comparison without reading an empty
    // optional.
    EXPECT_DOUBLE_EQ(decoder->seek(1e9).value_or(-1), 30.0) << "a seek past the end stops at the end";
    std::span<const std::int16_t> frame;
    EXPECT_EQ(decoder->decode(frame), Mp3Decoder::Status::end);
}

TEST(Mp3DecoderTest, FedStreamGivesEveryFrameWithTheStreamsBitRateAndWhereItsAudioBegins) {
    const auto& tone = mediatest::tone("two-tones", twoTones());
    // Single bytes split every header and frame across calls, 2048 covers several frames at a
    // time, and the last size hands over the whole file at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2048}, tone.bytes.size()}) {
        auto decoder = Mp3Decoder::openFeed();
        ASSERT_TRUE(decoder);
        const auto samples = decodeFed(*decoder, tone.bytes, chunk);
        // 2646000 samples, with no tolerance: a dropped or repeated frame, or padding left in,
        // would show for any piece size.
        EXPECT_EQ(samples.size(), std::size_t{30 * 44100 * 2}) << "chunk " << chunk;
        EXPECT_EQ(decoder->firstFrameOffset(), static_cast<std::int64_t>(tone.audioOffset));
        EXPECT_EQ(decoder->bitRate(), 128000);
        EXPECT_TRUE(decoder->isConstantBitRate());
        EXPECT_DOUBLE_EQ(decoder->estimatedBitRate(), 128000.0);
        EXPECT_NEAR(decoder->averageBitRate(), 128000.0, 200.0);
    }
}

TEST(Mp3DecoderTest, FedStreamStartingAtAnyByteResynchronises) {
    const auto& tone = mediatest::tone("two-tones", twoTones());
    // 25 s in at 128 kbps, and a few bytes off a frame boundary either way.
    for (std::size_t skew : {0, 1, 200, 417}) {
        // 128000 bits per second are 16000 bytes, so the cut lies 400000 bytes into the audio. A
        // frame here is 417 or 418 bytes long, so the skews land at different places within one.
        const std::size_t offset = tone.audioOffset + 25 * 16000 + skew;
        auto decoder = Mp3Decoder::openFeed();
        const auto samples = decodeFed(*decoder, std::string_view(tone.bytes).substr(offset), 4096);
        // A frame lasts about 26 ms, so 0.1 s leaves room for nearly four frames lost at the cut
        // or added as padding.
        EXPECT_NEAR(static_cast<double>(samples.size()) / (2 * 44100), 5.0, 0.1) << "skew " << skew;
        // The first frames after the cut may lack the data they borrow from earlier frames, and
        // without the info frame the encoder's padding at the end is not cut off.
        ASSERT_GT(samples.size(), std::size_t{2 * 44100 * 4});
        // From 0.1 s to 4 s of what was decoded. The assertion above guarantees that the end of
        // this range exists.
        const std::span<const std::int16_t> settled(samples.begin() + 2 * 4410,
                                                    samples.begin() + 2 * 44100 * 4);
        EXPECT_NEAR(tonemp3::measureFrequency(settled, 44100, 2), 880.0, 2.0) << "skew " << skew;
    }
}

TEST(Mp3DecoderTest, UnreadableOrUndecodableFilesGiveNoDecoderAndAnError) {
    testsupport::TempDir dir;
    // The temporary streams close at the end of their statements, so the contents are on disk
    // before a decoder opens the files.
    std::ofstream(dir / "text.mp3")
        << "This is not audio, only words that look nothing like a frame header.\n";
    std::ofstream(dir / "empty.mp3");
    std::filesystem::create_directory(dir / "folder.mp3");
    const auto& tone = mediatest::tone("two-tones", twoTones());
    // 300 bytes are less than one frame at 128 kbps, so no complete frame is left to find.
    std::ofstream(dir / "cut.mp3", std::ios::binary) << tone.bytes.substr(0, 300);

    const struct {
        const char* name;
        media::MediaErrorCode code;
    } cases[] = {
        {"missing.mp3", media::MediaErrorCode::fileUnreadable},
        {"folder.mp3", media::MediaErrorCode::fileUnreadable},
        {"text.mp3", media::MediaErrorCode::notAudio},
        {"empty.mp3", media::MediaErrorCode::notAudio},
        {"cut.mp3", media::MediaErrorCode::notAudio},
    };
    for (const auto& c : cases) {
        // A fresh error for each case, so that a code left by an earlier one cannot pass for this
        // one's.
        media::MediaError error;
        EXPECT_FALSE(Mp3Decoder::openFile(dir / c.name, &error)) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_FALSE(error.description.empty()) << c.name;
    }
}

TEST(Mp3DecoderTest, GarbageFedToAStreamDecoderGivesNoSamples) {
    std::string garbage(64 * 1024, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // A fixed formula, so each run feeds the same bytes: index 1 gives 7919 >> 3 = 989, whose
        // low byte is 0xDD, and index 2 gives 0xBB.
        garbage[i] = static_cast<char>((i * 7919u) >> 3);
    }
    auto decoder = Mp3Decoder::openFeed();
    const auto samples = decodeFed(*decoder, garbage, 2048);
    // The bound is 9216 samples, four stereo frames of 1152, because arbitrary bytes can look like
    // a frame header by chance.
    EXPECT_LT(samples.size(), std::size_t{1152 * 2 * 4}) << "at most a few false frames";
}

} // namespace

// What a download of a track must begin with: an ID3v2 tag, or an MPEG audio frame at its first
// byte (an encoder's info frame counts), as the decoder reads it.
TEST(Mp3DecoderTest, BeginsWithMp3TellsMp3DataFromOtherBodies) {
    const std::string plain = mediatest::tone("plain-five", tonemp3::steadyTone(5.0)).bytes;
    tonemp3::ToneOptions tagged = tonemp3::steadyTone(5.0, 440.0, 320);
    tagged.id3Title = "Tagged";
    const std::string withTag = mediatest::tone("tagged-five", tagged).bytes;
    const std::string mono = mediatest::tone("mono-low",
                                             [] {
                                                 auto o = tonemp3::steadyTone(5.0, 440.0, 32);
                                                 o.channels = 1;
                                                 // 22050 Hz is an MPEG-2 rate, so accepting only
                                                 // MPEG-1 headers would fail this case.
                                                 o.sampleRate = 22050;
                                                 return o;
                                             }())
                                 .bytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool mp3;
    };
    // The 300-byte case starts like the accepted file and is still refused: a plausible beginning
    // is not enough without the data to go with it.
    const Case cases[] = {
        {"an encoder's file, its info frame first", plain, true},
        {"behind an ID3v2 tag", withTag, true},
        {"mono at a low rate", mono, true},
        {"a page", "<!DOCTYPE html><html><body>Sign in to go on.</body></html>", false},
        {"empty", "", false},
        {"MP3 after other bytes", "HTTP/1.1 200 OK\r\n\r\n" + plain, false},
        {"one frame's worth", plain.substr(0, 300), false},
        {"a false ID3 header", "ID3\xff\x00\x00\x00\x00\x00\x00" + plain.substr(0, 1000), false},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        // The same file is reused, so truncation keeps the tail of a longer body from staying
        // behind a shorter one.
        std::ofstream(dir / "body", std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(Mp3Decoder::beginsWithMp3(dir / "body"), c.mp3) << c.name;
    }
    // A file that cannot be opened counts as not MP3.
    EXPECT_FALSE(Mp3Decoder::beginsWithMp3(dir / "missing"));
}

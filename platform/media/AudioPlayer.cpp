/*
 * Plays one MP3 file with a worker thread that decodes frames and writes them to the output, which
 * blocks it while the buffer is full. The main thread controls the output directly, but has to end
 * the worker before it touches the decoder, so a move in the file goes through stopWorker(), a
 * seek and, while playing, a new worker. A generation number ties the posted end of the file to
 * the worker that reached it.
 */
#include "media/AudioPlayer.h"

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "media/AudioActivity.h"
#include "media/AudioSession.h"
#include "media/Mp3Decoder.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace media {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of a "file:" URL ("file:///a/b%20c.mp3", "file://localhost/a"), percent-decoded.
std::optional<std::filesystem::path> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        return std::nullopt;
    }
    url.remove_prefix(scheme.size());
    if (url.starts_with("localhost/")) {
        url.remove_prefix(std::string_view("localhost").size());
    }
    if (!url.starts_with('/')) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // For "%20" the digits give 2 * 16 + 0 = 32, a space. A percent sign without two hex
        // digits after it is kept as it stands.
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            // The check sees the raw text, so a "?" written as %3F stays part of the path.
            break;
        } else {
            path += url[i];
        }
    }
    // A decoded %00 would cut the path short in system calls that take C strings.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

} // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(std::string_view fileURL, MediaError* error) {
    const auto path = pathOfFileURL(fileURL);
    if (!path) {
        if (error != nullptr) {
            *error = MediaError{MediaErrorCode::fileUnreadable, "not a file URL"};
        }
        return nullptr;
    }
    return createWithContentsOfFile(*path, error);
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfFile(const std::filesystem::path& path,
                                                                   MediaError* error) {
    auto decoder = Mp3Decoder::openFile(path, error);
    if (!decoder) {
        return nullptr;
    }
    auto output = AudioOutput::makeDefault();
    if (!output || !output->open(*decoder->format())) {
        if (error != nullptr) {
            *error = MediaError{MediaErrorCode::outputUnavailable, "no audio output can be opened"};
        }
        return nullptr;
    }
    auto player = std::make_shared<AudioPlayer>(Private{}, path, std::move(decoder), std::move(output));
    // Done after make_shared because weak_from_this() gives nothing inside the constructor.
    player->observeInterruptions();
    return player;
}

AudioPlayer::AudioPlayer(Private, std::filesystem::path path, std::unique_ptr<Mp3Decoder> decoder,
                         std::unique_ptr<AudioOutput> output)
    : path_(std::move(path)), decoder_(std::move(decoder)), output_(std::move(output)),
      duration_(decoder_->duration().value_or(0)) {}

AudioPlayer::~AudioPlayer() {
    AudioActivity::setPlayerPlaying(this, false);
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // The worker uses the decoder and the output, so it has to be joined before the output closes
    // and the members go.
    stopWorker();
    output_->close();
}

void AudioPlayer::observeInterruptions() {
    // The centre holds a weak pointer, so the observer does not keep the player alive.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    core::NotificationCenter::defaultCenter().addObserver(
        this, AVAudioSessionInterruptionNotification, nullptr, [weak](const core::Notification& n) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const auto type = n.userInfo.integer(AVAudioSessionInterruptionTypeKey);
            if (type == static_cast<std::int64_t>(AudioSessionInterruptionType::began)) {
                // A player that was not playing leaves the flag alone, so its delegate hears
                // neither the beginning nor the end.
                if (!self->playing_) {
                    return;
                }
                self->pause();
                self->interruptedWhilePlaying_ = true;
                if (auto delegate = self->delegate()) {
                    delegate->audioPlayerBeginInterruption(*self);
                }
            } else if (self->interruptedWhilePlaying_) {
                // The player does not resume by itself: the delegate gets the options and decides
                // whether to call play().
                self->interruptedWhilePlaying_ = false;
                const auto options = n.userInfo.integer(AVAudioSessionInterruptionOptionKey).value_or(0);
                if (auto delegate = self->delegate()) {
                    delegate->audioPlayerEndInterruption(*self, static_cast<unsigned>(options));
                }
            }
        });
}

bool AudioPlayer::play() {
    core::RunLoop::main().assertMainThread();
    if (playing_) {
        return true;
    }
    // After a pause the worker is still there, perhaps blocked in write() or drain(), and starting
    // the output lets it go on. After creation, a stop or the end of the file there is none.
    if (!worker_.joinable()) {
        startWorker();
    }
    output_->start();
    playing_ = true;
    AudioActivity::setPlayerPlaying(this, true);
    return true;
}

void AudioPlayer::pause() {
    core::RunLoop::main().assertMainThread();
    output_->pause();
    playing_ = false;
    AudioActivity::setPlayerPlaying(this, false);
}

void AudioPlayer::stop() {
    core::RunLoop::main().assertMainThread();
    // Read first, because the decoder is ahead of what is heard: moveTo() drops the queued samples
    // and seeks back to this time.
    const double now = currentTime();
    pause();
    moveTo(now);
}

double AudioPlayer::currentTime() {
    const auto& format = output_->format();
    // With baseTime_ 30, framesAtBase_ 44100 and 88200 frames played at 44100 Hz, this adds 1
    // second and answers 31.
    const double played = static_cast<double>(output_->framesPlayed() - framesAtBase_) / format.sampleRate;
    return std::clamp(baseTime_ + played, 0.0, duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
    core::RunLoop::main().assertMainThread();
    moveTo(seconds);
    if (playing_) {
        startWorker();
    }
}

void AudioPlayer::moveTo(double seconds) {
    stopWorker();
    // When the seek fails, the old base time stays. The decoder belongs to this thread now that
    // the worker has been joined.
    baseTime_ = decoder_->seek(seconds).value_or(baseTime_);
    // A flush leaves the played count as it is, so the new base is taken from the count instead of
    // 0.
    framesAtBase_ = output_->framesPlayed();
}

void AudioPlayer::startWorker() {
    assert(!worker_.joinable());
    const std::uint64_t generation = ++generation_;
    worker_ = std::thread([this, generation] { run(generation); });
}

void AudioPlayer::stopWorker() {
    if (worker_.joinable()) {
        // Set before the interruption, so that a worker woken by it, or one whose write() had just
        // succeeded, sees that it must leave.
        quit_ = true;
        output_->interrupt();
        worker_.join();
        quit_ = false;
    }
    ++generation_; // a finish posted by the ended worker no longer counts
    // Comes after the join: it ends the interruption, and a worker still running could then queue
    // old samples again.
    output_->flush();
}

void AudioPlayer::run(std::uint64_t generation) {
    bool successfully = true;
    for (;;) {
        std::span<const std::int16_t> frame;
        const auto status = decoder_->decode(frame);
        if (status == Mp3Decoder::Status::samples) {
            // write() counts frames and the span counts samples: 2304 stereo samples are 1152
            // frames. Fewer taken means an interruption.
            if (output_->write(frame) < frame.size() / static_cast<std::size_t>(output_->format().channels) ||
                quit_) {
                return;
            }
            continue;
        }
        successfully = status == Mp3Decoder::Status::end;
        break;
    }
    // Decoding ends ahead of the sound, so the end is reported once the queue has been heard,
    // after a decoding failure too.
    if (!output_->drain() || quit_) {
        return;
    }
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    core::RunLoop::main().post([weak, generation, successfully] {
        if (auto self = weak.lock()) {
            self->finished(generation, successfully);
        }
    });
}

void AudioPlayer::finished(std::uint64_t generation, bool successfully) {
    // A seek or stop made after the worker posted this has raised generation_, and the old end is
    // ignored.
    if (generation != generation_) {
        return;
    }
    pause();
    // Joins the ended worker and rewinds before the delegate is told, so a play() from the
    // delegate starts at 0 with a new worker.
    moveTo(0);
    if (auto delegate = this->delegate()) {
        delegate->audioPlayerDidFinishPlaying(*this, successfully);
    }
}

} // namespace media

/*
 * Streams MP3 over HTTP with two threads per run. The reading thread drives libcurl, copies the
 * body into a fixed ring of buffers, and applies seeks; the output thread feeds filled buffers to
 * a decoder and writes the samples to the output. They share the buffers, the state and the
 * request flags under mutex_, and pausing the transfer when no room is left bounds the memory. A
 * seek raises generation_, which makes the output thread drop its decoder and queued sound. The
 * reading thread ends the run, joining the output thread before it goes back to the initialized
 * state.
 */
#include "media/AudioStreamer.h"

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "media/AudioActivity.h"
#include "media/AudioSession.h"
#include "media/Mp3Decoder.h"
#include "net/ConnectionRedirects.h"
#include "net/TrustStore.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace media {

namespace {

using State = AudioStreamerState;
using Reason = AudioStreamerStopReason;

// The longest wait of the reading thread between looks at its flags; wakeReading() cuts it short.
constexpr long kSeekCheckMilliseconds = 250;
constexpr auto kStopCheckInterval = std::chrono::milliseconds(100);
// The output thread looks this often because nothing signals changed_ when the output runs out of
// samples.
constexpr auto kStarvedCheckInterval = std::chrono::milliseconds(10);
// A paused transfer goes on once this much room is free: more than libcurl hands over at once.
constexpr std::size_t kResumeCapacity = CURL_MAX_WRITE_SIZE;

const AudioStreamerAlert kReadStreamAlert{"File Error", "Unable to configure network read stream.", "OK"};

// Guards the recorded alerts and the presenter, which are shared by all stream players.
std::mutex gAlertMutex;
std::vector<AudioStreamerAlert> gRecordedAlerts;
AudioStreamer::AlertPresenter gAlertPresenter;

void initialiseCurl() {
    // The global set-up must come before the first libcurl handle, and stream players may be made
    // on several threads at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whether libcurl takes the text as an http or https URL with a host.
bool isHTTPURL(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    // After a failure the remaining steps are skipped and the pointers stay null, which
    // curl_free() accepts.
    ok = ok && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    ok = ok && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) && host[0] != '\0';
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return ok;
}

// The complete length from a "Content-Range: bytes first-last/complete" header line.
std::optional<std::int64_t> completeLengthOfRange(std::string_view line) {
    constexpr std::string_view name = "content-range:";
    if (line.size() < name.size() || !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    // "Content-Range: bytes 100-199/5000" gives "5000" after the last slash.
    const auto slash = line.rfind('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    long long total = -1;
    // A server that does not know the length sends "*" there, which does not parse and counts as
    // no length.
    if (std::sscanf(std::string(line.substr(slash + 1)).c_str(), "%lld", &total) != 1 || total < 0) {
        return std::nullopt;
    }
    return total;
}

} // namespace

// One HTTP request of the stream: the whole stream, or the rest of it from a byte offset.
struct AudioStreamer::Transfer {
    AudioStreamer* owner = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // The first byte asked for; takeData() skips this many bytes when the server sends the whole
    // stream instead.
    std::int64_t offset = 0;
    std::int64_t skip = 0; // bytes to drop: a server that answered a range request with the whole stream
    bool bodyStarted = false;
    std::optional<std::int64_t> rangeTotal;
    bool done = false;
    // done stays true while the buffered audio plays out; this flag makes the reading loop act on
    // the end just once.
    bool handled = false;
    CURLcode result = CURLE_OK;
    char error[CURL_ERROR_SIZE] = {};

    void close() {
        if (easy != nullptr) {
            // libcurl wants an easy handle taken out of its multi handle before it is cleaned up.
            // The multi handle is kept for the next request.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        skip = 0;
        bodyStarted = false;
        rangeTotal.reset();
        done = false;
        handled = false;
        result = CURLE_OK;
    }

    // Requests the stream from `from` (to its last byte `last` when from is past 0).
    bool open(const std::string& url, std::int64_t from, std::int64_t last) {
        // Ends the previous request and clears its result, so an old end or failure is not taken
        // for one of the new request.
        close();
        offset = from;
        easy = curl_easy_init();
        if (easy == nullptr) {
            return false;
        }
        char range[64];
        // A seek to byte 160000 of a 1000000-byte stream asks for "160000-999999". From 0 the text
        // is built but not set, and the whole stream is requested.
        std::snprintf(range, sizeof range, "%ld-%ld", static_cast<long>(from), static_cast<long>(last));
        net::applyConnectionRedirects(easy);
        // Stops at the first option that fails. An HTTP error status becomes a failed transfer, so
        // an error page does not reach the decoder. libcurl keeps the address of this object for
        // its callbacks, so it must not move while the request is open.
        const bool ok =
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK && !net::TrustStore::configure(easy) &&
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AudioStreamer::onData) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &AudioStreamer::onHeader) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
            (from == 0 || curl_easy_setopt(easy, CURLOPT_RANGE, range) == CURLE_OK) &&
            curl_multi_add_handle(multi, easy) == CURLM_OK;
        // Adding to the multi handle is the last step, so after a failure there is nothing to
        // remove from it.
        if (!ok) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        return ok;
    }
};

// ---------------------------------------------------------------------------------------------
// Making, observing, alerts.

std::shared_ptr<AudioStreamer> AudioStreamer::create(std::string url) {
    auto streamer = std::make_shared<AudioStreamer>(Private{}, std::move(url));
    // Needs the finished shared pointer, as it takes a weak one from it.
    streamer->observeInterruptions();
    return streamer;
}

AudioStreamer::AudioStreamer(Private, std::string url) : url_(std::move(url)) {
    initialiseCurl();
    // buffers_ and fill_ share their indexes, and fill_ must have its size before resetBuffers()
    // writes to it.
    buffers_.assign(kBufferCount, std::vector<char>(kBufferSize));
    fill_.assign(kBufferCount, 0);
    resetBuffers();
}

AudioStreamer::~AudioStreamer() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    {
        std::lock_guard lock(mutex_);
        // The flag goes up before the wake-ups, so a thread that wakes finds its reason to end.
        // The lock is released before the join, since both threads need it to finish.
        stopRequested_ = true;
        seekRequested_ = false;
        if (output_) {
            output_->interrupt();
        }
        changed_.notify_all();
        wakeReading();
    }
    if (readingThread_.joinable()) {
        if (readingThread_.get_id() == std::this_thread::get_id()) {
            // Its last owner was dropped on its own reading thread (by an observer): the thread
            // cannot join itself and would go on with a destroyed player.
            std::fprintf(stderr, "fatal: a stream player was released on its own thread\n");
            std::abort();
        }
        readingThread_.join();
    }
    // Comes after the join, because a state change on a worker thread could report the player as
    // playing again.
    AudioActivity::setPlayerPlaying(this, false);
}

void AudioStreamer::observeInterruptions() {
    std::weak_ptr<AudioStreamer> weak = weak_from_this();
    core::NotificationCenter::defaultCenter().addObserver(
        this, AVAudioSessionInterruptionNotification, nullptr, [weak](const core::Notification& n) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const auto type = n.userInfo.integer(AVAudioSessionInterruptionTypeKey);
            if (type == static_cast<std::int64_t>(AudioSessionInterruptionType::began)) {
                if (self->isPlaying()) {
                    self->pause();
                    // Remembers that the interruption made the pause, so a stream the user had
                    // paused stays paused afterwards.
                    self->pausedByInterruption_ = true;
                }
            } else if (self->pausedByInterruption_) {
                self->pausedByInterruption_ = false;
                // pause() is a toggle: without this check, a stream resumed during the
                // interruption would be paused by its end.
                if (self->isPaused()) {
                    self->pause();
                }
            }
        });
}

AudioStreamer::ObserverToken AudioStreamer::addStateObserver(StateObserver observer) {
    std::lock_guard lock(mutex_);
    const ObserverToken token = nextObserverToken_++;
    // Shared, so that the copy of the list walked in setState() keeps a function alive when it is
    // removed during the round.
    observers_.emplace_back(token, std::make_shared<StateObserver>(std::move(observer)));
    return token;
}

void AudioStreamer::removeStateObserver(ObserverToken token) {
    // An observer removed while a round of calls is under way may still be called in that round.
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void AudioStreamer::setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(gAlertMutex);
    gAlertPresenter = std::move(presenter);
}

std::vector<AudioStreamerAlert> AudioStreamer::recordedAlerts() {
    std::lock_guard lock(gAlertMutex);
    return gRecordedAlerts;
}

void AudioStreamer::clearRecordedAlerts() {
    std::lock_guard lock(gAlertMutex);
    gRecordedAlerts.clear();
}

void AudioStreamer::presentAlert() {
    // Captures nothing of the player, so the alert still appears when the player has gone by then.
    core::RunLoop::main().post([] {
        AlertPresenter presenter;
        {
            std::lock_guard lock(gAlertMutex);
            gRecordedAlerts.push_back(kReadStreamAlert);
            presenter = gAlertPresenter;
        }
        // Called outside the lock, so a presenter may read or clear the recorded alerts.
        if (presenter) {
            presenter(kReadStreamAlert);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// States.

void AudioStreamer::setState(State state) {
    // The callers hold mutex_. Observers run inside that lock on the thread that made the change,
    // so an observer must not wait for another thread that needs this player.
    const State old = state_.load();
    if (old == state) {
        return;
    }
    // Taken while the old state still counts as playing, so progress() keeps answering the time
    // reached once playing ends.
    if (old == State::playing || old == State::flushingEOF) {
        lastProgress_ = computeProgress();
    }
    state_ = state;
    changed_.notify_all();
    // From its start until it pauses, stops or ends, the stream counts as the application's audio.
    AudioActivity::setPlayerPlaying(
        this, !isState({State::initialized, State::paused, State::stopping, State::stopped}));
    // A copy, because an observer may add or remove observers during its call: mutex_ can be taken
    // again by the thread that holds it.
    auto observers = observers_;
    for (const auto& entry : observers) {
        (*entry.second)(*this);
    }
    // The object of the notification names the stream player; it is not kept alive for it.
    core::RunLoop::main().post([object = static_cast<const void*>(this)] {
        core::NotificationCenter::defaultCenter().post(AudioStreamerStatusChangedNotification, object);
    });
}

bool AudioStreamer::isState(std::initializer_list<State> states) const {
    return std::find(states.begin(), states.end(), state_.load()) != states.end();
}

void AudioStreamer::start() {
    // Joined before the lock is taken, because the reading thread takes mutex_ for its last state
    // change.
    if (isIdle() && readingThread_.joinable()) {
        readingThread_.join(); // the previous run, which has ended
    }
    std::lock_guard lock(mutex_);
    // Starting a paused stream resumes it through the toggle in pause(), which takes mutex_ a
    // second time on this thread.
    if (state() == State::paused) {
        pause();
        return;
    }
    if (state() != State::initialized || readingThread_.joinable()) {
        return;
    }
    // Clears what the last run left, including the stop request that ends each run; with it set,
    // the new threads would leave at once.
    stopRequested_ = false;
    seekRequested_ = false;
    errorCode_ = AudioStreamerErrorCode::none;
    resetBuffers();
    generation_ = 0;
    fileLength_.reset();
    dataOffset_.reset();
    bitRate_ = 0;
    seekTime_ = 0;
    framesAtSeek_ = 0;
    lastProgress_ = 0;
    // The output is kept between runs: the reading thread closes it at the end, and playFrame()
    // opens it again once the format is known.
    if (!output_) {
        output_ = AudioOutput::makeDefault();
    }
    // The state changes before the thread exists, so a second start() finds it no longer
    // initialized and does nothing.
    setState(State::startingFileThread);
    readingThread_ = std::thread(&AudioStreamer::runReading, this);
}

void AudioStreamer::pause() {
    std::lock_guard lock(mutex_);
    // Playing out the end of the stream is playing too: a pause there holds the last of the audio.
    if (isState({State::playing, State::flushingEOF})) {
        setState(State::paused);
        output_->pause();
    } else if (state() == State::paused) {
        // The second call resumes. When the transfer has already ended, observers see playing and
        // then flushingEOF.
        output_->start();
        setState(State::playing);
        if (endOfStream_) {
            setState(State::flushingEOF);
        }
    }
}

void AudioStreamer::stop() {
    {
        std::lock_guard lock(mutex_);
        // In these states sound may be queued, so the output thread drops it first and then goes
        // from stopping to stopped. The other running states go to stopped directly.
        if (isState({State::playing, State::buffering, State::waitingForQueueToStart, State::paused})) {
            setState(State::stopping);
            setStopReason(Reason::userAction);
        } else if (state() != State::initialized) {
            setState(State::stopped);
            setStopReason(Reason::userAction);
        }
        // Set before the interruption: a write() or drain() that returns early must find the stop
        // request when it looks for the reason.
        stopRequested_ = true;
        seekRequested_ = false;
        if (output_) {
            output_->interrupt();
        }
        changed_.notify_all();
        wakeReading();
    }
    // Waits without the lock, which both threads need to finish the run.
    while (!isIdle()) {
        std::this_thread::sleep_for(kStopCheckInterval);
    }
    // A thread cannot join itself, which would happen in a call from the reading thread.
    if (readingThread_.joinable() && readingThread_.get_id() != std::this_thread::get_id()) {
        readingThread_.join();
    }
}

void AudioStreamer::seekToTime(double seconds) {
    std::lock_guard lock(mutex_);
    if (!fileLength_ || !dataOffset_ || bitRate_ <= 0 || !std::isfinite(seconds) || stopRequested_ ||
        !isState({State::waitingForData, State::flushingEOF, State::waitingForQueueToStart, State::playing,
                  State::buffering, State::paused})) {
        return; // not known yet, or not running: dropped
    }
    // Leaves the work to the reading thread, which owns the transfer. Of several seeks asked for
    // before it looks, the last one counts.
    seekRequested_ = true;
    requestedSeekTime_ = seconds;
    wakeReading();
}

double AudioStreamer::computeProgress() {
    if (!output_ || sampleRate_ <= 0) {
        return lastProgress_;
    }
    // With seekTime_ 60, 661500 frames played and framesAtSeek_ 441000 at 44100 Hz, 5 seconds have
    // passed since the seek and the result is 65.
    const auto played = static_cast<double>(output_->framesPlayed() - framesAtSeek_);
    return std::max(0.0, seekTime_ + played / sampleRate_);
}

double AudioStreamer::progress() {
    std::lock_guard lock(mutex_);
    // In the other states the played count is not consulted, so the time stands still while paused
    // or buffering.
    if (isState({State::playing, State::flushingEOF})) {
        lastProgress_ = computeProgress();
    }
    return lastProgress_;
}

double AudioStreamer::duration() const {
    std::lock_guard lock(mutex_);
    if (!fileLength_ || !dataOffset_ || bitRate_ <= 0) {
        return 0;
    }
    // An estimate from the bit rate: 1604000 bytes with audio from byte 4000 at 128000 bits a
    // second give 1600000 * 8 / 128000 = 100 seconds.
    return static_cast<double>(*fileLength_ - *dataOffset_) * 8.0 / bitRate_;
}

double AudioStreamer::bitRate() const {
    std::lock_guard lock(mutex_);
    return bitRate_;
}

std::optional<std::int64_t> AudioStreamer::fileLength() const {
    std::lock_guard lock(mutex_);
    return fileLength_;
}

std::optional<std::int64_t> AudioStreamer::dataOffset() const {
    std::lock_guard lock(mutex_);
    return dataOffset_;
}

bool AudioStreamer::isReadAheadFull() const {
    std::lock_guard lock(mutex_);
    // Also true at the end of the stream, when no more data is to come.
    return transferPaused_ || endOfStream_;
}

void AudioStreamer::failWith(AudioStreamerErrorCode code) {
    // The first failure wins, since it sets stopRequested_ itself, and a failure caused by a stop
    // is not reported. The callers hold mutex_.
    if (stopRequested_) {
        return;
    }
    errorCode_ = code;
    // From stopping, the output thread drops the queued sound and goes on to stopped.
    if (isState({State::playing, State::buffering, State::paused})) {
        setState(State::stopping);
        setStopReason(Reason::error);
    }
    stopRequested_ = true;
    if (output_) {
        output_->interrupt();
    }
    changed_.notify_all();
}

void AudioStreamer::wakeReading() {
    // The callers hold mutex_, and runReading() clears multi_ under it before the handle is
    // destroyed, so the wake-up does not reach a dead handle. libcurl allows this call from other
    // threads.
    if (multi_ != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
}

// ---------------------------------------------------------------------------------------------
// Buffers.

void AudioStreamer::resetBuffers() {
    // Each buffer index is in one place at a time: free, filled, or current_. Everything goes back
    // to free here, so unplayed data is dropped.
    freeBuffers_.clear();
    filledBuffers_.clear();
    for (int i = 0; i < kBufferCount; ++i) {
        freeBuffers_.push_back(i);
        fill_[static_cast<std::size_t>(i)] = 0;
    }
    current_ = -1;
    endOfStream_ = false;
    transferPaused_ = false;
}

std::size_t AudioStreamer::freeCapacity() const {
    // As an example, with buffers of 1000 bytes, 300 used in the current one and two free, the
    // room is 700 + 2000 = 2700.
    const std::size_t inCurrent = current_ < 0 ? 0 : kBufferSize - fill_[static_cast<std::size_t>(current_)];
    return inCurrent + freeBuffers_.size() * kBufferSize;
}

void AudioStreamer::completeBuffer() {
    if (current_ < 0) {
        return;
    }
    if (fill_[static_cast<std::size_t>(current_)] == 0) {
        // A buffer that got no bytes is not queued, so the output thread gets no empty data.
        freeBuffers_.push_front(current_);
    } else {
        // May be partly full at the end of the stream; fill_ tells how much of it counts.
        filledBuffers_.push_back(current_);
    }
    current_ = -1;
    bufferFilled();
}

void AudioStreamer::bufferFilled() {
    // Holds back the start until enough is buffered, so that playing does not run dry at once.
    if (state() == State::waitingForData && static_cast<int>(filledBuffers_.size()) >= kBuffersToStart) {
        setState(State::waitingForQueueToStart);
    }
    changed_.notify_all();
}

std::size_t AudioStreamer::onData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // libcurl calls this on the reading thread, from curl_multi_perform() or curl_easy_pause(). An
    // answer other than the size given, or the pause value, fails the transfer.
    return transfer->owner->takeData(*transfer, data, size * count);
}

std::size_t AudioStreamer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->rangeTotal.reset(); // a new response (after a redirect)
    } else if (auto total = completeLengthOfRange(line)) {
        transfer->rangeTotal = total;
    }
    // Answers the full size even for headers it does not use, as a smaller number would end the
    // transfer.
    return size * count;
}

std::size_t AudioStreamer::takeData(Transfer& transfer, const char* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (stopRequested_) {
        return 0; // ends the transfer
    }
    // The first body bytes show that the headers are complete, so the status and the lengths can
    // be read now, once per request.
    if (!transfer.bodyStarted) {
        transfer.bodyStarted = true;
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // A partial answer carries its own length, so the total comes from the range header, and a
        // length already known is kept.
        if (status == 206 && transfer.rangeTotal) {
            fileLength_ = fileLength_.value_or(*transfer.rangeTotal);
        } else if (status != 206) {
            // A negative length means that the server gave none; without a known length, seeks are
            // dropped and the duration is 0.
            if (length >= 0) {
                fileLength_ = length;
            }
            transfer.skip = transfer.offset; // the range was not honoured: the whole stream comes
        }
    }
    // With 5000 bytes to skip and pieces of 3000, the first piece is dropped whole, the second
    // loses 2000 bytes, and its last 1000 are stored.
    const std::size_t skipped = std::min<std::size_t>(size, static_cast<std::size_t>(transfer.skip));
    // Takes a piece whole or not at all. This comes before skip is reduced, because libcurl hands
    // over the same bytes again, which would otherwise be counted twice.
    if (size - skipped > freeCapacity()) {
        transferPaused_ = true;
        return CURL_WRITEFUNC_PAUSE; // handed over again when the transfer goes on
    }
    transfer.skip -= static_cast<std::int64_t>(skipped);
    data += skipped;
    size -= skipped;
    // Skipped bytes count as taken, or libcurl would see a short write.
    const std::size_t taken = size + skipped;
    while (size > 0) {
        if (current_ < 0) {
            // The room was checked above, so a free buffer is left when one is needed here.
            current_ = freeBuffers_.front();
            freeBuffers_.pop_front();
            fill_[static_cast<std::size_t>(current_)] = 0;
        }
        auto& buffer = buffers_[static_cast<std::size_t>(current_)];
        std::size_t& filled = fill_[static_cast<std::size_t>(current_)];
        const std::size_t n = std::min(size, kBufferSize - filled);
        std::memcpy(buffer.data() + filled, data, n);
        filled += n;
        data += n;
        size -= n;
        if (filled == kBufferSize) {
            completeBuffer();
        }
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------
// The reading thread: owns the HTTP transfer, applies seeks and ends the run.

void AudioStreamer::runReading() {
    auto& session = AudioSession::sharedInstance();
    session.setCategory(AVAudioSessionCategoryPlayback);
    session.setActive(true);

    CURLM* multi = curl_multi_init();
    Transfer transfer;
    transfer.owner = this;
    transfer.multi = multi;
    // The URL is checked before any request. The zero for the last byte is not used, since a
    // request from 0 sets no range.
    const bool opened = multi != nullptr && isHTTPURL(url_) && transfer.open(url_, 0, 0);
    {
        std::lock_guard lock(mutex_);
        // From here on, other threads can wake the poll.
        multi_ = multi;
        if (!opened) {
            errorCode_ = AudioStreamerErrorCode::readStreamSetUpFailed;
            stopRequested_ = true;
            presentAlert();
        } else if (!stopRequested_) {
            // When stop() came first, no output thread is made, and the reading loop returns at
            // its first look at the flag.
            setState(State::waitingForData);
            outputThread_ = std::thread(&AudioStreamer::runOutput, this);
        }
    }
    if (opened) {
        readLoop(transfer);
    }

    {
        std::lock_guard lock(mutex_);
        // However the loop ended, this tells the output thread to leave and frees it from a
        // blocked write() or drain().
        stopRequested_ = true;
        if (output_) {
            output_->interrupt();
        }
        changed_.notify_all();
    }
    // Joined without the lock, which runOutput() needs to turn stopping into stopped.
    if (outputThread_.joinable()) {
        outputThread_.join();
    }
    transfer.close();
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock before the clean-up, so that wakeReading() finds either a live
        // handle or null.
        multi_ = nullptr;
    }
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }
    if (output_) {
        // Closed after the output thread has ended, as that thread writes to it.
        output_->close();
    }
    session.setActive(false);
    std::lock_guard lock(mutex_);
    // The last step of the run: after it, start() may join this thread and begin another.
    setState(State::initialized);
}

void AudioStreamer::readLoop(Transfer& transfer) {
    auto* multi = static_cast<CURLM*>(transfer.multi);
    for (;;) {
        int running = 0;
        // Runs without the lock; the callbacks inside take it when they store data.
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy) {
                transfer.done = true;
                transfer.result = message->data.result;
            }
        }
        {
            std::lock_guard lock(mutex_);
            // The second condition ends the run after playOutEnd(). A seek's temporary stop does
            // not end it.
            if (stopRequested_ || (state() == State::stopped && stopReason() != Reason::temporary)) {
                return;
            }
            // Looked at before the end of the transfer, so a seek overrides an old request that
            // has just ended or failed: opening the new one clears its result.
            if (seekRequested_) {
                seekRequested_ = false;
                applySeek(transfer);
                continue;
            }
            if (transfer.done && !transfer.handled) {
                transfer.handled = true;
                transferEnded(transfer.result == CURLE_OK);
                if (stopRequested_) {
                    return;
                }
            }
            if (transferPaused_ && transfer.easy != nullptr && freeCapacity() >= kResumeCapacity) {
                // Cleared before the call, because libcurl may hand over the held bytes inside it,
                // and takeData() may then set the flag again.
                transferPaused_ = false;
                curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
                continue;
            }
        }
        // The loop goes on after the transfer is complete, so seeks still work while the last
        // buffers play.
        curl_multi_poll(multi, nullptr, 0, kSeekCheckMilliseconds, nullptr);
    }
}

void AudioStreamer::transferEnded(bool succeeded) {
    if (!succeeded) {
        failWith(AudioStreamerErrorCode::networkConnectionFailed);
        return;
    }
    // Hands over the last, partly filled buffer, which would otherwise not reach the decoder.
    completeBuffer();
    endOfStream_ = true;
    changed_.notify_all();
    switch (state()) {
    case State::waitingForData:
        // Still waiting with no filled buffer means that the response had no body.
        if (filledBuffers_.empty()) {
            failWith(AudioStreamerErrorCode::audioDataNotFound);
            return;
        }
        // A stream shorter than the start needs: it starts now, and flushes once it plays.
        setState(State::waitingForQueueToStart);
        break;
    case State::playing:
    case State::buffering:
        // When buffering, the output is paused at this point; the output thread starts it again in
        // playFrame() or playOutEnd().
        setState(State::flushingEOF);
        break;
    default:
        break; // starting (the output thread goes on) or paused (resuming goes on)
    }
}

void AudioStreamer::applySeek(Transfer& transfer) {
    // The same conditions as when the seek was asked for, checked again because the state may have
    // changed since.
    if (!fileLength_ || !dataOffset_ || bitRate_ <= 0 ||
        !isState({State::waitingForData, State::flushingEOF, State::waitingForQueueToStart, State::playing,
                  State::buffering, State::paused})) {
        return;
    }
    // The byte offset at the estimated bit rate, leaving some audio before the end.
    double time = std::max(0.0, requestedSeekTime_);
    // With audio from byte 4000 at 128000 bits a second, 10 seconds are 160000 bytes, giving
    // offset 164000.
    std::int64_t offset = *dataOffset_ + std::llround(time * bitRate_ / 8.0);
    // Leaves two buffers of data before the end, but does not go before the start of the audio in
    // a short stream.
    const std::int64_t latest =
        std::max(*dataOffset_, *fileLength_ - 2 * static_cast<std::int64_t>(kBufferSize));
    if (offset > latest) {
        offset = latest;
        // Worked back from the limited offset, so that progress() starts from where the sound does
        // and not from the time asked for.
        time = static_cast<double>(offset - *dataOffset_) * 8.0 / bitRate_;
    }

    setState(State::stopping);
    setStopReason(Reason::temporary);
    // Changed after the state, because leaving playing makes setState() compute the last progress
    // from the old seek time.
    seekTime_ = time;
    // Tells the output thread that its decoder, the frame in its hands and the queued sound are
    // out of date.
    ++generation_;
    resetBuffers();
    // Frees an output thread blocked in write() or drain(); its flush for the new generation ends
    // the interruption.
    output_->interrupt();
    changed_.notify_all();
    // Closes the old request first. An offset of 0 asks for the whole stream instead of a range.
    if (!transfer.open(url_, offset, *fileLength_ - 1)) {
        errorCode_ = AudioStreamerErrorCode::readStreamSetUpFailed;
        presentAlert();
        failWith(AudioStreamerErrorCode::readStreamSetUpFailed);
        return;
    }
    // Buffering starts over: playing waits for the same number of filled buffers as at the first
    // start.
    setState(State::waitingForData);
}

// ---------------------------------------------------------------------------------------------
// The output thread: decodes the filled buffers and plays them.

void AudioStreamer::runOutput() {
    std::unique_ptr<Mp3Decoder> decoder;
    std::optional<AudioFormat> outputFormat;
    // Differs from the 0 a run starts with, so the first pass makes the decoder.
    std::uint64_t generation = ~std::uint64_t{0};
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Looked at before the generation, so no new decoder is made for a run that is ending.
            if (stopRequested_) {
                if (state() == State::stopping) {
                    output_->pause();
                    output_->flush();
                    setState(State::stopped);
                }
                return;
            }
            if (generation != generation_) {
                // A new opening of the stream: nothing of the old one is played.
                generation = generation_;
                decoder = Mp3Decoder::openFeed();
                // The flush also ends the interruption made by the seek. It leaves the played
                // count, so the count is taken as the new base for progress().
                output_->pause();
                output_->flush();
                framesAtSeek_ = output_->framesPlayed();
                if (!decoder) {
                    failWith(AudioStreamerErrorCode::audioDecodingFailed);
                    // Goes round once more to leave through the stop check, with no decoder to
                    // use.
                    continue;
                }
            }
        }

        std::span<const std::int16_t> frame;
        // Decodes outside the lock, so the controls and the reading thread need not wait for it.
        const auto status = decoder->decode(frame);
        if (status == Mp3Decoder::Status::samples) {
            playFrame(*decoder, frame, generation, outputFormat);
        } else if (status == Mp3Decoder::Status::needMore) {
            feedDecoder(*decoder, generation);
        } else {
            std::lock_guard lock(mutex_);
            failWith(AudioStreamerErrorCode::audioDecodingFailed);
        }
    }
}

void AudioStreamer::playFrame(const Mp3Decoder& decoder, std::span<const std::int16_t> frame,
                              std::uint64_t generation, std::optional<AudioFormat>& outputFormat) {
    {
        std::lock_guard lock(mutex_);
        // A seek or stop may have come while the frame was decoded; its samples and what it tells
        // of the stream are then dropped.
        if (generation != generation_ || stopRequested_) {
            return;
        }
        // What the decoder has learnt of the stream.
        if (generation == 0 && !dataOffset_ && decoder.firstFrameOffset()) {
            // Taken from the first opening alone: after a seek the decoder counts from the seek
            // point, not from the start of the stream.
            dataOffset_ = decoder.firstFrameOffset();
        }
        // The estimate is renewed during the first opening and then kept, so seeks do not change
        // the duration or the mapping of times to bytes.
        if (bitRate_ <= 0 || generation == 0) {
            bitRate_ = decoder.estimatedBitRate();
        }
        const AudioFormat format = *decoder.format();
        // The first frame finds no format and opens the output. After a seek the format is usually
        // the same and the output stays open.
        if (outputFormat != format) {
            if (!output_->open(format)) {
                failWith(AudioStreamerErrorCode::audioOutputFailed);
                return;
            }
            outputFormat = format;
            sampleRate_ = format.sampleRate;
            // open() puts the played count back to 0, and the base has to go with it.
            framesAtSeek_ = 0;
        }
    }
    // A frame without samples has still been used above to learn about the stream.
    if (frame.empty()) {
        return;
    }
    const std::size_t frames = frame.size() / static_cast<std::size_t>(outputFormat->channels);
    // Runs without the lock, as it blocks while the buffer is full, for as long as the stream is
    // paused; stop() and pause() need the lock to free it.
    if (output_->write(frame) < frames) {
        return; // interrupted: a seek or a stop
    }
    std::lock_guard lock(mutex_);
    // The lock was away during the write, so a seek or stop may have come even though all frames
    // were taken.
    if (generation != generation_ || stopRequested_) {
        return;
    }
    if (isState({State::waitingForQueueToStart, State::buffering})) {
        // Started after the write, so the output has samples when it begins.
        output_->start();
        setState(State::playing);
        if (endOfStream_) {
            setState(State::flushingEOF);
        }
    } else if (state() == State::flushingEOF && !output_->isStarted()) {
        // The transfer ended while the stream was buffering, which left the output paused.
        output_->start();
    }
}

void AudioStreamer::feedDecoder(Mp3Decoder& decoder, std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked at after each wait too, so a seek or stop ends the wait for data.
        if (stopRequested_ || generation != generation_) {
            return;
        }
        // After running dry, playing waits for as many buffers as at the start, instead of
        // stuttering from one to the next. At the end of the stream, what is there has to do.
        const bool refilled = static_cast<int>(filledBuffers_.size()) >= kBuffersToStart || endOfStream_;
        // waitingForData is left out, so nothing is decoded before the start threshold is reached.
        const bool mayFeed =
            isState({State::waitingForQueueToStart, State::playing, State::flushingEOF, State::paused}) ||
            (state() == State::buffering && refilled);
        if (mayFeed && !filledBuffers_.empty()) {
            const auto index = static_cast<std::size_t>(filledBuffers_.front());
            filledBuffers_.pop_front();
            // The buffer is open to new data as soon as the lock is released, so the decoder must
            // be done with these bytes when feed() returns.
            decoder.feed(buffers_[index].data(), fill_[index]);
            fill_[index] = 0;
            freeBuffers_.push_back(static_cast<int>(index));
            if (transferPaused_) {
                // The reading thread checks whether the room is now enough to let the transfer go
                // on.
                wakeReading();
            }
            return;
        }
        // Every buffer has been fed and the decoder still wants more, so the audio is complete.
        if (mayFeed && endOfStream_) {
            if (!decoder.format()) {
                failWith(AudioStreamerErrorCode::audioDataNotFound); // the stream held no audio
                return;
            }
            // playOutEnd() blocks until the last sample is heard, and holding the lock would keep
            // pause(), stop() and seeks out until then.
            lock.unlock();
            playOutEnd(generation);
            return;
        }
        // Nothing is left to play and nothing to feed: the output is paused until the buffers fill
        // up again.
        if (state() == State::playing && !endOfStream_ && output_->framesQueued() == 0) {
            output_->pause();
            setState(State::buffering);
        }
        // Releases the lock while it waits. It lets go of one level, so the caller must not hold
        // mutex_ already.
        changed_.wait_for(lock, kStarvedCheckInterval);
    }
}

void AudioStreamer::playOutEnd(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || stopRequested_) {
            return;
        }
        // A very short stream can get here with the output not started. A paused one is left
        // alone, and drain() waits until it is resumed.
        if (state() != State::paused && !output_->isStarted()) {
            output_->start();
        }
    }
    const bool drained = output_->drain();
    std::unique_lock lock(mutex_);
    // A seek during the last of the audio ends the drain early or raises the generation; the
    // stream then goes on instead of ending.
    if (!drained || generation != generation_ || stopRequested_) {
        return;
    }
    setState(State::stopping);
    // Set before stopped, under the same lock, so the reading loop sees the final reason together
    // with the state and ends the run.
    setStopReason(Reason::endOfFile);
    output_->pause();
    setState(State::stopped);
    // Spares the reading thread the rest of its poll. This thread goes back to its loop and leaves
    // when runReading() asks it to stop.
    wakeReading();
}

} // namespace media

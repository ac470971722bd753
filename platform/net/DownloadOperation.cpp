/*
 * Streams the body of a GET into a temporary file and then decides whether that file becomes the
 * destination. The operation's own thread runs main(), which opens the file, starts the transfer
 * and sleeps until transferFinished() stores an outcome; conclude() then judges status and body,
 * and deliver() posts the result to the main thread. Cancelling and stalling both end the transfer
 * through stopTransfer(), and stalled_ tells them apart afterwards. The mutex guards the outcome
 * and the running transfer, while the timer, last activity and delivered_ belong to the main
 * thread.
 */
#include "net/DownloadOperation.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "net/HTTPRequestOperation.h"
#include "net/NetworkThread.h"
#include "net/Transfer.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

namespace net {

namespace {

// The file shares the destination's directory so that the later rename stays on one file system
// and can replace the old file in one step. For "/a/song.mp3" the name is like
// "/a/.song.mp3.download-123"; the random number keeps apart downloads that aim at the same
// destination.
std::filesystem::path temporaryBeside(const std::filesystem::path& destination) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return destination.parent_path() /
           ("." + destination.filename().string() + ".download-" + std::to_string(rng() % 1000000000ULL));
}

// The descriptor that wrote the file is closed by now. fsync works on the file rather than on one
// descriptor's writes, so a fresh read-only one will do.
void flushToDisk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The transfer as the network thread drives it: writes each chunk to the temporary file and
// reports progress to the main thread.
class DownloadOperation::FileTransfer final : public Transfer {
  public:
    // Takes over fd. The owner is held weakly because the operation holds this transfer while it
    // runs, and a strong pointer back would form a cycle.
    FileTransfer(std::weak_ptr<DownloadOperation> owner, HTTPRequest request, int fd)
        : owner_(std::move(owner)), request_(std::move(request)), fd_(fd) {}
    ~FileTransfer() override { closeFile(); }

    const HTTPRequest& request() const override { return request_; }

    void didReceiveResponse(const HTTPResponse& response) override {
        statusCode_ = response.statusCode;
        expected_ = response.expectedContentLength();
    }

    bool didReceiveData(std::string_view chunk) override {
        while (!chunk.empty()) {
            // write may take less than it was given: if 10000 of 16384 bytes go out, the loop
            // comes round again with the remaining 6384.
            const ssize_t n = ::write(fd_, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                writeFailed_ = true;
                return false; // a full disk ends the download as a failure
            }
            chunk.remove_prefix(static_cast<std::size_t>(n));
            written_ += n;
        }
        if (auto owner = owner_.lock()) {
            // The counts are copied because the network thread goes on changing the members while
            // the posted call waits its turn.
            const std::int64_t written = written_;
            const std::int64_t expected = expected_;
            core::RunLoop::main().post([owner, written, expected] { owner->dataArrived(written, expected); });
        }
        return true;
    }

    void didFinish(std::optional<Error> error, NetworkThread&) override {
        // The file must be closed before the owner hears of the end, since that wakes main(),
        // which then checks and moves the file.
        closeFile();
        // Returning false from didReceiveData ends the transfer with an error of its own, so the
        // real cause is put in its place here.
        if (writeFailed_) {
            error = Error{Error::Code::transferFailed, "The file could not be written",
                          request_.url.absoluteString(), statusCode_};
        }
        if (auto owner = owner_.lock()) {
            owner->transferFinished(TransferOutcome{std::move(error), statusCode_, written_});
        }
    }

  private:
    void closeFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a second call harmless: the destructor closes again after didFinish, and by
            // then the number could belong to another open file.
            fd_ = -1;
        }
    }

    std::weak_ptr<DownloadOperation> owner_;
    HTTPRequest request_;
    int fd_;
    int statusCode_ = 0;
    std::int64_t expected_ = -1;
    std::int64_t written_ = 0;
    bool writeFailed_ = false;
};

std::shared_ptr<DownloadOperation> DownloadOperation::create(URL url, std::filesystem::path destination) {
    return std::make_shared<DownloadOperation>(Private{}, std::move(url), std::move(destination));
}

DownloadOperation::DownloadOperation(Private, URL url, std::filesystem::path destination)
    : url_(std::move(url)), destination_(std::move(destination)) {}

DownloadOperation::~DownloadOperation() = default;

void DownloadOperation::setCompletionHandlers(SuccessHandler success, FailureHandler failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void DownloadOperation::setDownloadProgressHandler(ProgressHandler progress) {
    progress_ = std::move(progress);
}

void DownloadOperation::setBodyCheck(BodyCheck check) { bodyCheck_ = std::move(check); }

void DownloadOperation::cancel() {
    // The flag comes first. If main() has not yet published its transfer, stopTransfer() finds
    // nothing, and main() catches the cancellation by testing the flag after the start.
    core::Operation::cancel();
    stopTransfer();
}

// Copies the pointers under the lock but cancels outside it, because the end of a transfer comes
// back through transferFinished(), which takes the same mutex. Does nothing when no transfer is
// running.
void DownloadOperation::stopTransfer() {
    std::shared_ptr<FileTransfer> transfer;
    std::shared_ptr<NetworkThread> thread;
    {
        std::lock_guard lock(mutex_);
        transfer = transfer_;
        thread = thread_;
    }
    if (transfer && thread) {
        thread->cancel(transfer);
    }
}

void DownloadOperation::main() {
    const auto temporary = temporaryBeside(destination_);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        deliver(Error{Error::Code::transferFailed, "The file could not be opened for writing",
                      url_.absoluteString(), 0});
        return;
    }
    HTTPRequest request;
    request.method = "GET";
    request.url = url_;
    auto self = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    auto transfer = std::make_shared<FileTransfer>(self, std::move(request), fd);
    auto thread = NetworkThread::shared();
    {
        // Published before the start, so that a cancel or a stall can find the transfer from its
        // first moment.
        std::lock_guard lock(mutex_);
        transfer_ = transfer;
        thread_ = thread;
    }
    // Posted before the transfer starts, so the watch is in place before any chunk reaches the
    // main thread, and before the outcome does.
    stallLimit_ = core::Platform::downloadStallTimeLimit();
    core::RunLoop::main().post([self, limit = stallLimit_] { self->watchForStalls(limit); });
    thread->start(transfer);
    if (isCancelled()) {
        thread->cancel(transfer); // cancelled while the transfer was being handed over
    }
    TransferOutcome outcome;
    {
        std::unique_lock lock(mutex_);
        // The predicate covers an outcome that was stored before the wait began, as well as
        // spurious wake-ups.
        done_.wait(lock, [this] { return outcome_.has_value(); });
        outcome = std::move(*outcome_);
        transfer_.reset();
        thread_.reset();
    }
    conclude(std::move(outcome), temporary);
}

void DownloadOperation::cancelledBeforeStart() {
    deliver(Error{Error::Code::cancelled, "The download was cancelled", url_.absoluteString(), 0});
}

void DownloadOperation::transferFinished(TransferOutcome outcome) {
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
    }
    done_.notify_all();
}

void DownloadOperation::conclude(TransferOutcome outcome, const std::filesystem::path& temporary) {
    const int status = outcome.statusCode;
    std::optional<Error> error = std::move(outcome.error);
    // A stall stops the transfer by cancelling it, so both look the same here. The error becomes a
    // time-out only if the stall watch fired and the operation itself was not cancelled.
    if (error && error->isCancelled() && stalled_.load() && !isCancelled()) {
        error = Error{Error::Code::timedOut,
                      "No data arrived for " + std::to_string(std::lround(stallLimit_)) + " seconds",
                      url_.absoluteString(), status};
    }
    // Whether the answer is refused as not being the file, whether or not all of it arrived.
    std::optional<Error> refusal;
    if (status == 206) {
        refusal = Error{Error::Code::badStatusCode,
                        "Expected status code in (200-205, 207-299) for a request without a range, got 206",
                        url_.absoluteString(), status};
    } else if (status < 200 || status > 299) {
        // No response leaves the status at 0, which also lands here; the transfer's own error is
        // still the one reported.
        refusal = Error{Error::Code::badStatusCode,
                        "Expected status code in (200-299), got " + std::to_string(status),
                        url_.absoluteString(), status};
    } else if (bodyCheck_ && !error) {
        if (auto reason = bodyCheck_(temporary)) {
            refusal =
                Error{Error::Code::unacceptableContent, std::move(*reason), url_.absoluteString(), status};
        }
    }
    // Kept apart from error: a 404 whose body broke off reports the broken transfer, yet its bytes
    // must not be left at the destination.
    const bool refused = refusal.has_value();
    if (!error) {
        error = std::move(refusal);
    }

    std::error_code ec;
    // Asked before any rename, since afterwards the new file itself would be found there.
    const bool olderFile = std::filesystem::exists(destination_, ec);
    if (!error) {
        if (olderFile) {
            flushToDisk(temporary); // the older file is to be replaced only by a body that is on disk
        }
        std::filesystem::rename(temporary, destination_, ec);
        if (ec) {
            error = Error{Error::Code::transferFailed, "The file could not be moved into place",
                          url_.absoluteString(), status};
        }
    }
    if (error) {
        // Where there was no file, the partial body of a 2xx answer that broke off stays.
        if (!olderFile && !refused && outcome.bytesWritten > 0) {
            std::filesystem::rename(temporary, destination_, ec);
        }
        // After a successful rename nothing is left under this name, and the error code overload
        // keeps that from throwing.
        std::filesystem::remove(temporary, ec);
    }
    deliver(std::move(error));
}

void DownloadOperation::deliver(std::optional<Error> error) {
    auto self = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    core::RunLoop::main().post([self, error = std::move(error)] {
        // Set before the handlers run, so a stall check that comes up later does nothing.
        self->delivered_ = true;
        if (self->stallTimer_) {
            self->stallTimer_->invalidate();
            self->stallTimer_.reset();
        }
        // The handlers go once they have run, with whatever they hold.
        auto success = std::move(self->success_);
        auto failure = std::move(self->failure_);
        self->progress_ = nullptr;
        self->bodyCheck_ = nullptr;
        if (error) {
            if (failure) {
                failure(*error);
            }
        } else if (success) {
            success();
        }
    });
}

void DownloadOperation::dataArrived(std::int64_t written, std::int64_t expected) {
    // The time is that of the main thread handling the chunk, not of its arrival on the network
    // thread.
    lastActivity_ = core::RunLoop::main().now();
    if (progress_) {
        progress_(written, expected);
    }
}

void DownloadOperation::watchForStalls(double limit) {
    // A limit that is zero, negative, infinite or not a number switches the watch off.
    if (delivered_ || !std::isfinite(limit) || limit <= 0) {
        return;
    }
    lastActivity_ = core::RunLoop::main().now();
    checkForStall(limit);
}

// Sleeps for what is left of the limit instead of restarting a timer for each chunk. With a limit
// of 60 and the last chunk at second 45, the check at second 60 finds 15 idle seconds and sets the
// next for 45 seconds on, at second 105.
void DownloadOperation::checkForStall(double limit) {
    const double idle = (core::RunLoop::main().now() - lastActivity_).count();
    // A millisecond short counts as reached: the timer's fire date is a sum of doubles.
    if (idle + 0.001 >= limit) {
        stallTimer_.reset();
        // Must precede stopTransfer(), because conclude() may read it on the other thread as soon
        // as the transfer ends.
        stalled_ = true;
        stopTransfer();
        return;
    }
    // The operation owns the timer, so the callback holds it weakly to avoid a cycle.
    std::weak_ptr<DownloadOperation> weak = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    stallTimer_ = core::Timer::scheduledTimer(core::Duration(limit - idle), core::Repeats::once,
                                              [weak, limit](core::Timer&) {
                                                  if (auto self = weak.lock(); self && !self->delivered_) {
                                                      self->checkForStall(limit);
                                                  }
                                              });
}

} // namespace net

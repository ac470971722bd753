#pragma once

// A file download: a plain GET of a URL (none of a client's default header fields or credential)
// whose body is written to a file as it arrives, so memory stays flat whatever the body's size.
// It runs as an operation of an operation queue: its body starts the transfer on the network
// thread and waits for it there; cancelling the operation stops a running transfer mid-body, and
// an operation cancelled before it starts never opens its file.
//
// The body goes to a temporary file beside the destination, which replaces the destination only
// once the whole body has arrived with a status of 200 to 299 (206 excepted: the request asks for
// no range, so a partial answer is not the file) and has passed the body check, when one is set.
// A download that fails keeps an older file at the destination byte for byte. Where there was
// none, it leaves only the partial body of a 2xx answer whose transfer broke off, was cancelled or
// stalled after some bytes (the check looks at complete bodies only); an answer it refused, or one
// that brought no body, leaves no file. A download that receives no byte
// for core::Platform::downloadStallTimeLimit() seconds of the main run loop's clock stops and
// fails with a timed-out error.
//
// Threads: the handlers and the body check are set before the operation is added to its queue;
// the progress handler runs on the main thread after each chunk has been written (bytes so far
// and the expected length, -1 when the response announces none), then exactly one of the success
// and failure handlers runs on the main thread. The file is written on the network thread only;
// the body check and the move into place run on the operation's own thread once the transfer has
// ended. The stall watch runs on the main thread.

#include "core/Clock.h"
#include "core/OperationQueue.h"
#include "net/Error.h"
#include "net/URL.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace core {
class Timer;
}

namespace net {

class NetworkThread;

class DownloadOperation : public core::Operation {
  public:
    using SuccessHandler = std::function<void()>;
    using FailureHandler = std::function<void(const Error&)>;
    using ProgressHandler = std::function<void(std::int64_t bytesWritten, std::int64_t expectedLength)>;
    // Looks at a body (the temporary file that holds it) before it may replace the destination:
    // nothing accepts it, a text says why it is not what the download is for.
    using BodyCheck = std::function<std::optional<std::string>(const std::filesystem::path& body)>;

    static std::shared_ptr<DownloadOperation> create(URL url, std::filesystem::path destination);

    void setCompletionHandlers(SuccessHandler success, FailureHandler failure);
    void setDownloadProgressHandler(ProgressHandler progress);
    void setBodyCheck(BodyCheck check);

    const URL& url() const { return url_; }
    const std::filesystem::path& destination() const { return destination_; }

    void cancel() override;

    struct Private {};
    DownloadOperation(Private, URL url, std::filesystem::path destination);
    ~DownloadOperation() override;

  protected:
    void main() override;
    // A download cancelled before it started fails with a cancelled error without opening its file.
    void cancelledBeforeStart() override;

  private:
    class FileTransfer;
    friend class FileTransfer;

    // How the transfer ended, as the network thread saw it.
    struct TransferOutcome {
        std::optional<Error> error;
        int statusCode = 0;
        std::int64_t bytesWritten = 0;
    };

    // Network thread: the transfer has ended; main() takes it from here.
    void transferFinished(TransferOutcome outcome);
    // The operation's thread: decides the outcome, places or removes the file, hands it on.
    void conclude(TransferOutcome outcome, const std::filesystem::path& temporary);
    void deliver(std::optional<Error> error);
    void stopTransfer();

    // Main thread: progress and the stall watch.
    void dataArrived(std::int64_t written, std::int64_t expected);
    void watchForStalls(double limit);
    void checkForStall(double limit);

    URL url_;
    std::filesystem::path destination_;
    SuccessHandler success_;
    FailureHandler failure_;
    ProgressHandler progress_;
    BodyCheck bodyCheck_;

    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<TransferOutcome> outcome_;
    std::shared_ptr<FileTransfer> transfer_; // while running
    std::shared_ptr<NetworkThread> thread_;
    std::atomic<bool> stalled_{false};
    double stallLimit_ = 0; // the operation's thread: the limit its transfer runs under

    // Main thread.
    std::shared_ptr<core::Timer> stallTimer_;
    core::TimePoint lastActivity_{}; // the run loop's time of the start or of the latest chunk
    bool delivered_ = false;
};

} // namespace net

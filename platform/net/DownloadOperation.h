#pragma once

// A file download: a plain GET of a URL (none of a client's default header fields or credential)
// whose body is written to a file as it arrives, so memory stays flat whatever the body's size.
// It runs as an operation of an operation queue: its body starts the transfer on the network
// thread and waits for it there; cancelling the operation stops a running transfer mid-body, and
// an operation cancelled before it starts never opens its file.
//
// The body goes to a temporary file beside the destination, which replaces the destination only
// once the whole body has arrived with a status of 200 to 299. When the download fails (transport
// error, another status, cancellation) and there is no older file at the destination, what was
// written is left there; an older file at the destination is left intact.
//
// Threads: the handlers are set before the operation is added to its queue; the progress handler
// runs on the main thread after each chunk has been written (bytes so far and the expected length,
// -1 when the response announces none), then exactly one of the success and failure handlers runs
// on the main thread. The file is written on the network thread only.

#include "core/OperationQueue.h"
#include "net/Error.h"
#include "net/URL.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace net {

class NetworkThread;

class DownloadOperation : public core::Operation {
  public:
    using SuccessHandler = std::function<void()>;
    using FailureHandler = std::function<void(const Error&)>;
    using ProgressHandler = std::function<void(std::int64_t bytesWritten, std::int64_t expectedLength)>;

    static std::shared_ptr<DownloadOperation> create(URL url, std::filesystem::path destination);

    void setCompletionHandlers(SuccessHandler success, FailureHandler failure);
    void setDownloadProgressHandler(ProgressHandler progress);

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

    // Network thread: the transfer has ended; decides the outcome and hands it to the main thread.
    void transferFinished(std::optional<Error> error, int statusCode);
    void deliver(std::optional<Error> error);

    URL url_;
    std::filesystem::path destination_;
    SuccessHandler success_;
    FailureHandler failure_;
    ProgressHandler progress_;

    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::shared_ptr<FileTransfer> transfer_; // while running
    std::shared_ptr<NetworkThread> thread_;
    std::filesystem::path temporary_;
};

} // namespace net

#include "net/DownloadOperation.h"

#include "core/RunLoop.h"
#include "net/HTTPRequestOperation.h"
#include "net/NetworkThread.h"
#include "net/Transfer.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

namespace net {

namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& destination) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return destination.parent_path() /
           ("." + destination.filename().string() + ".download-" + std::to_string(rng() % 1000000000ULL));
}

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
        if (auto owner = owner_.lock(); owner && owner->progress_) {
            const std::int64_t written = written_;
            const std::int64_t expected = expected_;
            core::RunLoop::main().post([owner, written, expected] {
                if (owner->progress_) {
                    owner->progress_(written, expected);
                }
            });
        }
        return true;
    }

    void didFinish(std::optional<Error> error, NetworkThread&) override {
        closeFile();
        if (writeFailed_) {
            error = Error{Error::Code::transferFailed, "The file could not be written",
                          request_.url.absoluteString(), statusCode_};
        }
        if (auto owner = owner_.lock()) {
            owner->transferFinished(std::move(error), statusCode_);
        }
    }

  private:
    void closeFile() {
        if (fd_ >= 0) {
            ::close(fd_);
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

void DownloadOperation::cancel() {
    core::Operation::cancel();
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
    auto transfer = std::make_shared<FileTransfer>(
        std::static_pointer_cast<DownloadOperation>(shared_from_this()), std::move(request), fd);
    auto thread = NetworkThread::shared();
    {
        std::lock_guard lock(mutex_);
        transfer_ = transfer;
        thread_ = thread;
        temporary_ = temporary;
    }
    thread->start(transfer);
    if (isCancelled()) {
        thread->cancel(transfer); // cancelled while the transfer was being handed over
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    transfer_.reset();
    thread_.reset();
}

void DownloadOperation::cancelledBeforeStart() {
    deliver(Error{Error::Code::cancelled, "The download was cancelled", url_.absoluteString(), 0});
}

void DownloadOperation::transferFinished(std::optional<Error> error, int statusCode) {
    std::filesystem::path temporary;
    {
        std::lock_guard lock(mutex_);
        temporary = temporary_;
    }
    if (!error && (statusCode < 200 || statusCode > 299)) {
        error = Error{Error::Code::badStatusCode,
                      "Expected status code in (200-299), got " + std::to_string(statusCode),
                      url_.absoluteString(), statusCode};
    }
    std::error_code ec;
    if (!error) {
        if (std::filesystem::exists(destination_, ec)) {
            flushToDisk(temporary); // the older file is to be replaced only by a body that is on disk
        }
        std::filesystem::rename(temporary, destination_, ec);
        if (ec) {
            error = Error{Error::Code::transferFailed, "The file could not be moved into place",
                          url_.absoluteString(), statusCode};
        }
    }
    if (error) {
        // What a first download wrote stays at the destination; an older file there is kept.
        if (!std::filesystem::exists(destination_, ec)) {
            std::filesystem::rename(temporary, destination_, ec);
        }
        std::filesystem::remove(temporary, ec);
    }
    deliver(std::move(error));
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
}

void DownloadOperation::deliver(std::optional<Error> error) {
    auto self = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    core::RunLoop::main().post([self, error = std::move(error)] {
        // The handlers go once they have run, with whatever they hold.
        auto success = std::move(self->success_);
        auto failure = std::move(self->failure_);
        self->progress_ = nullptr;
        if (error) {
            if (failure) {
                failure(*error);
            }
        } else if (success) {
            success();
        }
    });
}

} // namespace net

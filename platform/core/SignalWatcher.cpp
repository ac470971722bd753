#include "core/SignalWatcher.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace core {

namespace {

// The write end of the active watcher's pipe; -1 while none watches.
std::atomic<int> gWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

// A zero byte asks the watcher's thread to end; any other byte is a signal's number.
constexpr unsigned char kStopByte = 0;

extern "C" void onSignal(int signal) {
    const int savedErrno = errno;
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1); // a full pipe drops the signal
    }
    errno = savedErrno;
}

} // namespace

SignalWatcher::SignalWatcher(std::vector<int> signals, Handler handler)
    : signals_(std::move(signals)), handler_(std::move(handler)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    [[maybe_unused]] const int before = gWriteFd.exchange(writeFd_);
    assert(before < 0 && "one signal watcher at a time");

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals_) {
        struct sigaction old {};
        if (::sigaction(signal, &action, &old) != 0) {
            break;
        }
        previous_.push_back(old);
    }
    if (previous_.size() == signals_.size()) {
        thread_ = std::thread([this, fd = readFd_] { watch(fd); });
        // A signal that came while blocked is delivered here, to the handler now in place.
        sigset_t watched;
        sigemptyset(&watched);
        for (const int signal : signals_) {
            sigaddset(&watched, signal);
        }
        ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    }
}

SignalWatcher::~SignalWatcher() {
    // Give the signals their old dispositions first, so that none arrives once the thread is gone.
    for (std::size_t i = 0; i < previous_.size(); ++i) {
        ::sigaction(signals_[i], &previous_[i], nullptr);
    }
    if (writeFd_ >= 0) {
        gWriteFd.store(-1);
    }
    if (thread_.joinable()) {
        // The pipe is non-blocking; when it is full the thread has bytes to read and will find the
        // stop flag after draining them, so the byte is written until it fits.
        while (::write(writeFd_, &kStopByte, 1) != 1 && (errno == EINTR || errno == EAGAIN)) {
            std::this_thread::yield();
        }
        thread_.join();
    }
    if (writeFd_ >= 0) {
        ::close(writeFd_);
        ::close(readFd_);
    }
}

void SignalWatcher::watch(int readFd) {
    for (;;) {
        pollfd pfd{readFd, POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        unsigned char byte = 0;
        while (::read(readFd, &byte, 1) == 1) {
            if (byte == kStopByte) {
                return;
            }
            handler_(byte);
        }
    }
}

} // namespace core

#pragma once

// Turns process signals (SIGINT, SIGTERM...) into calls on a thread of its own, where the handler
// may do what a signal handler may not: take locks, stop the main run loop. The signal handler
// that the watcher installs only writes the signal's number into a pipe, which is safe in any
// thread at any moment; the watcher's thread reads the pipe and calls the handler. When the
// watcher goes, its thread is joined and the signals get back the dispositions they had. Once its
// handler is in place, the watcher unblocks its signals on the thread that makes it: an entry
// point may block them from its first line, so that one sent while it sets up waits, pending,
// and reaches the handler then instead of ending the process. One watcher at a time per process;
// make and destroy it on one thread.

#include <functional>
#include <signal.h>
#include <thread>
#include <vector>

namespace core {

class SignalWatcher {
  public:
    using Handler = std::function<void(int signal)>;

    SignalWatcher(std::vector<int> signals, Handler handler);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // False when the pipe or a signal handler could not be set up; nothing is watched then.
    bool isWatching() const { return thread_.joinable(); }

  private:
    void watch(int readFd);

    std::vector<int> signals_;
    std::vector<struct sigaction> previous_; // one per signal, in order
    Handler handler_;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::thread thread_;
};

} // namespace core

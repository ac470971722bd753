#pragma once

// The network thread: one thread that runs every HTTP transfer of the process concurrently on
// libcurl's multi interface, plus a processing queue (worker threads) where finished responses are
// decoded before their handlers go to the main queue. Everything libcurl owns (the multi handle,
// the easy handles, their header lists) is created, used and freed on the network thread only;
// start() and cancel() may be called from any thread and hand their work over under a lock.
//
// One instance serves all clients (shared()); it lives as long as some client holds it. Its
// destruction cancels the transfers still running (each finishes with a cancelled error), joins
// the network thread and waits for the processing queue, so no thread outlives it; when the last
// holder lets go on another thread than the main one (the network thread itself, a processing
// worker), the main run loop does that at its next turn.

#include "core/OperationQueue.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

class Transfer;

class NetworkThread {
  public:
    // The name of the processing queue's worker threads.
    static constexpr const char* kProcessingThreadName = "orv-net-decode";

    // The network thread of the process, started on first use and kept while anyone holds it.
    static std::shared_ptr<NetworkThread> shared();

    // Ends the shared instance's thread, if there is one, before the process exits: its transfers
    // end cancelled and it takes no more (the libraries it runs on clean up as the process exits,
    // under a thread still using them). Main thread.
    static void stopShared();

    NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    ~NetworkThread();
    // Ends the thread (idempotent); not from the thread itself.
    void stop();

    // Starts transfer on the network thread; its callbacks follow there (see Transfer).
    void start(std::shared_ptr<Transfer> transfer);
    // Stops transfer if it is still running: it finishes with a cancelled error. A transfer that has
    // already finished is left alone.
    void cancel(const std::shared_ptr<Transfer>& transfer);

    // Worker threads for work that follows a transfer (JSON decoding) off the main thread.
    core::OperationQueue& processingQueue() { return processing_; }

    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    struct Engine;

    void run();

    core::OperationQueue processing_;
    std::unique_ptr<Engine> engine_; // network thread only, once started

    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> incoming_;
    std::vector<std::shared_ptr<Transfer>> cancelled_;
    bool stopping_ = false;

    std::thread thread_;
};

} // namespace net

#pragma once

// Watches whether a host can be reached. The monitor resolves the host and asks the kernel for a
// route to one of its addresses, sending no traffic; it does that when started and again whenever
// the kernel's routes, links or addresses change (rtnetlink). Its status is 0 (not reachable),
// 1 (reachable over Wi-Fi: here any route that is not a cellular modem's) or 2 (reachable over a
// cellular modem). Resolution and the netlink watch run on the monitor's own worker thread, which
// is joined when the monitor goes; the status is changed, and the change notification (object:
// the monitor) posted, on the main run loop. Create, start and read it on the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace net {

enum class NetworkStatus { notReachable = 0, reachableViaWiFi = 1, reachableViaWWAN = 2 };

inline constexpr std::string_view ReachabilityChangedNotification = "ReachabilityChangedNotification";

class ReachabilityMonitor : public std::enable_shared_from_this<ReachabilityMonitor> {
  public:
    // host may carry a port ("example.org:8443"); the port is ignored.
    static std::shared_ptr<ReachabilityMonitor> reachabilityWithHostName(const std::string& host);

    ~ReachabilityMonitor();
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    // Starts watching; the first answer arrives on the main run loop shortly after. Answers false
    // when the watch cannot be set up (the status then stays as it is).
    bool startNotifier();
    void stopNotifier();

    NetworkStatus currentReachabilityStatus() const { return status_; }
    const std::string& hostName() const { return host_; }

    // Called on the main run loop after each answer of the watch (and each forced status) has been
    // applied, whether or not it changed the status; the entry point logs the first one. Main
    // thread.
    void setAnswerHandler(std::function<void(ReachabilityMonitor&)> handler) {
        answerHandler_ = std::move(handler);
    }

    // Number of evaluations the worker has finished; tests wait on it.
    unsigned evaluationCount() const { return evaluations_.load(); }

    // Sets the status as if the network had changed, posting the change notification when it
    // differs. Main thread.
    void forceStatusForTesting(NetworkStatus status);

    struct Private {};
    ReachabilityMonitor(Private, std::string host);

  private:
    void workerLoop(int netlinkSocket, int wakeFd);
    NetworkStatus evaluate() const;
    void deliver(NetworkStatus status);

    std::string host_;
    NetworkStatus status_ = NetworkStatus::notReachable;      // main thread
    std::function<void(ReachabilityMonitor&)> answerHandler_; // main thread
    std::atomic<unsigned> evaluations_{0};
    std::thread worker_;
    int wakeFd_ = -1;
};

// Answers how the host is reached now; blocks while resolving. Any thread.
NetworkStatus reachabilityOfHost(const std::string& host);

} // namespace net

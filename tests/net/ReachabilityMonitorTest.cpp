/*
 * Checks the reachability monitor against real routes and against forced statuses. The tests that
 * need routes of their own run in a forked child with a separate network namespace and report
 * through its exit code; the others use the loopback address in the test process. After a monitor
 * is started, the tests run the main loop until the expected status or answer appears, then
 * compare the change notifications and handler calls with it.
 */
#include "net/ReachabilityMonitor.h"

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Exit code with which the child asks to be skipped; it must differ from 0 for success and from
// the 1 that CHILD_CHECK returns.
constexpr int kSkipped = 77;

// Runs body in a child process that has a network namespace of its own, so the test can change
// routes without touching the machine's. The child answers through its exit code.
void runInOwnNetworkNamespace(const std::function<int()>& body) {
    // Empties the stdio buffers before the fork, so the child does not start with a copy of
    // unwritten output that it could print a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it does not go on to run the remaining tests or the
    // parent's exit handlers.
    if (pid == 0) {
        // The new namespace starts without the machine's routes and applies to the child alone.
        // When the kernel refuses it, the test is skipped, not failed.
        if (::unshare(CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "unshare(CLONE_NEWNET): %s\n", std::strerror(errno));
            ::_exit(kSkipped);
        }
        ::_exit(body());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended abnormally";
    if (WEXITSTATUS(status) == kSkipped) {
        GTEST_SKIP() << "this kernel does not let the test make a network namespace or a veth pair";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's messages above";
}

bool sh(const char* command) { return std::system(command) == 0; }

// Takes the place of the gtest assertions in the child, whose recorded failures would be lost with
// it at _exit. It returns 1 from the enclosing function, so it fits in a body that returns int.
#define CHILD_CHECK(cond)                                                                                    \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

TEST(ReachabilityMonitorTest, FollowsTheOnlyRouteToTheHostGoingAndComingBack) {
    runInOwnNetworkNamespace([]() -> int {
        // The only route to the host is the subnet route of one end of a veth pair.
        if (!sh("ip link set lo up && ip link add orvtest0 type veth peer name orvtest1 && "
                "ip addr add 10.203.0.1/24 dev orvtest0 && ip link set orvtest1 up && ip link set orvtest0 "
                "up")) {
            return kSkipped;
        }
        auto& loop = core::RunLoop::main();
        auto monitor = net::ReachabilityMonitor::reachabilityWithHostName("10.203.0.9:8443");
        int changes = 0;
        int owner = 0;
        const void* object = nullptr;
        core::NotificationCenter::defaultCenter().addObserver(&owner, net::ReachabilityChangedNotification,
                                                              nullptr, [&](const core::Notification& n) {
                                                                  ++changes;
                                                                  object = n.object;
                                                              });
        CHILD_CHECK(monitor->startNotifier());
        CHILD_CHECK(loop.runUntil(
            [&] { return monitor->currentReachabilityStatus() == net::NetworkStatus::reachableViaWiFi; },
            core::Duration(10.0)));
        CHILD_CHECK(changes == 1);
        CHILD_CHECK(object == monitor.get());

        CHILD_CHECK(sh("ip link set orvtest0 down"));
        CHILD_CHECK(loop.runUntil(
            [&] { return monitor->currentReachabilityStatus() == net::NetworkStatus::notReachable; },
            core::Duration(10.0)));
        // Waits up to 0.3 seconds for one more evaluation after the route has gone; whether or not
        // it comes, the count must stay at 2, as an unchanged status posts nothing.
        const unsigned evaluations = monitor->evaluationCount();
        loop.runUntil([&] { return monitor->evaluationCount() > evaluations; }, core::Duration(0.3));
        loop.runOnce();
        CHILD_CHECK(changes == 2);

        CHILD_CHECK(sh("ip link set orvtest0 up"));
        CHILD_CHECK(loop.runUntil(
            [&] { return monitor->currentReachabilityStatus() == net::NetworkStatus::reachableViaWiFi; },
            core::Duration(10.0)));
        CHILD_CHECK(changes == 3);
        monitor->stopNotifier();
        return 0;
    });
}

TEST(ReachabilityMonitorTest, AHostThatDoesNotResolveIsNotReachable) {
    // In a namespace with only loopback nothing can leave the machine, not even a DNS query.
    runInOwnNetworkNamespace([]() -> int {
        // Loopback is down in a new namespace, and the last check needs it up.
        sh("ip link set lo up");
        CHILD_CHECK(net::reachabilityOfHost("no-such-host.invalid") == net::NetworkStatus::notReachable);
        CHILD_CHECK(net::reachabilityOfHost("") == net::NetworkStatus::notReachable);
        CHILD_CHECK(net::reachabilityOfHost("10.203.0.9") == net::NetworkStatus::notReachable);
        CHILD_CHECK(net::reachabilityOfHost("127.0.0.1:443") == net::NetworkStatus::reachableViaWiFi);
        return 0;
    });
}

TEST(ReachabilityMonitorTest, AForcedStatusPostsOneChangeAndAnEqualOneNone) {
    auto monitor = net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
    int changes = 0;
    int owner = 0;
    core::NotificationCenter::defaultCenter().addObserver(&owner, net::ReachabilityChangedNotification,
                                                          monitor.get(),
                                                          [&](const core::Notification&) { ++changes; });
    // The monitor was not started and the loop is not run, so both changes are posted from inside
    // these calls. The repeated status adds none: of three calls, two count.
    monitor->forceStatusForTesting(net::NetworkStatus::reachableViaWWAN);
    monitor->forceStatusForTesting(net::NetworkStatus::reachableViaWWAN);
    EXPECT_EQ(monitor->currentReachabilityStatus(), net::NetworkStatus::reachableViaWWAN);
    monitor->forceStatusForTesting(net::NetworkStatus::notReachable);
    EXPECT_EQ(changes, 2);
    // The observer refers to changes on this stack frame, so it has to go before the test returns.
    core::NotificationCenter::defaultCenter().removeObserver(&owner);
}

TEST(ReachabilityMonitorTest, StoppingJoinsTheWorker) {
    auto monitor = net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_TRUE(core::RunLoop::main().runUntil(
        [&] { return monitor->currentReachabilityStatus() == net::NetworkStatus::reachableViaWiFi; },
        core::Duration(10.0)));
    monitor.reset(); // the destructor stops and joins
}

TEST(ReachabilityMonitorTest, TheAnswerHandlerHearsEveryAnswerAfterItIsAppliedChangedOrNot) {
    auto monitor = net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
    std::vector<std::string> heard;
    int owner = 0;
    core::NotificationCenter::defaultCenter().addObserver(
        &owner, net::ReachabilityChangedNotification, monitor.get(),
        [&](const core::Notification&) { heard.push_back("changed"); });
    monitor->setAnswerHandler([&](net::ReachabilityMonitor& m) {
        heard.push_back("answer " + std::to_string(static_cast<int>(m.currentReachabilityStatus())));
    });
    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !heard.empty(); }, core::Duration(10.0)));
    // The notification comes before the handler, which then already reads the new status; 1 is the
    // value of reachableViaWiFi.
    EXPECT_EQ(heard, (std::vector<std::string>{"changed", "answer 1"}));

    heard.clear();
    // Forces the status the monitor already has: the handler hears it at once, but no change is
    // posted.
    monitor->forceStatusForTesting(net::NetworkStatus::reachableViaWiFi);
    EXPECT_EQ(heard, (std::vector<std::string>{"answer 1"}));
    monitor->stopNotifier();
    core::NotificationCenter::defaultCenter().removeObserver(&owner);
}

} // namespace

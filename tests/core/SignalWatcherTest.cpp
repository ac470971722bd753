#include "core/SignalWatcher.h"
#include "core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> gOldHandlerCalls{0};
extern "C" void countingHandler(int) { ++gOldHandlerCalls; }

struct Seen {
    std::mutex mutex;
    std::vector<int> signals;
    std::vector<std::thread::id> threads;
    std::size_t size() {
        std::lock_guard lock(mutex);
        return signals.size();
    }
};

TEST(SignalWatcherTest, SignalsToTheProcessReachTheHandlerOnTheWatchersThreadInOrder) {
    Seen seen;
    {
        core::SignalWatcher watcher({SIGUSR1, SIGUSR2}, [&](int signal) {
            std::lock_guard lock(seen.mutex);
            seen.signals.push_back(signal);
            seen.threads.push_back(std::this_thread::get_id());
            core::RunLoop::main().post([] {}); // wakes the waiting test
        });
        ASSERT_TRUE(watcher.isWatching());
        // Process-directed, so any thread may take it, as a real Ctrl-C; the handler still runs on
        // the watcher's thread. A signal is sent only once the one before has arrived, since the
        // kernel keeps one pending instance of each.
        const int sequence[] = {SIGUSR1, SIGUSR2, SIGUSR1};
        for (std::size_t i = 0; i < std::size(sequence); ++i) {
            ASSERT_EQ(::kill(::getpid(), sequence[i]), 0);
            ASSERT_TRUE(
                core::RunLoop::main().runUntil([&] { return seen.size() == i + 1; }, core::Duration(10.0)));
        }
    }
    EXPECT_EQ(seen.signals, (std::vector<int>{SIGUSR1, SIGUSR2, SIGUSR1}));
    for (const auto& id : seen.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SignalWatcherTest, GoingAwayGivesTheSignalItsFormerHandlerBack) {
    struct sigaction counting {};
    counting.sa_handler = countingHandler;
    sigemptyset(&counting.sa_mask);
    struct sigaction original {};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &original), 0);

    std::atomic<int> watched{0};
    {
        core::SignalWatcher watcher({SIGUSR1}, [&](int) {
            ++watched;
            core::RunLoop::main().post([] {});
        });
        ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
        ASSERT_TRUE(
            core::RunLoop::main().runUntil([&] { return watched.load() == 1; }, core::Duration(10.0)));
    }
    EXPECT_EQ(gOldHandlerCalls.load(), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0); // delivered to this thread before raise() returns
    EXPECT_EQ(gOldHandlerCalls.load(), 1);
    EXPECT_EQ(watched.load(), 1);
    ::sigaction(SIGUSR1, &original, nullptr);
}

// As an entry point does while it sets up: the signal is blocked and comes before the watcher.
TEST(SignalWatcherTest, ASignalThatCameWhileBlockedReachesTheHandlerOnceTheWatcherIsMade) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0); // pending on this thread
    std::atomic<int> watched{0};
    {
        core::SignalWatcher watcher({SIGUSR1}, [&](int) {
            ++watched;
            core::RunLoop::main().post([] {});
        });
        ASSERT_TRUE(watcher.isWatching());
        ASSERT_TRUE(
            core::RunLoop::main().runUntil([&] { return watched.load() == 1; }, core::Duration(10.0)));
        sigset_t now;
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
        EXPECT_FALSE(sigismember(&now, SIGUSR1)) << "unblocked once watched";
    }
    EXPECT_EQ(watched.load(), 1);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

// The application loop of the entry point with the application delegate: in this process, where
// SIGTERM ends it with every thread it started joined, and as the real `orvalo` program in a
// child process with a test home, which launches, writes its one reachability line and keeps
// running until SIGINT or SIGTERM ends it cleanly (exit status 0; under the sanitizers a leak or a
// data race would change that).

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVBuildSettings.h"
#include "core/NotificationCenter.h"
#include "core/Timer.h"
#include "net/ReachabilityMonitor.h"
#include "shell/ORVAppDelegate.h"
#include "support/TempDir.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(ApplicationLoopTest, TheApplicationLoopWithTheDelegateEndsOnSIGTERMWithEveryThreadJoined) {
    // A sanitizer may start a helper thread of its own at the first thread start: that one is
    // counted before. So is the network thread of the shared catalogue client, which the launch's
    // first screen asks and which lives for the whole process.
    std::thread([] {}).join();
    ORVAPIClient::sharedClient();
    const std::size_t before = threadCount();
    std::optional<std::size_t> during;
    std::optional<net::NetworkStatus> status;
    int owner = 0;
    core::NotificationCenter::defaultCenter().addObserver(
        &owner, ui::ApplicationDidFinishLaunchingNotification, nullptr, [&](const core::Notification&) {
            auto launched =
                std::dynamic_pointer_cast<ORVAppDelegate>(ui::Application::sharedApplication().delegate());
            ASSERT_NE(launched, nullptr);
            // Once the monitor has answered, the process is told to stop, as Ctrl-C would.
            launched->reachability()->setAnswerHandler([&](net::ReachabilityMonitor& monitor) {
                status = monitor.currentReachabilityStatus();
                during = threadCount();
                monitor.setAnswerHandler(nullptr);
                ::kill(::getpid(), SIGTERM);
            });
        });
    // Should the monitor never answer, the loop still ends, and the test fails below.
    auto guard = core::Timer::scheduledTimer(core::Duration(20), core::Repeats::once,
                                             [](core::Timer&) { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(ui::applicationMain<ORVAppDelegate>(0, nullptr), 0);
    guard->invalidate();
    core::NotificationCenter::defaultCenter().removeObserver(&owner);
    EXPECT_EQ(status, net::NetworkStatus::reachableViaWiFi);
    ASSERT_TRUE(during.has_value());
    EXPECT_GT(*during, before) << "the monitor's and the signal watcher's threads ran";
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(ui::Application::sharedApplication().delegate(), nullptr);
    ui::Application::sharedApplication().resetToDefaults();
}

// The real program, started with its output in a pipe.
class Child {
  public:
    // Starts the program with XDG_DATA_HOME and XDG_CACHE_HOME in home and its output in a pipe.
    explicit Child(const std::filesystem::path& home) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = ORVALO_EXECUTABLE;
        char* argv[] = {program.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads output until it holds a whole line or the time is up.
    bool readLine(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (output.find('\n') == std::string::npos) {
            if (!readSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Waits until the program ends, reading the rest of its output; answers its wait status.
    std::optional<int> wait(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (readSome(deadline)) {
        }
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    std::string output;

  private:
    // False at the end of the output or when the time is up.
    bool readSome(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd pfd{out_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            return true;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

class OrvaloProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(OrvaloProcessTest, LaunchesLogsReachabilityOnceAndEndsCleanlyOnTheSignal) {
    testsupport::TempDir home;
    Child child(home.path());
    ASSERT_TRUE(child.started()) << std::strerror(errno);
    ASSERT_TRUE(child.readLine(30s)) << "no line; output so far: " << child.output;

    // Still running after its line, until the signal comes.
    std::this_thread::sleep_for(200ms);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, WNOHANG), 0) << "the program ended by itself";
    ASSERT_EQ(::kill(child.pid(), GetParam()), 0);

    const auto ended = child.wait(30s);
    ASSERT_TRUE(ended.has_value()) << "the program did not end after the signal";
    ASSERT_TRUE(WIFEXITED(*ended)) << "ended by signal " << (WIFSIGNALED(*ended) ? WTERMSIG(*ended) : 0);
    EXPECT_EQ(WEXITSTATUS(*ended), 0);

    std::vector<std::string> lines;
    std::istringstream in(child.output);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << child.output;
    const std::regex form(R"(Reachability of (.+): ([012]) \((.+)\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, form)) << lines[0];
    EXPECT_EQ(match[1], ORVBuildSettings::compiled().catalogHost);
}

INSTANTIATE_TEST_SUITE_P(Signals, OrvaloProcessTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

} // namespace

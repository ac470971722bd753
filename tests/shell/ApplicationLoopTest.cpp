// The application loop of the entry point with the application delegate: in this process, where
// SIGTERM ends it with every thread it started joined, and as the real `orvalo` program in a
// child process with a test home, which launches, writes its one reachability line and keeps
// running until SIGINT or SIGTERM ends it cleanly (exit status 0; under the sanitizers a leak or a
// data race would change that).

#include "catalog/ORVAPIClient.h"
#include "catalog/ORVBuildSettings.h"
#include "core/NotificationCenter.h"
#include "core/Timer.h"
#include "net/NetworkThread.h"
#include "net/ReachabilityMonitor.h"
#include "shell/ORVAppDelegate.h"
#include "support/TempDir.h"
#include "ui/Application.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

// The names of the process's threads, for the failure messages.
std::string threadNames() {
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// The process's threads, less the shared network thread's processing workers, which start as
// responses come in and stay for the network thread's lifetime.
std::size_t threadCount() {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == net::NetworkThread::kProcessingThreadName ? 0 : 1;
    }
    return count;
}

// The thread count once the threads that have been joined have also left the process's list: the
// kernel lets pthread_join return as the thread clears its identifier, a moment before it takes
// the thread out of /proc/self/task. Waits up to 2 s for the count to come down to `expected`.
std::size_t threadCountOnceExited(std::size_t expected) {
    const auto deadline = Clock::now() + 2s;
    std::size_t count = threadCount();
    while (count > expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        count = threadCount();
    }
    return count;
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
    EXPECT_EQ(threadCountOnceExited(before), before) << threadNames();
    EXPECT_EQ(ui::Application::sharedApplication().delegate(), nullptr);
    ui::Application::sharedApplication().resetToDefaults();
}

// The real program, started with its output in a pipe.
class Child {
  public:
    // Starts the program with XDG_DATA_HOME and XDG_CACHE_HOME in home, its output in a pipe and
    // no display, or the X display named.
    explicit Child(const std::filesystem::path& home, const std::string& display = {},
                   std::vector<std::string> command = {ORVALO_EXECUTABLE}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
                entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        if (!display.empty()) {
            env.push_back("DISPLAY=" + display);
            env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
        }
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string program = command.front();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // A group of its own, so that whatever it starts goes with it should the test fail.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned =
            ::posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads output until it holds `count` whole lines or the time is up.
    bool readLines(std::size_t count, std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')) < count) {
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

TEST_P(OrvaloProcessTest, LaunchesLogsReachabilityOnceWritesItsScreenAndEndsCleanlyOnTheSignal) {
    testsupport::TempDir home;
    Child child(home.path());
    ASSERT_TRUE(child.started()) << std::strerror(errno);
    ASSERT_TRUE(child.readLines(2, 30s)) << "output so far: " << child.output;

    // Without a display the screen goes into the Caches folder once it has settled.
    const auto screen = home.path() / "cache" / "orvalo" / "screen.png";
    for (int i = 0; i < 300 && !std::filesystem::exists(screen); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    const auto picture = ui::Image::imageWithContentsOfFile(screen);
    ASSERT_TRUE(picture) << "no screen at " << screen;
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 1136);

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
    ASSERT_EQ(lines.size(), 2u) << child.output;
    EXPECT_EQ(lines[0], "No display: running without a window; the screen is written to " + screen.string());
    const std::regex form(R"(Reachability of (.+): ([012]) \((.+)\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, form)) << lines[1];
    EXPECT_EQ(match[1], ORVBuildSettings::compiled().catalogHost);
}

// The run command's second half, on this build: the local service with the sample catalogue, the
// application pointed at it, both ended by one SIGTERM to the script.
TEST(RunCommandTest, RunsTheApplicationOnTheLocalServiceAndEndsBothWithZeroOnSIGTERM) {
    testsupport::TempDir home;
    const std::filesystem::path build = std::filesystem::path(ORVALO_EXECUTABLE).parent_path().parent_path();
    Child child(home.path(), {}, {"bash", ORV_SOURCE_DIR "/scripts/run-built.sh", build.string()});
    ASSERT_TRUE(child.started()) << std::strerror(errno);
    ASSERT_TRUE(child.readLines(3, 60s)) << "output so far: " << child.output;
    EXPECT_NE(child.output.find("Sample catalogue served at https://127.0.0.1:"), std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("Reachability of 127.0.0.1: 1 (reachable)"), std::string::npos)
        << child.output;
    const auto screen = home.path() / "cache" / "orvalo" / "screen.png";
    for (int i = 0; i < 300 && !std::filesystem::exists(screen); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(std::filesystem::exists(screen));
    const std::regex port(R"(Sample catalogue served at https://127\.0\.0\.1:(\d+))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(child.output, match, port));
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const auto ended = child.wait(30s);
    ASSERT_TRUE(ended.has_value()) << "the run command did not end after the signal";
    ASSERT_TRUE(WIFEXITED(*ended)) << child.output;
    EXPECT_EQ(WEXITSTATUS(*ended), 0) << child.output;
    // The service has gone with it: nothing listens on its port any more.
    const std::string probe = "curl -sk -o /dev/null https://127.0.0.1:" + match[1].str() + "/";
    EXPECT_NE(std::system(probe.c_str()), 0);
}

// The tour through the application's screens, as scripts/screens.sh takes it, into a temporary
// folder: every screen written as a picture of the window at scale 2, and the program ending by
// itself with 0 (under the sanitizers a leak or a data race would change that).
TEST(TourTest, WritesEveryScreenOfTheTourAndEndsWithZero) {
    testsupport::TempDir home;
    const auto folder = home.path() / "screens";
    Child child(home.path(), {}, {ORVALO_TOUR_EXECUTABLE, folder.string()});
    ASSERT_TRUE(child.started()) << std::strerror(errno);
    const auto ended = child.wait(600s);
    ASSERT_TRUE(ended.has_value()) << "the tour did not end; output so far: " << child.output;
    ASSERT_TRUE(WIFEXITED(*ended)) << child.output;
    EXPECT_EQ(WEXITSTATUS(*ended), 0) << child.output;
    const std::vector<std::string> screens = {"new-releases", "menu",         "search-results", "mixtape",
                                              "action-sheet", "track-picker", "now-playing",    "downloads",
                                              "library",      "popular",      "upcoming",       "singles"};
    std::vector<std::string> printed;
    std::istringstream lines(child.output);
    for (std::string line; std::getline(lines, line);) {
        printed.push_back(std::filesystem::path(line).stem().string());
    }
    EXPECT_EQ(printed, screens) << "the screens written, in order";
    for (const auto& name : screens) {
        const auto image = ui::Image::imageWithContentsOfFile(folder / (name + ".png"));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), 640) << name;
        EXPECT_EQ(image->pixelHeight(), 1136) << name;
    }
}

// An X server of its own (Xvfb), ended when the test ends.
class XServer {
  public:
    XServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1280x1400x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The display's number arrives on the pipe's write end, which the server keeps open.
        posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1] + 100);
        args[2] = std::to_string(fds[1] + 100);
        argv[2] = args[2].data();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        pollfd pfd{fds[0], POLLIN, 0};
        char buffer[32] = {};
        if (pid_ > 0 && ::poll(&pfd, 1, 30000) > 0 && ::read(fds[0], buffer, sizeof(buffer) - 1) > 0) {
            display_ = ":" + std::string(buffer).substr(0, std::string(buffer).find('\n'));
        }
        ::close(fds[0]);
        // Then until it answers a client.
        const std::string probe = "DISPLAY=" + display_ + " xwininfo -root >/dev/null 2>&1";
        for (int i = 0; !display_.empty() && i < 300 && std::system(probe.c_str()) != 0; ++i) {
            std::this_thread::sleep_for(100ms);
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// What xwininfo tells of the window named Orvalo on the display, or nothing while there is none.
std::string windowInfo(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xwininfo -name Orvalo 2>/dev/null";
    std::string info;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            info += buffer;
        }
        ::pclose(pipe);
    }
    return info;
}

TEST(OrvaloWindowTest, OpensItsWindowOnAnXDisplayAndEndsWithZeroOnSIGTERM) {
    // A busy machine with other X servers on it can refuse the program's connection now and then;
    // the program then runs without a window, which it says. Up to three servers are tried.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        XServer server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        testsupport::TempDir home;
        Child child(home.path(), server.display());
        ASSERT_TRUE(child.started()) << std::strerror(errno);
        std::string info;
        for (int i = 0; i < 300 && info.find("Width") == std::string::npos; ++i) {
            if (child.output.find("No display") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(100ms);
            info = windowInfo(server.display());
            child.readLines(1, 1s);
        }
        ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
        const auto ended = child.wait(30s);
        ASSERT_TRUE(ended.has_value()) << "the program did not end after the signal";
        ASSERT_TRUE(WIFEXITED(*ended)) << "ended by signal " << (WIFSIGNALED(*ended) ? WTERMSIG(*ended) : 0);
        EXPECT_EQ(WEXITSTATUS(*ended), 0);
        if (child.output.find("No display") != std::string::npos && attempt < 3) {
            continue;
        }
        EXPECT_NE(info.find("Width: 640\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 1136\n"), std::string::npos) << info;
        EXPECT_EQ(child.output.find("No display"), std::string::npos) << child.output;
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, OrvaloProcessTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

} // namespace

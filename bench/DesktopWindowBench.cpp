// The desktop window with the whole application on the local catalogue service: one frame of the
// New Releases grid at scale 2 drawn, uploaded to the window's texture and presented (goal: under
// 8 ms), and the CPU the process spends over 10 s once the screen has settled, with the frames
// drawn meanwhile (goal: under 1% of one core, no frame). The settled part runs the real main run
// loop on the steady clock, on SDL's offscreen driver and, when Xvfb is installed, in a real X11
// window on an X server of its own.

#include "BenchSupport.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "shell/ORVAppDelegate.h"
#include "tools/CatalogueService.h"
#include "ui/Application.h"
#include "ui/DesktopShell.h"
#include "ui/Display.h"
#include "ui/Window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the main run loop (the shell its source) for the given real time.
void runFor(double seconds) {
    auto stop = core::Timer::scheduledTimer(core::Duration(seconds), core::Repeats::once,
                                            [](core::Timer&) { core::RunLoop::main().stop(); });
    core::RunLoop::main().run();
}

// An X server of its own; answers its display (empty when Xvfb cannot be started) and its PID.
std::string startXServer(pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1400x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string display;
    pollfd pfd{fds[0], POLLIN, 0};
    char buffer[32] = {};
    if (pid > 0 && ::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], buffer, sizeof buffer - 1) > 0) {
        display = ":" + std::string(buffer).substr(0, std::string(buffer).find('\n'));
    }
    ::close(fds[0]);
    return display;
}

// The application launched in a window of the driver, its New Releases grid filled; the frame
// figures and then the settled ones.
void measure(const char* label, const std::string& driver, bool frames) {
    std::string error;
    auto shell = ui::DesktopShell::open({driver}, error);
    if (!shell) {
        std::printf("%s: no window (%s)\n", label, error.c_str());
        return;
    }
    shell->install();
    auto& app = ui::Application::sharedApplication();
    auto delegate = std::make_shared<ORVAppDelegate>();
    app.launch(delegate);
    // The first page and its covers arrive and the screen settles.
    runFor(3.0);

    if (frames) {
        std::vector<double> times;
        for (int i = 0; i < 60; ++i) {
            ui::Display::setNeedsDisplay();
            ::usleep(17000);
            const auto begin = Clock::now();
            shell->turnEnded();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: one frame of New Releases at scale 2 drawn, uploaded and presented: median %.2f ms, "
                    "p90 %.2f ms, worst %.2f ms (goal: < 8 ms)\n",
                    label, times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    }

    runFor(1.0);
    const auto framesBefore = shell->framesDrawn();
    const double cpuBefore = cpuSeconds();
    runFor(10.0);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%s: settled window over 10 s: %.3f s of CPU (%.2f%% of one core), %llu frames drawn "
                "(goal: < 1%%, none)\n",
                label, cpu, cpu / 10.0 * 100.0,
                static_cast<unsigned long long>(shell->framesDrawn() - framesBefore));

    delegate->window()->setRootViewController(nullptr);
    delegate.reset();
    app.resetToDefaults();
    runFor(0.3);
    shell.reset();
}

} // namespace

int main() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    bench::LocalCatalogue catalogue("orvalo-window-bench");
    if (!catalogue.ok()) {
        return 1;
    }
    core::Platform::setScreenScale(2.0);

    measure("headless (offscreen)", "offscreen", true);

    pid_t xserver = -1;
    const std::string display = startXServer(xserver);
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        measure("Xvfb (x11)", "", true);
    } else {
        std::printf("Xvfb (x11): not measured, Xvfb cannot be started\n");
    }
    if (xserver > 0) {
        ::kill(xserver, SIGTERM);
        ::waitpid(xserver, nullptr, 0);
    }
    return 0;
}

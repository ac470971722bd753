// The application's entry point: the application loop with ORVAppDelegate as the application's
// delegate, in a desktop window, running until the window is closed or SIGINT (Ctrl-C) or SIGTERM
// asks it to stop. Once the application has launched, one console line tells whether the
// catalogue host can be reached, as soon as the reachability monitor first answers. Without a
// display the application runs all the same and writes its screen into the Caches folder
// whenever it has settled. Beside the loop, the desktop's media controls run on their own bus
// thread from before the launch until the loop has ended.

#include "core/Folders.h"
#include "core/NotificationCenter.h"
#include "net/NetworkThread.h"
#include "net/ReachabilityMonitor.h"
#include "services/DesktopMediaControls.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"
#include "ui/DesktopShell.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

const char* describe(net::NetworkStatus status) {
    switch (status) {
    case net::NetworkStatus::notReachable:
        break;
    case net::NetworkStatus::reachableViaWiFi:
        return "reachable";
    case net::NetworkStatus::reachableViaWWAN:
        return "reachable over a cellular network";
    }
    return "not reachable";
}

void logReachabilityOnceLaunched() {
    static int owner;
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(&owner, ui::ApplicationDidFinishLaunchingNotification, nullptr, [](const auto&) {
        core::NotificationCenter::defaultCenter().removeObserver(&owner);
        auto delegate =
            std::dynamic_pointer_cast<ORVAppDelegate>(ui::Application::sharedApplication().delegate());
        if (!delegate || !delegate->reachability()) {
            return;
        }
        delegate->reachability()->setAnswerHandler([](net::ReachabilityMonitor& monitor) {
            const net::NetworkStatus status = monitor.currentReachabilityStatus();
            std::printf("Reachability of %s: %d (%s)\n", monitor.hostName().c_str(), static_cast<int>(status),
                        describe(status));
            std::fflush(stdout);
            monitor.setAnswerHandler(nullptr);
        });
    });
}

std::shared_ptr<ui::DesktopShell> openWindow() {
    std::string error;
    auto shell = ui::DesktopShell::open({}, error);
    if (!shell) {
        std::printf("No window: %s\n", error.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    shell->install();
    if (!shell->hasDisplay()) {
        const auto file = core::Folders::cachesDirectory() / "screen.png";
        shell->setSettledScreenFile(file);
        std::printf("No display: running without a window; the screen is written to %s\n", file.c_str());
        std::fflush(stdout);
    }
    return shell;
}

} // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM wait, blocked, until the application loop watches them (its watcher
    // unblocks them): one sent while the window opens ends the program as cleanly as later. The
    // threads started meanwhile keep them blocked, so they come to the main thread.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
    logReachabilityOnceLaunched();
    services::DesktopMediaControls mediaControls;
    mediaControls.start();
    auto shell = openWindow();
    const int status = ui::applicationMain<ORVAppDelegate>(argc, argv);
    // No transfer runs on while the process exits and its libraries clean up.
    net::NetworkThread::stopShared();
    shell.reset();
    mediaControls.stop();
    return status;
}

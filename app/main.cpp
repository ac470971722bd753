// The application's entry point: the application loop with ORVAppDelegate as the application's
// delegate, running until SIGINT (Ctrl-C) or SIGTERM asks it to stop. Once the application has
// launched, one console line tells whether the catalogue host can be reached, as soon as the
// reachability monitor first answers. Beside the loop, the desktop's media controls run on their
// own bus thread from before the launch until the loop has ended.

#include "core/NotificationCenter.h"
#include "net/ReachabilityMonitor.h"
#include "services/DesktopMediaControls.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"

#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    logReachabilityOnceLaunched();
    services::DesktopMediaControls mediaControls;
    mediaControls.start();
    const int status = ui::applicationMain<ORVAppDelegate>(argc, argv);
    mediaControls.stop();
    return status;
}

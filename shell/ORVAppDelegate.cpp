#include "shell/ORVAppDelegate.h"

#include "catalog/ORVBuildSettings.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "library/ORVTrackDownloadController.h"
#include "net/ReachabilityMonitor.h"
#include "shell/LMRevealViewController.h"
#include "ui/Application.h"
#include "ui/Color.h"
#include "ui/Screen.h"
#include "ui/Window.h"

ORVAppDelegate::ORVAppDelegate() = default;

// Going away stops the monitor and joins its thread.
ORVAppDelegate::~ORVAppDelegate() = default;

bool ORVAppDelegate::didFinishLaunchingWithOptions(ui::Application& /*application*/) {
    reachability_ = net::ReachabilityMonitor::reachabilityWithHostName(ORVCatalogHost());
    reachability_->startNotifier();

    revealController_ = LMRevealViewController::create();
    revealController_->view()->setBackgroundColor(ui::Color::rgb(50, 57, 74));

    window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window_->setRootViewController(revealController_);
    window_->makeKeyAndVisible();
    return true;
}

void ORVAppDelegate::applicationWillResignActive(ui::Application& application) {
    // The handler learns its own task's identifier through this shared cell, filled in once the
    // task has begun; every resign has a cell of its own.
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::BackgroundTaskInvalid);
    *task = application.beginBackgroundTaskWithExpirationHandler([task, &application] {
        application.endBackgroundTask(*task);
        ORVTrackDownloadController::sharedDownloader().operationQueue().cancelAllOperations();
    });
}

void ORVAppDelegate::revealSideNavigation() {
    if (!revealController_) {
        return;
    }
    revealController_->toggleSidebar(!revealController_->isSidebarShowing(), LMSidebarAnimationDuration);
}

void ORVAppDelegate::remoteControlReceivedWithEvent(const ui::Event& event) {
    if (event.type() != ui::EventType::remoteControl) {
        return;
    }
    std::string_view name;
    switch (event.subtype()) {
    case ui::EventSubtype::remoteControlPlay:
    case ui::EventSubtype::remoteControlPause:
    case ui::EventSubtype::remoteControlTogglePlayPause:
        name = ORVApplicationDidReceivePlayPauseTrackNotification;
        break;
    case ui::EventSubtype::remoteControlNextTrack:
        name = ORVApplicationDidReceiveNextTrackNotification;
        break;
    case ui::EventSubtype::remoteControlPreviousTrack:
        name = ORVApplicationDidReceivePreviousTrackNotification;
        break;
    default: // stop, the seeking commands and anything else
        return;
    }
    core::NotificationCenter::defaultCenter().post(name);
}

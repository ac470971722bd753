/*
 * Keeps one bar view in step with the shared player along two separate paths. The started and
 * finished notifications write the bar's contents and the flag shouldShowBar_, while the will-show
 * callback reads that flag and the player's current track to decide whether the bar is visible and
 * what margin the screen gets. Screens are reached only through the two optional hook interfaces.
 * Layout passes and viewWillAppear place or attach the bar but never unhide it.
 */
#include "shell/ORVNavigationController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "playback/ORVPlayerPresentation.h"
#include "playback/ORVPlayerViewController.h"
#include "shell/ORVNowPlayingBarHooks.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"

#include <algorithm>
#include <string>

// Finishes in a second step what the constructor cannot do: a weak_ptr to the controller exists
// only once make_shared has returned, and the delegate, the tap and both observers need one.
std::shared_ptr<ORVNavigationController>
ORVNavigationController::create(std::shared_ptr<ui::ViewController> root) {
    // The constructor is public for make_shared, but Key is private, so outside code has to come
    // through create.
    auto controller = std::make_shared<ORVNavigationController>(Key{}, std::move(root));
    std::weak_ptr<ORVNavigationController> weak = controller;
    controller->setDelegate(weak);
    // The closures capture the weak pointer. A strong one would let the controller's own bar keep
    // it alive, and the destructor would not run.
    controller->nowPlayingBar_->addTarget(
        weak,
        [weak](ui::Control& bar) {
            if (auto self = weak.lock()) {
                self->nowPlayingBarTapped(bar);
            }
        },
        ui::ControlEvents::touchUpInside);
    auto& center = core::NotificationCenter::defaultCenter();
    // The raw pointer serves as the observer's identity; the destructor removes both registrations
    // with the same pointer and names.
    center.addObserver(controller.get(), ORVPlayerStartedPlayingTrackNotification, nullptr,
                       [weak](const core::Notification& notification) {
                           if (auto self = weak.lock()) {
                               self->trackStartedPlayingNotification(notification);
                           }
                       });
    center.addObserver(controller.get(), ORVPlayerFinishedPlayingAllTracksNotification, nullptr,
                       [weak](const core::Notification& notification) {
                           if (auto self = weak.lock()) {
                               self->tracksFinishedPlayingNotification(notification);
                           }
                       });
    controller->navigationBar()->setTranslucent(false);
    return controller;
}

ORVNavigationController::ORVNavigationController(Key, std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root)) {
    const double h = navigationBar()->frame().height();
    nowPlayingBar_ = std::make_shared<ORVNowPlayingBarView>(
        ui::Rect{0, h, ORVNowPlayingBarView::kWidth, ORVNowPlayingBarView::kHeight});
    nowPlayingBar_->setHidden(true);
}

ORVNavigationController::~ORVNavigationController() {
    // The bar is shared, so a view that still holds it could outlive the controller; it is
    // detached explicitly.
    nowPlayingBar_->removeFromSuperview();
    auto& center = core::NotificationCenter::defaultCenter();
    center.removeObserver(this, ORVPlayerStartedPlayingTrackNotification);
    center.removeObserver(this, ORVPlayerFinishedPlayingAllTracksNotification);
}

// ---- The player's notifications

void ORVNavigationController::trackStartedPlayingNotification(const core::Notification&) {
    shouldShowBar_ = true;
    fillBar();
}

void ORVNavigationController::tracksFinishedPlayingNotification(const core::Notification&) {
    // The texts and cover stay as they are, so a bar still on screen keeps showing the last track.
    shouldShowBar_ = false;
}

// Writes each part of the bar in all three cases (no track, mixtape track, single), so nothing of
// the previous track survives.
void ORVNavigationController::fillBar() {
    const auto track = ORVPlayerViewController::sharedPlayer()->track();
    auto& bar = *nowPlayingBar_;
    bar.titleLabel()->setText(track ? track->title().value_or("") : "");
    if (!track) {
        bar.coverImageView()->setImage(nullptr);
        bar.setHasArtist(false);
        bar.artistLabel()->setText("");
        return;
    }
    // The mixtape is tested first and supplies both the artist and the cover key: identifier 7
    // gives "mixtape-7". The artist line stays in place even when the name is missing, then with
    // empty text.
    if (const auto mixtape = track->mixtape()) {
        const auto& artist = mixtape->artist();
        bar.artistLabel()->setText(artist ? artist->name().value_or("") : "");
        bar.coverImageView()->setImage(ORVCachedImageController::cachedImageWithIdentifier(
            "mixtape-" + std::to_string(mixtape->identifier())));
        bar.setHasArtist(true);
        return;
    }
    // The cover key needs only the track's identifier, so it is set before the cast; a track that
    // is not an ORVSingle still gets its cover, but no artist line.
    bar.coverImageView()->setImage(
        ORVCachedImageController::cachedImageWithIdentifier("single-" + std::to_string(track->identifier())));
    const auto* single = dynamic_cast<const ORVSingle*>(track.get());
    const std::string artistName = single ? single->artistName().value_or("") : "";
    // A missing name and an empty one both hide the line and give the title the full height.
    bar.setHasArtist(!artistName.empty());
    bar.artistLabel()->setText(artistName);
}

// ---- Layout and appearance

void ORVNavigationController::viewDidLayoutSubviews() {
    ui::NavigationController::viewDidLayoutSubviews();
    if (!core::Platform::isIOS7OrLater()) {
        return;
    }
    ui::Rect frame = nowPlayingBar_->frame();
    // With a navigation bar of 44 points and a status bar of 20, the bar moves to y 64. Only y
    // changes.
    frame.origin.y =
        navigationBar()->frame().height() + ui::Application::sharedApplication().statusBarFrame().height();
    nowPlayingBar_->setFrame(frame);
}

void ORVNavigationController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    // Attaching does not unhide: a bar that is still hidden waits for showBarOver.
    if (shouldShowBar_ && nowPlayingBar_->superview() == nullptr) {
        view()->addSubview(nowPlayingBar_);
    }
}

// ---- The bar at every change of the top screen

void ORVNavigationController::willShowViewController(ui::NavigationController&, ui::ViewController& screen,
                                                     bool) {
    // The player is handled first and returns early, so neither the margin nor the snapshot
    // removal below applies to it.
    if (dynamic_cast<ORVPlayerViewController*>(&screen) != nullptr) {
        hideBarForPlayer(screen);
        return;
    }
    // A screen uncovered by popping the player may still carry the snapshot. It goes before the
    // real bar is decided on, so that the two do not overlap, and it goes even if the bar then
    // stays hidden.
    if (auto* snapshots = nowPlayingBarSnapshotHooks(screen)) {
        snapshots->popNowPlayingBarImage();
    }
    auto* hooks = nowPlayingBarHooks(screen);
    // Both tests count: once the list has finished the flag is false, even if the player still
    // holds a track.
    if (ORVPlayerViewController::sharedPlayer()->track() && shouldShowBar_) {
        if (hooks != nullptr) {
            showBarOver(screen);
        }
        return;
    }
    if (hooks != nullptr) {
        hooks->setTopMargin(0);
    }
    nowPlayingBar_->setHidden(true);
}

void ORVNavigationController::didShowViewController(ui::NavigationController&, ui::ViewController&, bool) {}

// Requires a screen that answers the hooks; the result is dereferenced untested because the caller
// has checked it.
void ORVNavigationController::showBarOver(ui::ViewController& screen) {
    nowPlayingBarHooks(screen)->setTopMargin(nowPlayingBar_->frame().height());
    nowPlayingBar_->setHidden(false);
    // When playback starts while this stack is already on screen, viewWillAppear has had no chance
    // to attach the bar, so it happens here.
    if (nowPlayingBar_->superview() == nullptr) {
        view()->addSubview(nowPlayingBar_);
    }
}

// Relies on the player already being in viewControllers() at will-show. In a stack of list,
// detail, player, the iterator finds the player and the snapshot goes to detail.
void ORVNavigationController::hideBarForPlayer(ui::ViewController& player) {
    const auto& stack = viewControllers();
    const auto it =
        std::find_if(stack.begin(), stack.end(), [&player](const auto& c) { return c.get() == &player; });
    // A player at the root has no screen below it, and stepping back from begin() would be
    // invalid.
    if (it != stack.end() && it != stack.begin()) {
        if (auto* below = nowPlayingBarSnapshotHooks(**(it - 1))) {
            // The snapshot has to be taken before the bar is hidden, since a hidden bar draws
            // nothing into it.
            below->pushNowPlayingBarImage(nowPlayingBar_->screenshot());
        }
    }
    nowPlayingBar_->setHidden(true);
}

// ---- The bar's tap

void ORVNavigationController::nowPlayingBarTapped(ui::Control&) {
    // No hiding is needed here: pushing the player leads to willShowViewController, which takes
    // the snapshot and hides the bar.
    ORVPresentPlayer(*this, ORVPlayerPresenter::nowPlayingBar);
}

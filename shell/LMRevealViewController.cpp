/*
 * Slides the content container sideways over the sidebar container and swaps the child controllers
 * shown in the two. Opening, closing and search mode go through runChange, which runs a change and
 * then an end step, animated or at once; a drag moves the content directly until its release hands
 * over to toggleSidebar. The flags sidebarShowing_ and searching_ steer later calls, so frames,
 * flags and the attached tap recognizer have to change together. Leaving search mode puts back the
 * views that entering it took out.
 */
#include "shell/LMRevealViewController.h"

#include "ui/Application.h"
#include "ui/BezierPath.h"
#include "ui/Device.h"
#include "ui/Layer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/View.h"

#include <cmath>

namespace {

// The release of a drag opens the sidebar on a flick to the right faster than this (points per
// second) or, below it, past half of the sidebar's width.
constexpr double kFlickVelocity = 1000;

const ui::AutoresizingMask kFlexibleSize =
    ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight;

} // namespace

// The set-up is done here and not in the constructor because the recognizer's target needs a
// shared pointer to the finished object. The content container is added last, so it covers the
// sidebar until it slides.
std::shared_ptr<LMRevealViewController> LMRevealViewController::create() {
    auto self = std::make_shared<LMRevealViewController>(Private{});

    self->tapRecog_ = std::make_shared<ui::TapGestureRecognizer>();
    self->tapRecog_->addTarget(self, &LMRevealViewController::hideSidebar);
    self->tapRecog_->setCancelsTouchesInView(true);

    const auto& view = self->view();
    view->setAutoresizingMask(kFlexibleSize);

    self->sidebarView_ = std::make_shared<ui::View>(view->bounds());
    self->sidebarView_->setAutoresizingMask(kFlexibleSize);
    self->sidebarView_->setBackgroundColor(ui::Color::clearColor());
    view->addSubview(self->sidebarView_);

    self->contentView_ = std::make_shared<ui::View>(view->bounds());
    self->contentView_->setAutoresizingMask(kFlexibleSize);
    self->contentView_->setBackgroundColor(ui::Color::clearColor());
    view->addSubview(self->contentView_);
    ui::Layer& layer = self->contentView_->layer();
    layer.setMasksToBounds(false);
    layer.setShadowColor(ui::Color::blackColor());
    layer.setShadowOffset({0, 0});
    layer.setShadowOpacity(1.0);
    layer.setShadowRadius(2.5);
    layer.setShadowPath(ui::BezierPath::bezierPathWithRect(self->contentView_->bounds()));

    if (answersEdgesForExtendedLayout()) {
        self->setEdgesForExtendedLayout(ui::RectEdge::none);
    }
    return self;
}

// ---- Children

void LMRevealViewController::setSidebarViewController(const std::shared_ptr<ui::ViewController>& controller) {
    install(&LMRevealViewController::sidebarViewController_, sidebarView_, controller);
}

void LMRevealViewController::setContentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    install(&LMRevealViewController::contentViewController_, contentView_, controller);
}

// The slot is a pointer to member, so one body serves both children. Slots are weak, so
// addChildViewController is what keeps a child alive after this call. A null controller changes
// nothing: a slot cannot be emptied this way.
void LMRevealViewController::install(Slot slot, const std::shared_ptr<ui::View>& container,
                                     const std::shared_ptr<ui::ViewController>& controller) {
    const std::shared_ptr<ui::ViewController> current = (this->*slot).lock();
    if (!controller || controller == current) {
        return;
    }
    controller->view()->setFrame(container->bounds());
    if (!current) {
        this->*slot = controller;
        addChildViewController(controller);
        container->addSubview(controller->view());
        controller->didMoveToParentViewController(this);
        return;
    }
    current->willMoveToParentViewController(nullptr);
    addChildViewController(controller);
    // Touches stay off until the end step below, so the user cannot start another change halfway
    // through the swap.
    view()->setUserInteractionEnabled(false);
    std::weak_ptr<LMRevealViewController> weakSelf =
        std::static_pointer_cast<LMRevealViewController>(shared_from_this());
    // The end step holds both controllers strongly, so they outlive the swap. The slot is written
    // there, so contentViewController() still names the old controller right after
    // setContentViewController has returned.
    transitionFromViewController(
        current, controller, 0, ui::AnimationOptions::none, [] {},
        [weakSelf, slot, current, controller](bool) {
            auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            self->view()->setUserInteractionEnabled(true);
            current->removeFromParentViewController();
            controller->didMoveToParentViewController(self.get());
            (*self).*slot = controller;
        });
}

// ---- Rotation

bool LMSidebarShouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation != ui::InterfaceOrientation::portraitUpsideDown ||
           ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::pad;
}

bool LMRevealViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return LMSidebarShouldAutorotateToInterfaceOrientation(orientation);
}

// ---- Opening and closing

ui::Rect LMRevealViewController::contentFrameMovedBy(double dx) const {
    // Measured from the container's own bounds, not its present frame, so moves do not add up:
    // with bounds at 0, moving by 100 and then by 260 leaves x at 260.
    return contentView_->bounds().offsetBy(dx, 0);
}

void LMRevealViewController::runChange(double duration, const std::function<void()>& change,
                                       std::function<void(bool)> end) {
    if (duration > 0) {
        ui::View::animateWithDuration(duration, 0, ui::AnimationOptions::none, change, std::move(end));
        return;
    }
    change();
    end(true);
}

void LMRevealViewController::toggleSidebar(bool show, double duration) {
    toggleSidebar(show, duration, nullptr);
}

void LMRevealViewController::toggleSidebar(bool show, double duration, std::function<void(bool)> completion) {
    if (ui::Device::isIOS7OrLater()) {
        ui::Application::sharedApplication().setStatusBarHidden(show, ui::StatusBarAnimation::fade);
    }
    // The change sets frame, recognizer and flag to their final values straight away; the duration
    // affects just what is seen on the screen.
    runChange(
        duration,
        [this, show] {
            if (show) {
                contentView_->setFrame(contentFrameMovedBy(LMSidebarWidth));
                contentView_->addGestureRecognizer(tapRecog_);
            } else {
                // Entering search mode has already taken the recognizer off, so closing then just
                // gives the sidebar container its frame, 260 points wide from x = 0.
                if (searching_) {
                    sidebarView_->setFrame({0, 0, LMSidebarWidth, view()->bounds().height()});
                } else {
                    contentView_->removeGestureRecognizer(tapRecog_);
                }
                contentView_->setFrame(contentFrameMovedBy(0));
            }
            sidebarShowing_ = show;
        },
        [completion = std::move(completion)](bool finished) {
            if (completion) {
                completion(finished);
            }
        });
}

void LMRevealViewController::hideSidebar() { toggleSidebar(false, LMSidebarAnimationDuration); }

// ---- Dragging

void LMRevealViewController::dragContentView(ui::PanGestureRecognizer& recognizer) {
    // The translation counts from the start of the drag, so each event gives an absolute offset,
    // held between 0 and 260: t = 100 on a closed sidebar gives 100, t = -100 on an open one gives
    // 160.
    const double t = recognizer.translationInView(view().get()).x;
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::changed: {
        double offset;
        if (sidebarShowing_) {
            if (t > 0) {
                offset = LMSidebarWidth;
                sidebarShowing_ = true;
            } else if (t < -LMSidebarWidth) {
                offset = 0;
                sidebarShowing_ = false;
            } else {
                offset = LMSidebarWidth + t;
            }
        } else {
            if (t < 0) {
                offset = 0;
                sidebarShowing_ = false;
            } else if (t > LMSidebarWidth) {
                offset = LMSidebarWidth;
                sidebarShowing_ = true;
            } else {
                offset = t;
            }
        }
        contentView_->setFrame(contentFrameMovedBy(offset));
        break;
    }
    case ui::GestureRecognizerState::ended: {
        const double v = recognizer.velocityInView(view().get()).x;
        // A flick is judged by direction alone: from closed, a velocity of 1200 opens after 20
        // points of travel and -1200 closes after 200. At 1000 or less the distance decides: 131
        // points open, 130 do not.
        const bool open = std::abs(v) > kFlickVelocity ? v > 0 : t > LMSidebarWidth / 2;
        toggleSidebar(open, LMSidebarAnimationDuration);
        break;
    }
    default:
        break;
    }
}

// ---- Search mode

void LMRevealViewController::toggleSearch(bool show, const std::shared_ptr<ui::View>& searchView,
                                          double duration) {
    toggleSearch(show, searchView, duration, nullptr);
}

void LMRevealViewController::toggleSearch(bool show, const std::shared_ptr<ui::View>& searchView,
                                          double duration, std::function<void(bool)> completion) {
    const ui::Rect bounds = view()->bounds();
    std::weak_ptr<LMRevealViewController> weakSelf =
        std::static_pointer_cast<LMRevealViewController>(shared_from_this());
    if (show) {
        if (searchView) {
            searchView->setFrame(bounds);
        }
        // The search view goes in at index 0, beneath the content, which uncovers it while sliding
        // out by the full width. Capturing searchView by reference relies on the change running
        // before this call returns.
        runChange(
            duration,
            [this, &searchView, bounds] {
                contentView_->setFrame(contentFrameMovedBy(bounds.width()));
                contentView_->removeGestureRecognizer(tapRecog_);
                sidebarView_->removeFromSuperview();
                searchView_ = searchView;
                if (searchView) {
                    view()->insertSubview(searchView, 0);
                }
            },
            [weakSelf, completion = std::move(completion)](bool finished) {
                // The content is detached after the slide, since a view removed during the change
                // would vanish at once. The flags wait as well, so during an animated entry
                // isSearching() still gives its old value.
                if (auto self = weakSelf.lock()) {
                    self->contentView_->setFrame(
                        self->contentFrameMovedBy(ui::Screen::mainScreen().bounds().height()));
                    self->contentView_->removeFromSuperview();
                    self->sidebarShowing_ = true;
                    self->searching_ = true;
                }
                if (completion) {
                    completion(finished);
                }
            });
        return;
    }

    // Leaving starts from a prepared picture: the sidebar transparent, ready to fade in, and the
    // content back on top just past the right edge. In a view 320 wide it then slides from x = 320
    // to 260.
    sidebarView_->setAlpha(0);
    contentView_->setFrame(bounds.offsetBy(bounds.width(), 0));
    view()->addSubview(contentView_);
    runChange(
        duration,
        [this, bounds] {
            sidebarView_->setFrame({0, 0, LMSidebarWidth, bounds.height()});
            sidebarView_->setAlpha(1);
            // Index 0 puts the sidebar below the search view, which shrinks to the sidebar's frame
            // and stays in place until the end step.
            view()->insertSubview(sidebarView_, 0);
            if (searchView_) {
                searchView_->setFrame(sidebarView_->frame());
            }
            contentView_->setFrame(contentFrameMovedBy(LMSidebarWidth));
        },
        [weakSelf, completion = std::move(completion)](bool finished) {
            // Views and flags are settled before the completion runs, so it sees search mode
            // already left. It is called even when the container has gone.
            if (auto self = weakSelf.lock()) {
                self->contentView_->addGestureRecognizer(self->tapRecog_);
                if (self->searchView_) {
                    self->searchView_->removeFromSuperview();
                }
                self->searchView_ = nullptr;
                self->sidebarShowing_ = true;
                self->searching_ = false;
            }
            if (completion) {
                completion(finished);
            }
        });
}

// Modal presentation of view controllers (declared in ViewController.h).

#include "core/RunLoop.h"
#include "ui/Application.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>
#include <utility>

namespace ui {

// What a presenting controller keeps while it presents: the window, the place its own view had
// there, and the end of the slide that runs (none between the two slides).
struct ViewController::Presentation {
    std::weak_ptr<View> window; // none: recorded only
    std::weak_ptr<View> hostSuperview;
    std::size_t hostIndex = 0; // among the host superview's subviews
    // Non-empty exactly while a slide is pending, so it also serves as the test for a running
    // slide.
    std::function<void()> finishSlide;
    int slide = 0; // counts slides, so that a slide ended early ignores its animation's end
    bool dismissing = false;
};

namespace {

void post(std::function<void()> completion) {
    if (completion) {
        core::RunLoop::main().post(std::move(completion));
    }
}

} // namespace

void ViewController::endPresentationOnDestruction() {
    // The slide's own closure holds the host weakly and does nothing once it is gone, so the
    // matching end of ignored touches has to come from here.
    if (presentation_ && presentation_->finishSlide) {
        Application::sharedApplication().endIgnoringInteractionEvents(); // a slide that never ends
    }
    if (presented_ && presented_->presenting_ == this) {
        presented_->presenting_ = nullptr;
    }
}

ViewController* ViewController::rootParent() {
    // Presentations are recorded on the topmost parent, so calls from any depth of children reach
    // the same state.
    ViewController* c = this;
    while (c->parent_ != nullptr) {
        c = c->parent_;
    }
    return c;
}

void ViewController::finishPresentationTransition() {
    if (presentation_ && presentation_->finishSlide) {
        // Emptied before the call so that the steps run once even if a hook gets back here. The
        // local copy also keeps the closure alive when a dismissal resets presentation_ from
        // inside it.
        auto finish = std::exchange(presentation_->finishSlide, {});
        finish();
    }
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    ViewController* host = rootParent();
    if (!controller || controller.get() == this || host->presented_ || controller->presenting_ != nullptr ||
        controller->parent_ != nullptr || controller.get() == host) {
        return;
    }
    // A presented controller presents in turn only once its own slide has ended.
    if (host->presenting_ != nullptr && host->presenting_->presentation_ &&
        host->presenting_->presentation_->finishSlide) {
        return;
    }
    auto keepHost = host->shared_from_this();
    host->presented_ = controller;
    controller->presenting_ = host;
    host->presentation_ = std::make_shared<Presentation>();
    Window* window = host->isViewLoaded() ? host->view_->window() : nullptr;
    // presented_ and presenting_ are already set, so a later dismissal can still undo the
    // presentation, without slides or appearance calls.
    if (window == nullptr) {
        post(std::move(completion));
        return;
    }
    auto presentation = host->presentation_;
    presentation->window = window->weak_from_this();
    View* hostSuperview = host->view_->superview();
    presentation->hostSuperview = hostSuperview->weak_from_this();
    const auto& siblings = hostSuperview->subviews();
    presentation->hostIndex =
        static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), host->view_) - siblings.begin());

    const std::shared_ptr<View>& shown = controller->view();
    const Rect bounds = window->bounds();
    // An animated presentation starts one window height down: in a window 480 high the view begins
    // at y = 480 and slides to 0.
    shown->setFrame(animated ? bounds.offsetBy(0, bounds.height()) : bounds);
    // Both brackets open before any view moves, so entering the window here and the host's leaving
    // it in finishSlide call no hooks of their own.
    controller->beginAppearanceTransition(true, animated);
    host->beginAppearanceTransition(false, animated);
    window->addSubview(shown);

    // The animation's end acts only if this number is still current. If a dismissal cuts slide 1
    // short and starts slide 2, the late end of slide 1 sees 2 and is ignored.
    const int slide = ++presentation->slide;
    // Held weakly because the host owns the presentation, which owns the closure; a strong
    // reference would form a cycle.
    std::weak_ptr<ViewController> weakHost = keepHost;
    presentation->finishSlide = [weakHost, controller, completion = std::move(completion),
                                 animated]() mutable {
        auto host = weakHost.lock();
        if (!host) {
            return;
        }
        if (animated) {
            controller->view_->removeAllAnimations(); // a slide ended early stops where it ends
            Application::sharedApplication().endIgnoringInteractionEvents();
        }
        host->view_->removeFromSuperview();
        controller->endAppearanceTransition();
        host->endAppearanceTransition();
        post(std::move(completion));
    };
    // Without animation the same closure runs at once, so both ways share one sequence of steps.
    if (!animated) {
        host->finishPresentationTransition();
        return;
    }
    Application::sharedApplication().beginIgnoringInteractionEvents();
    View::animateWithDuration(
        kPresentationDuration, 0, AnimationOptions::curveEaseInOut, [&] { shown->setFrame(bounds); },
        [weakHost, presentation, slide](bool) {
            auto host = weakHost.lock();
            if (host && presentation->slide == slide) {
                host->finishPresentationTransition();
            }
        });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    ViewController* host = rootParent();
    // When a child inside a presented controller calls this, the root is the presented controller.
    // If that presents nothing itself, the host becomes its presenter and the root is what gets
    // dismissed.
    if (!host->presented_) {
        host = host->presenting_;
    }
    if (host == nullptr || !host->presented_ || !host->presentation_ || host->presentation_->dismissing) {
        return;
    }
    auto keepHost = host->shared_from_this();
    // A presenting slide still running is completed first, so the host's view is out and its
    // disappearance finished before it is brought back.
    host->finishPresentationTransition();
    auto presentation = host->presentation_;
    presentation->dismissing = true;
    auto controller = host->presented_;
    auto end = [weakHost = std::weak_ptr<ViewController>(keepHost), controller,
                weakPresentation = std::weak_ptr<Presentation>(presentation)] {
        auto host = weakHost.lock();
        if (!host) {
            return;
        }
        // The references are dropped only if the host still holds this presentation. The weak
        // pointer keeps the presentation from owning itself through finishSlide.
        if (host->presentation_ && host->presentation_ == weakPresentation.lock()) {
            host->presentation_.reset();
            host->presented_.reset();
        }
        controller->presenting_ = nullptr;
    };
    const auto window = presentation->window.lock();
    const std::shared_ptr<View>& shown = controller->view_;
    // With no live window, or with the presented view moved elsewhere, only the records are
    // cleared; no view moves and no appearance hook runs.
    if (!window || !shown || shown->superview() != window.get()) {
        end();
        post(std::move(completion));
        return;
    }
    host->beginAppearanceTransition(true, animated);
    controller->beginAppearanceTransition(false, animated);
    // Back where it was: under the presented view when that was the window.
    auto hostSuperview = presentation->hostSuperview.lock();
    if (!hostSuperview || hostSuperview == window) {
        const auto& siblings = window->subviews();
        const auto shownIndex =
            static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), shown) - siblings.begin());
        // The cap keeps the host under the presented view if the window lost subviews meanwhile.
        // With the host once at index 1 and the view below it since removed, the presented view is
        // at 0, so min(1, 0) puts the host at 0.
        window->insertSubview(host->view(), std::min(presentation->hostIndex, shownIndex));
    } else {
        hostSuperview->insertSubview(host->view(), presentation->hostIndex);
    }

    const int slide = ++presentation->slide;
    presentation->finishSlide = [weakHost = std::weak_ptr<ViewController>(keepHost), controller, end,
                                 completion = std::move(completion), animated]() mutable {
        auto host = weakHost.lock();
        if (!host) {
            return;
        }
        if (animated) {
            controller->view_->removeAllAnimations();
            Application::sharedApplication().endIgnoringInteractionEvents();
        }
        controller->view_->removeFromSuperview();
        host->endAppearanceTransition();
        controller->endAppearanceTransition();
        // Runs after both hooks, so presenting from the host's viewDidAppear still finds
        // presented_ set and does nothing, while the posted completion finds the host free again.
        end();
        post(std::move(completion));
    };
    if (!animated) {
        host->finishPresentationTransition();
        return;
    }
    // Balanced by finishSlide, or by the host's destruction if that comes first.
    Application::sharedApplication().beginIgnoringInteractionEvents();
    const Rect bounds = window->bounds();
    View::animateWithDuration(
        kPresentationDuration, 0, AnimationOptions::curveEaseInOut,
        [&] { shown->setFrame(bounds.offsetBy(0, bounds.height())); },
        [weakHost = std::weak_ptr<ViewController>(keepHost), presentation, slide](bool) {
            auto host = weakHost.lock();
            if (host && presentation->slide == slide) {
                host->finishPresentationTransition();
            }
        });
}

} // namespace ui

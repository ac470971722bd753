/*
 * Draws a property change as a movement from its old value by recording what an animation block
 * sets. ViewAnimator::run puts a Transaction on a stack, changes made by the block reach it
 * through propertyChanged, and start then enters them in the views' animations_, all sharing one
 * AnimationGroup. A group finishes once, guarded by ended_: through end when its timer fires, or
 * through removed when its last property is taken over. The shared stack has no lock, so calls
 * must stay on the main thread.
 */
#include "ui/ViewAnimation.h"

#include "core/RunLoop.h"
#include "ui/View.h"

#include <cmath>

namespace ui::detail {

namespace {

struct RecordedChange {
    std::weak_ptr<View> view;
    AnimatedProperty property;
    AnimatedValue from;
};

// An animation block being run: its duration and the changes made inside it.
struct Transaction {
    double duration;
    std::vector<RecordedChange> changes;
};

// The pointers refer to locals of active run calls, so an entry is valid only while its block
// executes; with nested blocks the innermost is at the back.
std::vector<Transaction*>& openTransactions() {
    static std::vector<Transaction*> stack;
    return stack;
}

// y of the cubic Bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at the given x.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    auto coordinate = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Bisects for the t that yields x, which works because x rises with t while x1 and x2 lie in 0
    // to 1, then takes y there. For (0.42, 0, 0.58, 1) at x = 0.5 the first guess t = 0.5 already
    // matches, and y is 0.5.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        const double value = coordinate(x1, x2, t);
        if (std::abs(value - x) < 1e-9) {
            break;
        }
        (value < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return coordinate(y1, y2, t);
}

void postCompletion(std::function<void(bool)> completion, bool finished) {
    if (completion) {
        core::RunLoop::main().post([completion = std::move(completion), finished] { completion(finished); });
    }
}

} // namespace

AnimationGroup::AnimationGroup(core::TimePoint begin, double duration, AnimationOptions options,
                               std::function<void(bool)> completion)
    : begin_(begin), duration_(duration), options_(options), completion_(std::move(completion)) {}

double AnimationGroup::progress(core::TimePoint now) const {
    if (ended_) {
        return 1;
    }
    const double elapsed = (now - begin_).count();
    if (elapsed <= 0) {
        return 0;
    }
    if (duration_ <= 0 || elapsed >= duration_) {
        return 1;
    }
    const double x = elapsed / duration_;
    // The two curve bits are compared as one value, so curveEaseIn | curveEaseOut reads as
    // curveLinear; with neither bit set the default applies.
    switch (static_cast<unsigned>(options_) & (3u << 16)) {
    case static_cast<unsigned>(AnimationOptions::curveLinear):
        return x;
    case static_cast<unsigned>(AnimationOptions::curveEaseIn):
        return cubicBezier(0.42, 0, 1, 1, x);
    case static_cast<unsigned>(AnimationOptions::curveEaseOut):
        return cubicBezier(0, 0, 0.58, 1, x);
    default:
        return cubicBezier(0.42, 0, 0.58, 1, x);
    }
}

void ViewAnimator::run(double duration, double delay, AnimationOptions options,
                       const std::function<void()>& animations, std::function<void(bool)> completion) {
    core::RunLoop::main().assertMainThread();
    Transaction transaction{duration, {}};
    openTransactions().push_back(&transaction);
    if (animations) {
        animations();
    }
    openTransactions().pop_back();
    // With no duration nothing was recorded, because propertyChanged handled the changes directly.
    if (duration <= 0 || transaction.changes.empty()) {
        postCompletion(std::move(completion), true);
        return;
    }
    delay = std::max(0.0, delay);
    auto group = std::make_shared<AnimationGroup>(core::RunLoop::main().now() + core::Duration(delay),
                                                  duration, options, std::move(completion));
    for (const auto& change : transaction.changes) {
        auto view = change.view.lock();
        if (!view) {
            continue;
        }
        // The first change of a property in the block holds the value drawn before it.
        auto running = view->animations_.find(change.property);
        // If a block sets alpha twice, the second record finds its own group here and is skipped,
        // so the starting value stays the one from before the block.
        if (running != view->animations_.end() && running->second.group == group) {
            continue;
        }
        start(group, *view, change.property, change.from);
    }
    if (group->live_ == 0) {
        group->ended_ = true;
        postCompletion(std::move(group->completion_), true);
        return;
    }
    group->endTimer_ = core::Timer::scheduledTimer(core::Duration(delay + duration), core::Repeats::once,
                                                   [group](core::Timer&) { end(group); });
}

void ViewAnimator::propertyChanged(View& view, AnimatedProperty property, const AnimatedValue& drawnBefore) {
    auto& open = openTransactions();
    // Only the innermost block counts: a change in a zero-duration block nested in a longer one is
    // not animated.
    if (!open.empty() && open.back()->duration > 0) {
        auto self = view.weak_from_this();
        if (!self.expired()) {
            open.back()->changes.push_back({std::move(self), property, drawnBefore});
            return;
        }
    }
    // Set without animation: a running animation of the property stops where the model is.
    auto it = view.animations_.find(property);
    if (it != view.animations_.end()) {
        // Copied first because the erase destroys the entry's reference, and removed still needs
        // the group.
        auto group = it->second.group;
        view.animations_.erase(it);
        removed(group);
    }
}

void ViewAnimator::start(const std::shared_ptr<AnimationGroup>& group, View& view, AnimatedProperty property,
                         const AnimatedValue& from) {
    auto it = view.animations_.find(property);
    if (it != view.animations_.end()) {
        auto previous = it->second.group;
        // The entry must already belong to the new group when the old one is told, as removed may
        // finish the old group and post its completion with false.
        it->second = PropertyAnimation{group, from};
        removed(previous);
    } else {
        view.animations_.emplace(property, PropertyAnimation{group, from});
    }
    group->members_.push_back({view.weak_from_this(), property});
    ++group->live_;
}

void ViewAnimator::end(const std::shared_ptr<AnimationGroup>& group) {
    if (group->ended_) {
        return;
    }
    group->ended_ = true;
    for (const auto& member : group->members_) {
        if (auto view = member.view.lock()) {
            auto it = view->animations_.find(member.property);
            // members_ is never pruned, so a property since taken over by another group is still
            // listed; its newer entry must stay.
            if (it != view->animations_.end() && it->second.group == group) {
                view->animations_.erase(it);
            }
        }
    }
    if (auto completion = std::move(group->completion_)) {
        completion(true);
    }
}

void ViewAnimator::removed(const std::shared_ptr<AnimationGroup>& group) {
    // live_ counts the properties still driven. With frame and alpha animated it is 2: losing
    // alpha leaves 1 and the group runs on, losing frame too gives 0 and cancels it.
    if (group->ended_ || --group->live_ > 0) {
        return;
    }
    group->ended_ = true;
    if (auto timer = group->endTimer_.lock()) {
        timer->invalidate();
    }
    postCompletion(std::move(group->completion_), false);
}

} // namespace ui::detail

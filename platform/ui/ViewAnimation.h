#pragma once

// Block animations of views. Inside an animation block the animatable properties of views (frame,
// and with it bounds and centre; alpha; background colour) change their model values at once, as
// always; after the block each changed property is drawn moving from the value it was drawn with
// to its new value over the duration, on the main run loop's clock. A one-shot core::Timer ends
// the animation, and the completion then receives finished = true; a completion whose every
// property was set again, inside another block or without one, receives false once the last was
// taken over. Durations of 0 or less apply the change at once and the completion receives true.
// Completions run on the main thread after the call that took them has returned. Main thread only.

#include "core/Clock.h"
#include "core/Timer.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace ui {

class View;

// Options of an animation block (a bit set, the curve in bits 16-17).
enum class AnimationOptions : unsigned {
    none = 0,
    curveEaseInOut = 0,
    curveEaseIn = 1u << 16,
    curveEaseOut = 2u << 16,
    curveLinear = 3u << 16,
};
inline AnimationOptions operator|(AnimationOptions a, AnimationOptions b) {
    return static_cast<AnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

namespace detail {

enum class AnimatedProperty { frame, alpha, backgroundColor };
using AnimatedValue = std::variant<Rect, double, Color>;

// One animation block's running animations: when it began, how long it runs, its curve, the
// views and properties it still drives and its completion.
class AnimationGroup {
  public:
    AnimationGroup(core::TimePoint begin, double duration, AnimationOptions options,
                   std::function<void(bool)> completion);

    // 0 before the start (during the delay), 1 from the end on, the timing curve in between.
    double progress(core::TimePoint now) const;
    bool hasEnded() const { return ended_; }

  private:
    friend class ViewAnimator;
    struct Member {
        std::weak_ptr<View> view;
        AnimatedProperty property;
    };

    core::TimePoint begin_;
    double duration_;
    AnimationOptions options_;
    std::function<void(bool)> completion_;
    std::vector<Member> members_;
    int live_ = 0;
    bool ended_ = false;
    std::weak_ptr<core::Timer> endTimer_; // the run loop holds the timer, the timer's action this group
};

// A view property being animated: its group and the value it is drawn moving from.
struct PropertyAnimation {
    std::shared_ptr<AnimationGroup> group;
    AnimatedValue from;
};

// The link between the animation blocks and the views' properties.
class ViewAnimator {
  public:
    static void run(double duration, double delay, AnimationOptions options,
                    const std::function<void()>& animations, std::function<void(bool)> completion);

    // Called by a view whose animatable property changes, with the value drawn before the change.
    static void propertyChanged(View& view, AnimatedProperty property, const AnimatedValue& drawnBefore);

  private:
    static void start(const std::shared_ptr<AnimationGroup>& group, View& view, AnimatedProperty property,
                      const AnimatedValue& from);
    static void end(const std::shared_ptr<AnimationGroup>& group);
    static void removed(const std::shared_ptr<AnimationGroup>& group);
};

} // namespace detail
} // namespace ui

#pragma once

// A list of (target, action, events) pairs, as controls and gesture recognizers keep them. The
// action is a function taking the sender; an entry whose target has died is skipped, and a live
// target is kept alive while its action runs. Entries added or removed by an action take effect
// from the next send. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

template <class Sender> class TargetActionList {
  public:
    using Action = std::function<void(Sender&)>;
    static constexpr unsigned kAllEvents = ~0u;

    void add(std::weak_ptr<const void> target, Action action, unsigned events = kAllEvents) {
        const void* key = target.lock().get();
        entries_.push_back({std::move(target), true, key, std::move(action), events});
    }
    // An action without a target, always sent.
    void add(Action action, unsigned events = kAllEvents) {
        entries_.push_back({{}, false, nullptr, std::move(action), events});
    }
    // Removes the target's entries for the given events (all entries of the target by default).
    void remove(const void* target, unsigned events = kAllEvents) {
        for (auto& e : entries_) {
            if (e.key == target) {
                e.events &= ~events;
            }
        }
        entries_.erase(
            std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
            entries_.end());
    }
    bool empty() const { return entries_.empty(); }
    // Whether the target has an entry.
    bool contains(const void* target) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [target](const Entry& e) { return e.hasTarget && e.key == target; });
    }

    // Calls every action registered for any of the events, in the order added.
    void send(Sender& sender, unsigned events = kAllEvents) const {
        const auto entries = entries_;
        for (const auto& e : entries) {
            if ((e.events & events) == 0) {
                continue;
            }
            std::shared_ptr<const void> alive = e.target.lock();
            if (e.hasTarget && !alive) {
                continue;
            }
            e.action(sender);
        }
    }

  private:
    struct Entry {
        std::weak_ptr<const void> target;
        bool hasTarget;
        const void* key;
        Action action;
        unsigned events;
    };
    std::vector<Entry> entries_;
};

} // namespace ui

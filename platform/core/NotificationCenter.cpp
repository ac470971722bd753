/*
 * Keeps observers in one list in registration order and delivers each posted notification to those
 * that match its name and sender. Posting copies the matching entries under the lock and calls
 * them without it, so an observer may itself post, add or remove. Entries are shared pointers: one
 * removed in the middle of a post stays alive for that post, and its removed flag tells the post
 * to skip it. The typed getters of the value dictionary all go through one lookup.
 */
#include "core/NotificationCenter.h"

#include <algorithm>

namespace core {

const UserInfoValue* UserInfo::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// This and the other typed getters give a value only when it was stored as exactly that type, with
// no conversion: a value set as the double 3.0 is absent for integer() and floatValue(). A missing
// key and a wrong type look the same to the caller.
std::optional<std::int64_t> UserInfo::integer(std::string_view key) const {
    const auto* v = find(key);
    if (v != nullptr) {
        if (const auto* i = std::get_if<std::int64_t>(v)) {
            return *i;
        }
    }
    return std::nullopt;
}

std::optional<float> UserInfo::floatValue(std::string_view key) const {
    const auto* v = find(key);
    if (v != nullptr) {
        if (const auto* f = std::get_if<float>(v)) {
            return *f;
        }
    }
    return std::nullopt;
}

std::optional<double> UserInfo::doubleValue(std::string_view key) const {
    const auto* v = find(key);
    if (v != nullptr) {
        if (const auto* d = std::get_if<double>(v)) {
            return *d;
        }
    }
    return std::nullopt;
}

std::optional<std::string> UserInfo::string(std::string_view key) const {
    const auto* v = find(key);
    if (v != nullptr) {
        if (const auto* s = std::get_if<std::string>(v)) {
            return *s;
        }
    }
    return std::nullopt;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // lives for the whole process
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, std::string_view name,
                                                          const void* object, Observer observer) {
    std::lock_guard lock(mutex_);
    // Tokens count up from 1 and are not reused, so 0 is never handed out at first and can stand
    // for no registration.
    const Token token = nextToken_++;
    entries_.push_back(std::make_shared<Entry>(
        Entry{token, owner, std::string(name), object, std::move(observer), false}));
    return token;
}

void NotificationCenter::post(std::string_view name, const void* object, UserInfo userInfo) {
    // This snapshot fixes who may be called. Entries added by an observer during the loop below
    // are not in it.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            // An entry without an object takes the name from any sender; a post without an object
            // reaches only such entries.
            if (e->name == name && (e->object == nullptr || e->object == object)) {
                matching.push_back(e);
            }
        }
    }
    const Notification note{std::string(name), object, std::move(userInfo)};
    for (const auto& e : matching) {
        {
            // Checked again just before each call, since an earlier observer in this loop may have
            // removed this one.
            std::lock_guard lock(mutex_);
            if (e->removed) {
                continue;
            }
        }
        e->observer(note);
    }
}

// Takes out the entries for which pred is true. With A, B, C registered and B matching, the
// partition gives A, C, B and the iterator points at B. It must be the stable form, or the
// registration order that post() follows would be lost.
template <typename Pred> void NotificationCenter::removeWhere(Pred pred) {
    // Declared before the lock, so it is destroyed after the lock is released. Destroying an
    // observer can run destructors of what it captured, and one that called back into this center
    // would deadlock on the mutex.
    std::vector<std::shared_ptr<Entry>> gone; // observers are destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = std::stable_partition(entries_.begin(), entries_.end(),
                                    [&](const std::shared_ptr<Entry>& e) { return !pred(*e); });
    for (auto g = it; g != entries_.end(); ++g) {
        (*g)->removed = true;
        gone.push_back(*g);
    }
    entries_.erase(it, entries_.end());
}

void NotificationCenter::removeObserver(const void* owner) {
    removeWhere([&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name) {
    removeWhere([&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::removeObserver(Token token) {
    removeWhere([&](const Entry& e) { return e.token == token; });
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->name == name; }));
}

} // namespace core

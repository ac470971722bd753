#pragma once

// The default notification center. Observers register by name, for any object or for one object,
// with an owner; post() calls them synchronously on the posting thread, in registration order.
// Adding or removing observers from any thread, also from inside an observer, is safe: an observer
// removed during a post is not called afterwards, one added during a post waits for the next post.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

using UserInfoValue = std::variant<std::int64_t, float, double, std::string>;

// A notification's small dictionary of values.
class UserInfo {
  public:
    UserInfo() = default;
    UserInfo(std::initializer_list<std::pair<const std::string, UserInfoValue>> values) : values_(values) {}

    void set(std::string_view key, UserInfoValue value) { values_[std::string(key)] = std::move(value); }
    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }

    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<float> floatValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    const UserInfoValue* find(std::string_view key) const;

  private:
    std::map<std::string, UserInfoValue, std::less<>> values_;
};

struct Notification {
    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;
};

class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // object == nullptr observes the name from any sender.
    Token addObserver(const void* owner, std::string_view name, const void* object, Observer observer);

    void post(std::string_view name, const void* object = nullptr, UserInfo userInfo = {});

    void removeObserver(const void* owner);
    void removeObserver(const void* owner, std::string_view name);
    void removeObserver(Token token);

    std::size_t observerCount(std::string_view name) const;

  private:
    struct Entry {
        Token token;
        const void* owner;
        std::string name;
        const void* object;
        Observer observer;
        bool removed = false; // guarded by mutex_
    };
    template <typename Pred> void removeWhere(Pred pred);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    Token nextToken_ = 1;
};

} // namespace core

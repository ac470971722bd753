/*
 * Checks how NotificationCenter matches posts to observers by name and sender, and how
 * registrations end. Handlers run during post itself, so the tests read plain counters and lists
 * straight after it returns. Owners and senders are local integers whose addresses serve as
 * identities; their values are not used.
 */
#include "core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

inline constexpr std::string_view kSomethingHappened = "SomethingHappened";
inline constexpr std::string_view kOther = "Other";

TEST(NotificationCenterTest, DeliversInRegistrationOrderWithUserInfo) {
    core::NotificationCenter center;
    int ownerA = 0;
    int ownerB = 0;
    std::vector<std::string> calls;
    center.addObserver(&ownerA, kSomethingHappened, nullptr, [&](const core::Notification& n) {
        // With the user info posted below this adds "A42", and the other handler turns 0.5 into
        // 0.5 * 10 = 5 and adds "B5". The order in the list is therefore the order of delivery.
        calls.push_back("A" + std::to_string(*n.userInfo.integer("id")));
    });
    center.addObserver(&ownerB, kSomethingHappened, nullptr, [&](const core::Notification& n) {
        calls.push_back("B" + std::to_string(static_cast<int>(*n.userInfo.floatValue("progress") * 10)));
    });
    center.addObserver(&ownerB, kOther, nullptr, [&](const core::Notification&) { calls.push_back("other"); });
    // The stored types matter: integer and floatValue answer for the matching type, so the id is
    // given as std::int64_t and the progress as a float.
    center.post(kSomethingHappened, nullptr, {{"id", std::int64_t{42}}, {"progress", 0.5f}});
    EXPECT_EQ(calls, (std::vector<std::string>{"A42", "B5"}));
}

TEST(NotificationCenterTest, ObjectFilterAndRemovalByOwnerNameAndToken) {
    core::NotificationCenter center;
    int owner = 0;
    int sender1 = 0;
    int sender2 = 0;
    int anyCount = 0;
    int oneCount = 0;
    int otherCount = 0;
    // A null object accepts posts from any sender, while the next registration hears sender1
    // alone. Two posts from different senders thus give counts of 2 and 1.
    center.addObserver(&owner, kSomethingHappened, nullptr, [&](const core::Notification&) { ++anyCount; });
    const auto token =
        center.addObserver(&owner, kSomethingHappened, &sender1, [&](const core::Notification&) { ++oneCount; });
    center.addObserver(&owner, kOther, nullptr, [&](const core::Notification&) { ++otherCount; });

    center.post(kSomethingHappened, &sender1);
    center.post(kSomethingHappened, &sender2);
    EXPECT_EQ(anyCount, 2);
    EXPECT_EQ(oneCount, 1);

    // The token ends a single registration, although another one has the same owner and name and
    // goes on counting.
    center.removeObserver(token);
    center.post(kSomethingHappened, &sender1);
    EXPECT_EQ(oneCount, 1);
    EXPECT_EQ(anyCount, 3);

    // Owner and name together leave the owner's kOther registration in place; the removal by owner
    // further down ends that one too.
    center.removeObserver(&owner, kSomethingHappened);
    center.post(kSomethingHappened);
    center.post(kOther);
    EXPECT_EQ(anyCount, 3);
    EXPECT_EQ(otherCount, 1);

    center.removeObserver(&owner);
    center.post(kOther);
    EXPECT_EQ(otherCount, 1);
    EXPECT_EQ(center.observerCount(kOther), 0u);
}

TEST(NotificationCenterTest, ObserversAddedOrRemovedDuringAPostAreSafe) {
    core::NotificationCenter center;
    int first = 0;
    int second = 0;
    int late = 0;
    int a = 0;
    int b = 0;
    center.addObserver(&a, kSomethingHappened, nullptr, [&](const core::Notification&) {
        ++first;
        center.removeObserver(&b); // the later observer must not run in this post
        center.addObserver(&a, kSomethingHappened, nullptr, [&](const core::Notification&) { ++late; });
    });
    center.addObserver(&b, kSomethingHappened, nullptr, [&](const core::Notification&) { ++second; });
    center.post(kSomethingHappened);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(late, 0);
    // The observer added during the first post now takes part. The first handler adds another one
    // in this round, which again has to wait, so late is 1 and not 2.
    center.post(kSomethingHappened);
    EXPECT_EQ(late, 1);
}

TEST(NotificationCenterTest, AnObserverMayRemoveItself) {
    core::NotificationCenter center;
    int owner = 0;
    int calls = 0;
    center.addObserver(&owner, kSomethingHappened, nullptr, [&](const core::Notification&) {
        ++calls;
        // The handler's own registration goes away while it is still running. The second post then
        // finds no observer, so the count stays at 1.
        center.removeObserver(&owner);
    });
    center.post(kSomethingHappened);
    center.post(kSomethingHappened);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, UserInfoAnswersNoneForMissingKeysAndOtherTypes) {
    core::UserInfo info{{"n", std::int64_t{1}}, {"s", std::string("x")}, {"d", 2.5}};
    EXPECT_FALSE(info.integer("missing"));
    // An integer is not converted: asking for another type gives the same empty answer as a
    // missing key.
    EXPECT_FALSE(info.floatValue("n"));
    EXPECT_FALSE(info.string("n"));
    EXPECT_EQ(*info.string("s"), "x");
    EXPECT_DOUBLE_EQ(*info.doubleValue("d"), 2.5);
}

} // namespace

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmora::platform;

TEST(NotificationCenter, DeliversByNameAndSenderSynchronously) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> log;
    auto byName = center.observe("changed", nullptr, [&](const Notification& n) { log.push_back("name:" + n.name); });
    auto bySender = center.observe("changed", &senderA, [&](const Notification&) { log.push_back("senderA"); });
    auto everything = center.observe("", nullptr, [&](const Notification& n) { log.push_back("all:" + n.name); });

    center.post("changed", &senderB);
    center.post("other");
    center.post("changed", &senderA, std::string("info"));

    EXPECT_EQ(log, (std::vector<std::string>{"name:changed", "all:changed", "all:other", "name:changed", "senderA",
                                             "all:changed"}));
}

TEST(NotificationCenter, ReleasedOrInvalidatedTokensGetNoFurtherCallbacks) {
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.observe("n", nullptr, [&](const Notification&) { ++calls; });
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 1);

    auto token = center.observe("n", nullptr, [&](const Notification&) { ++calls; });
    auto moved = std::move(token);
    EXPECT_FALSE(token.isActive());
    center.post("n");
    moved.invalidate();
    center.post("n");
    EXPECT_EQ(calls, 2);

    // Assigning over a live token ends the old observation.
    int firstCalls = 0, secondCalls = 0;
    auto slot = center.observe("n", nullptr, [&](const Notification&) { ++firstCalls; });
    slot = center.observe("n", nullptr, [&](const Notification&) { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

TEST(NotificationCenter, ACallbackMayEndItsOwnObservation) {
    NotificationCenter center;
    int calls = 0;
    NotificationToken token;
    token = center.observe("n", nullptr, [&](const Notification&) {
        ++calls;
        token.invalidate();
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, InvalidationWaitsForACallbackRunningOnAnotherThread) {
    NotificationCenter center;
    std::atomic<bool> inCallback{false}, release{false}, finished{false};
    std::atomic<int> calls{0};
    auto token = center.observe("n", nullptr, [&](const Notification&) {
        ++calls;
        inCallback = true;
        while (!release) std::this_thread::yield();
        finished = true;
    });
    std::thread poster([&] { center.post("n"); });
    while (!inCallback) std::this_thread::yield();
    // Lets the callback go only after the invalidation below has had time to start.
    std::thread releaser([&] {
        for (int i = 0; i < 2000; ++i) std::this_thread::yield();
        release = true;
    });
    token.invalidate();
    // Once invalidate() has returned, the running callback is over.
    EXPECT_TRUE(finished);
    poster.join();
    releaser.join();
    center.post("n");
    EXPECT_EQ(calls, 1);
}

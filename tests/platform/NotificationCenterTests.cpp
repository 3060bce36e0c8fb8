/*
 * Exercises a notification centre from registration to delivery: observe() hands back a token that
 * owns the observation, post() runs the matching callbacks before it returns, and ending the token
 * stops further calls. The callbacks count or log into locals captured by reference, so a check
 * can follow a post directly, without turning a main loop. Tokens stay in named variables or a
 * vector because an observation lasts no longer than its token. The later tests cover
 * whenObserved(), which ties a start function to the arrival of an observer that could receive a
 * given name.
 */
#include "platform/NotificationCenter.h"
#include "platform/NotificationDemand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::platform;

TEST(NotificationCenter, DeliversByNameAndSenderSynchronously) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> log;
    auto byName = center.observe("changed", nullptr, [&](const Notification& n) { log.push_back("name:" + n.name); });
    auto bySender = center.observe("changed", &senderA, [&](const Notification&) { log.push_back("senderA"); });
    // An empty name matches every notification and a null sender accepts any sender. The addresses
    // of senderA and senderB serve purely as identities; their values are not used.
    auto everything = center.observe("", nullptr, [&](const Notification& n) { log.push_back("all:" + n.name); });

    // Sent by senderB, this reaches byName and everything but not bySender. Of the three posts
    // only the last satisfies all three observers, and they are then called in the order they
    // registered.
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
    // The move hands the observation on without ending it: the next post still counts, taking
    // calls from 1 to 2, and the post after moved.invalidate() leaves it at 2.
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
    // Declared before observe() so that the callback can capture it and end it while post() is
    // still running that same callback. Invalidation from inside must not wait for the callback to
    // finish, or it would wait for itself.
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
    // inCallback tells that the callback has been entered, release lets it leave, and finished is
    // set as its last act, so finished shows whether invalidate() returned too early.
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
    // The test thread may block here while the poster sits in the callback, so the release has to
    // come from a third thread.
    token.invalidate();
    // Once invalidate() has returned, the running callback is over.
    EXPECT_TRUE(finished);
    poster.join();
    releaser.join();
    center.post("n");
    EXPECT_EQ(calls, 1);
}

// Watching for a notification starts once, with the first observer that can receive it.
TEST(NotificationCenter, WatchersStartWithTheFirstObserverOfTheirName) {
    struct Case {
        const char* name;
        std::vector<std::string> observedBefore;  // names observed before the watcher registers
        std::vector<std::string> observedAfter;   // then these, one by one
        // Starts counted as soon as whenObserved() returns: 1 where a matching observer was there
        // already, since the start function then runs during registration.
        int startsBeforeAnyLaterObserver;
        int startsAtTheEnd;
    };
    const std::vector<Case> cases = {
        {"nobody listens", {}, {}, 0, 0},
        {"only other names are observed", {"other"}, {"another"}, 0, 0},
        {"an observer of the name arrives later", {"other"}, {"watched"}, 0, 1},
        {"an observer of every name arrives later", {}, {""}, 0, 1},
        {"the name was observed already", {"watched"}, {}, 1, 1},
        {"every name was observed already", {""}, {}, 1, 1},
        {"several observers start it once", {}, {"watched", "watched", ""}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        std::vector<NotificationToken> tokens;
        for (const auto& name : c.observedBefore) tokens.push_back(center.observe(name, nullptr, [](const Notification&) {}));
        int starts = 0;
        whenObserved(center, "watched", [&] { ++starts; });
        EXPECT_EQ(starts, c.startsBeforeAnyLaterObserver);
        // For "watched", "watched", "" the first observer takes starts from 0 to 1 and the two
        // after it leave it there.
        for (const auto& name : c.observedAfter) tokens.push_back(center.observe(name, nullptr, [](const Notification&) {}));
        EXPECT_EQ(starts, c.startsAtTheEnd);
    }
}

// A watcher may observe the centre itself while it starts, and one centre's observers
// start nothing of another's.
TEST(NotificationCenter, WatchersBelongToTheirCentreAndMayObserveWhileStarting) {
    NotificationCenter first, second;
    std::vector<std::string> started;
    // Lives outside the start function so that the observation of "b" made there outlasts it.
    NotificationToken inner;
    whenObserved(first, "a", [&] {
        started.push_back("a");
        inner = first.observe("b", nullptr, [](const Notification&) {});
    });
    whenObserved(first, "b", [&] { started.push_back("b"); });
    auto elsewhere = second.observe("a", nullptr, [](const Notification&) {});
    EXPECT_TRUE(started.empty());
    auto token = first.observe("a", nullptr, [](const Notification&) {});
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
}

#include "platform/MainQueue.h"
#include "platform/Timer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using velmora::platform::MainQueue;
using velmora::platform::Timer;
using velmora::test::runMainLoopUntil;

TEST(MainQueue, RunsWorkInPostingOrderIncludingWorkPostedWhileRunning) {
    std::vector<int> order;
    MainQueue::async([&] {
        order.push_back(1);
        MainQueue::async([&] { order.push_back(4); });
    });
    MainQueue::async([&] { order.push_back(2); });
    MainQueue::async([&] { order.push_back(3); });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// Work that keeps posting more (a script dispatching itself again and again) keeps the
// queue due without a pause; drawing, of a lower priority, never ran again. It gets its
// turn now, and the work goes on after it.
TEST(MainQueue, WorkThatKeepsPostingMoreLeavesDrawingItsTurn) {
    auto steps = std::make_shared<int>(0);
    auto stop = std::make_shared<bool>(false);
    auto step = std::make_shared<std::function<void()>>();
    *step = [steps, stop, weak = std::weak_ptr<std::function<void()>>(step)] {
        ++*steps;
        if (auto next = weak.lock(); next && !*stop) MainQueue::async(*next);
    };
    MainQueue::async(*step);
    EXPECT_TRUE(velmora::test::drawingGetsItsTurn());
    const int atDrawing = *steps;
    EXPECT_TRUE(runMainLoopUntil([&] { return *steps > atDrawing; }, 5000)) << "the work stopped after drawing";
    *stop = true;
    runMainLoopUntil([] { return false; }, 50);
}

TEST(MainQueue, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    bool ranOnMain = false;
    bool done = false;
    std::thread worker([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::async([&] {
            ranOnMain = MainQueue::isMainThread();
            done = true;
        });
    });
    worker.join();
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(Timer, OneShotFiresOnceAndRepeatingFiresUntilInvalidated) {
    int once = 0;
    int repeated = 0;
    auto single = Timer::schedule(1, false, [&](Timer&) { ++once; });
    auto repeating = Timer::schedule(1, true, [&](Timer& t) {
        if (++repeated == 3) t.invalidate();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return once == 1 && repeated == 3; }));
    // Give any wrongly still-scheduled timer a chance to fire again.
    runMainLoopUntil([] { return false; }, 30);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3);
    EXPECT_FALSE(single->isValid());
    EXPECT_FALSE(repeating->isValid());
}

TEST(Timer, InvalidatedBeforeFiringNeverRuns) {
    bool fired = false;
    auto timer = Timer::schedule(5, false, [&](Timer&) { fired = true; });
    timer->invalidate();
    runMainLoopUntil([] { return false; }, 30);
    EXPECT_FALSE(fired);
}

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

// A long batch posted at once (a script logging a hundred thousand lines) ran in one
// turn of the main loop: nothing was drawn until all of it was done. Drawing now comes
// between its parts, and the work posted while it ran still comes after all of it.
TEST(MainQueue, ALongBatchLeavesDrawingItsTurnAndKeepsItsOrder) {
    static constexpr int kItems = 200;
    auto order = std::make_shared<std::vector<int>>();
    for (int i = 0; i < kItems; ++i) {
        MainQueue::async([order, i] {
            // Half a millisecond of work each: 100 ms in all.
            const gint64 until = g_get_monotonic_time() + 500;
            while (g_get_monotonic_time() < until) {
            }
            order->push_back(i);
            if (i == 0) MainQueue::async([order] { order->push_back(kItems); });
        });
    }
    EXPECT_TRUE(velmora::test::drawingGetsItsTurn());
    EXPECT_LT(order->size(), size_t(kItems)) << "drawing waited for the whole batch";
    ASSERT_TRUE(runMainLoopUntil([&] { return order->size() == kItems + 1; }));
    for (int i = 0; i <= kItems; ++i) EXPECT_EQ((*order)[i], i);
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

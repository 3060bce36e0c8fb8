/*
 * Runs work on operation queues and checks where and in what order it happens: operations off the
 * main thread, completion blocks on it. Tests that wait for a completion block therefore turn the
 * main loop, while the serial test can simply block until the queue is empty. What the operations
 * write is atomic or guarded by a mutex; the plain bools are written by completion blocks. The
 * last test covers Result, which holds either a value or an error that keeps its type.
 */
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora::platform;
using velmora::test::runMainLoopUntil;

TEST(OperationQueue, SerialQueueRunsOperationsOneAtATimeInOrderOffTheMainThread) {
    OperationQueue queue(1, "serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    std::atomic<bool> ranOnMain{false};
    for (int i = 0; i < 20; ++i) {
        queue.addOperation([&, i] {
            // Counts the operations inside this body, this one included, so a second worker would
            // make it 2. The yield below gives such a worker a chance to overlap before the count
            // drops.
            int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            if (MainQueue::isMainThread()) ranOnMain = true;
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --concurrent;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxConcurrent.load(), 1);
    EXPECT_FALSE(ranOnMain.load());
}

TEST(OperationQueue, CompletionRunsOnTheMainQueueAfterTheWork) {
    OperationQueue queue;
    std::atomic<bool> workDone{false};
    bool completionOnMain = false;
    bool sawWorkDone = false;
    auto operation = std::make_shared<BlockOperation>([&] { workDone = true; });
    operation->setCompletionBlock([&] {
        completionOnMain = MainQueue::isMainThread();
        sawWorkDone = workDone.load();
    });
    queue.addOperation(operation);
    // sawWorkDone is the last thing the completion block sets, so completionOnMain is known once
    // this returns.
    ASSERT_TRUE(runMainLoopUntil([&] { return sawWorkDone; }));
    EXPECT_TRUE(completionOnMain);
    EXPECT_TRUE(operation->isFinished());
}

TEST(OperationQueue, AnOperationCancelledBeforeItStartsIsSkippedButStillFinishes) {
    OperationQueue queue;
    std::atomic<bool> ran{false};
    bool completed = false;
    auto operation = std::make_shared<BlockOperation>([&] { ran = true; });
    operation->setCompletionBlock([&] { completed = true; });
    // Cancelled before it is added, so no worker can have picked it up already.
    operation->cancel();
    queue.addOperation(operation);
    ASSERT_TRUE(runMainLoopUntil([&] { return completed; }));
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(operation->isCancelled());
}

TEST(OperationQueue, QueueReleasedByItsOwnOperationDoesNotDeadlock) {
    auto queue = std::make_shared<OperationQueue>();
    std::atomic<bool> done{false};
    // The operation copies the outer pointer, so resetting the inner one through it gives up the
    // operation's share of the queue.
    auto holder = std::make_shared<std::shared_ptr<OperationQueue>>(queue);
    queue->addOperation([holder, &done] {
        holder->reset();  // last owner goes away on the worker
        done = true;
        MainQueue::async([] {});  // wakes the test's main loop
    });
    // The queue is destroyed at whichever reset comes second. When that is the operation's, the
    // destructor runs on the queue's own worker and must not wait for that worker to finish.
    queue.reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }));
}

TEST(Result, KeepsTheTypedErrorForTheCaller) {
    auto failed = Result<int>::failure(std::invalid_argument("bad"));
    EXPECT_FALSE(failed.isSuccess());
    EXPECT_THROW(failed.value(), std::invalid_argument);
    ASSERT_TRUE(failed.errorAs<std::invalid_argument>());
    EXPECT_STREQ(failed.errorAs<std::invalid_argument>()->what(), "bad");
    // Asking for a type the error does not have gives an empty answer, not an exception.
    EXPECT_FALSE(failed.errorAs<std::out_of_range>());
    auto ok = Result<int>::success(4);
    EXPECT_EQ(ok.value(), 4);
    EXPECT_EQ(ok.error(), nullptr);
}

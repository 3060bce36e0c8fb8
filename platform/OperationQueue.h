#pragma once
// Operations and the queues that run them on worker threads. An operation runs its
// `main()` once; its completion block is posted to the main queue after it finished,
// so state a completion touches is read on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::platform {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation() = default;
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Marks the operation cancelled: a queue skips `main()` of an operation cancelled
    // before it started; a running `main()` may look at `isCancelled()`.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // Runs on the main queue once the operation has finished (also when it was skipped
    // because it was cancelled).
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished. Must not be called from the operation
    // itself.
    void waitUntilFinished();

    // Runs the operation on the calling thread (what a queue does on its worker).
    void start();

protected:
    virtual void main() = 0;

private:
    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    std::function<void()> completionBlock_;
};

// An operation made of one function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

protected:
    void main() override {
        if (block_) block_();
    }

private:
    std::function<void()> block_;
};

class OperationQueue {
public:
    // `maxConcurrentOperationCount` 1 makes a serial queue: one operation at a time, in
    // the order they were added.
    explicit OperationQueue(int maxConcurrentOperationCount = 1, std::string name = {});
    // Lets queued operations finish, then ends the workers.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> block);

    // Blocks until every operation added so far has finished.
    void waitUntilAllOperationsAreFinished();
    // True when called from one of this queue's workers.
    bool isCurrentQueue() const;
    // True when no operation is queued or running.
    bool isIdle() const;
    const std::string& name() const { return name_; }

private:
    // Shared with the workers, so a worker whose operation drops the last owner of the
    // queue can still finish its loop safely.
    struct State {
        int maxConcurrent = 1;
        std::mutex mutex;
        std::condition_variable workAvailable;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Operation>> pending;
        std::vector<std::thread> workers;
        int running = 0;
        bool stopping = false;
    };
    static void workerLoop(std::shared_ptr<State> state);

    std::string name_;
    std::shared_ptr<State> state_;
};

}  // namespace velmora::platform

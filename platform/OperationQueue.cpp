/*
 * Runs operations on worker threads started on demand, up to a fixed number. addOperation appends
 * to a list under the state's mutex; a worker takes the front operation, runs its start() with
 * that mutex released, then counts itself free again. Queue and workers share one State through a
 * shared_ptr, so a worker can outlive the queue object. Each operation guards its own flags with a
 * separate mutex and hands its completion block to the main queue once finished.
 */
#include "platform/OperationQueue.h"

#include "platform/MainQueue.h"

#include <algorithm>

namespace velmora::platform {

// Only sets a flag, which start() reads once before main(); work already under way has to ask
// isCancelled() itself.
void Operation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool Operation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool Operation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool Operation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [this] { return finished_; });
}

void Operation::start() {
    bool skip;
    {
        std::lock_guard lock(mutex_);
        if (finished_ || executing_) return;
        // A cancelled operation skips main() but still becomes finished, so waiters wake and its
        // completion block is sent.
        skip = cancelled_;
        executing_ = !skip;
    }
    if (!skip) main();
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        executing_ = false;
        finished_ = true;
        // Taken under the lock, so a block set after this point is never run.
        completion = std::move(completionBlock_);
        completionBlock_ = nullptr;
    }
    finishedCondition_.notify_all();
    if (completion) MainQueue::async(std::move(completion));
}

OperationQueue::OperationQueue(int maxConcurrentOperationCount, std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->maxConcurrent = std::max(1, maxConcurrentOperationCount);
}

OperationQueue::~OperationQueue() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Joining happens outside the lock, because workers need the mutex to drain the list and
        // end.
        workers.swap(state_->workers);
    }
    state_->workAvailable.notify_all();
    for (auto& worker : workers) {
        // The last owner may be an operation of this very queue: that worker cannot
        // join itself; it drains and ends on its own, holding the shared state.
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.pending.push_back(std::move(operation));
        // With 2 workers, 1 running and 2 pending, 1 idle worker is too few and a third starts if
        // the maximum allows.
        int idleWorkers = static_cast<int>(s.workers.size()) - s.running;
        if (static_cast<int>(s.workers.size()) < s.maxConcurrent &&
            idleWorkers < static_cast<int>(s.pending.size())) {
            s.workers.emplace_back([state = state_] { workerLoop(state); });
        }
    }
    s.workAvailable.notify_one();
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    // An operation of this queue must not wait here: its own run keeps the count above zero.
    s.idle.wait(lock, [&] { return s.pending.empty() && s.running == 0; });
}

bool OperationQueue::isIdle() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending.empty() && state_->running == 0;
}

bool OperationQueue::isCurrentQueue() const {
    std::lock_guard lock(state_->mutex);
    auto self = std::this_thread::get_id();
    return std::any_of(state_->workers.begin(), state_->workers.end(),
                       [&](const std::thread& t) { return t.get_id() == self; });
}

void OperationQueue::workerLoop(std::shared_ptr<State> state) {
    auto& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.workAvailable.wait(lock, [&] { return s.stopping || !s.pending.empty(); });
        if (s.pending.empty()) return;  // stopping and drained
        auto operation = std::move(s.pending.front());
        s.pending.pop_front();
        ++s.running;
        lock.unlock();
        operation->start();
        // Released before relocking, since this may destroy the operation and whatever it
        // captured.
        operation.reset();
        lock.lock();
        --s.running;
        if (s.pending.empty() && s.running == 0) s.idle.notify_all();
    }
}

}  // namespace velmora::platform

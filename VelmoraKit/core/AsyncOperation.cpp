#include "VelmoraKit/core/AsyncOperation.h"

#include <memory>

namespace velmora {

void AsyncOperation::setChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void AsyncOperation::setFlag(std::atomic<bool>& flag, bool value, std::string_view key) {
    if (flag.load() == value) return;
    ChangeObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(key, true);
    {
        std::lock_guard lock(mutex_);
        flag = value;
    }
    finishedChanged_.notify_all();
    if (observer) observer(key, false);
}

void AsyncOperation::setExecuting(bool value) {
    setFlag(executing_, value, "isExecuting");
}

void AsyncOperation::setFinished(bool value) {
    setFlag(finished_, value, "isFinished");
}

void AsyncOperation::performAsyncOperation(std::function<void()> completion) {
    completion();
}

void AsyncOperation::runWork() {
    if (isCancelled()) {
        setFinished(true);
        setExecuting(false);
        return;
    }
    // The completion holds the operation weakly: an operation gone by then is left alone.
    std::weak_ptr<platform::Operation> weak = weak_from_this();
    AsyncOperation* raw = this;
    bool owned = !weak.expired();
    performAsyncOperation([weak, raw, owned] {
        std::shared_ptr<platform::Operation> keep;
        if (owned) {
            keep = weak.lock();
            if (!keep) return;
        }
        raw->setFinished(true);
        raw->setExecuting(false);
    });
}

void AsyncOperation::startAsync() {
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    runWork();
}

void AsyncOperation::main() {
    setExecuting(true);
    runWork();
    std::unique_lock lock(mutex_);
    // Both flags are stored by the completion; returning after only the first would let
    // the queue call the operation done while it still reads as executing.
    finishedChanged_.wait(lock, [&] { return finished_.load() && !executing_.load(); });
}

}  // namespace velmora

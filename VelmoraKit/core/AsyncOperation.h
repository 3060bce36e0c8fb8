#pragma once
// An operation whose work ends later, through a completion callback called on any
// thread. It counts as executing from its start until that completion, and finished
// from then on; each change of `isExecuting` or `isFinished` is reported to an observer
// before and after it is stored (and not at all when the value does not change).

#include "platform/OperationQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

namespace velmora {

class AsyncOperation : public platform::Operation {
public:
    // Called with the key ("isExecuting" or "isFinished") and whether the call comes
    // before (true) or after (false) the change.
    using ChangeObserver = std::function<void(std::string_view key, bool prior)>;

    AsyncOperation() = default;
    void setChangeObserver(ChangeObserver observer);

    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_ || platform::Operation::isFinished(); }
    void setExecuting(bool value);
    void setFinished(bool value);
    bool isAsynchronous() const { return true; }

    // Begins the operation on the calling thread: a cancelled operation ends finished
    // without its work; otherwise it is executing and its work starts. Returns without
    // waiting for the work's completion.
    void startAsync();

protected:
    // The work: call `completion` exactly once when it has ended, on any thread. The
    // default ends at once.
    virtual void performAsyncOperation(std::function<void()> completion);

    // On a queue: starts the work, then holds the queue's worker until the completion,
    // so the queue counts the operation as running until it is really done.
    void main() override;

private:
    void runWork();
    void setFlag(std::atomic<bool>& flag, bool value, std::string_view key);

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    ChangeObserver observer_;
};

}  // namespace velmora

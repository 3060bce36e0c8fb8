#pragma once
// A private background queue that runs its work one item at a time, in order.
// Dropping the queue lets queued work finish; it never blocks the dropping thread,
// so the last owner may go away on the queue's own thread.

#include <functional>
#include <memory>

namespace velmora {

class SerialWorkQueue {
public:
    SerialWorkQueue();
    ~SerialWorkQueue();
    SerialWorkQueue(const SerialWorkQueue&) = delete;
    SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

    void async(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace velmora

#include "VelmoraKit/core/SerialWorkQueue.h"

#include <deque>
#include <mutex>
#include <thread>

namespace velmora {

struct SerialWorkQueue::State {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    bool running = false;
};

SerialWorkQueue::SerialWorkQueue() : state_(std::make_shared<State>()) {}

// Queued work keeps the state alive and still runs; nothing waits for it here.
SerialWorkQueue::~SerialWorkQueue() = default;

void SerialWorkQueue::async(std::function<void()> work) {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(work));
    if (state_->running) return;
    state_->running = true;
    // The worker lives while there is work and exits when idle, so idle queues cost no thread.
    std::thread([state = state_] {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(state->mutex);
                if (state->items.empty()) {
                    state->running = false;
                    return;
                }
                work = std::move(state->items.front());
                state->items.pop_front();
            }
            work();
        }
    }).detach();
}

}  // namespace velmora

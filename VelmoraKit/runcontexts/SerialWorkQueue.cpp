/*
 * Runs closures one at a time, in the order they were queued, on a detached thread started on
 * demand. The queue object and its worker share one state block, so the worker can go on with
 * items already queued after the queue object is gone.
 */
#include "VelmoraKit/runcontexts/SerialWorkQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velmora {

struct SerialWorkQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> items;
    bool closed = false;
    bool running = false;
};

SerialWorkQueue::SerialWorkQueue() : state_(std::make_shared<State>()) {}

SerialWorkQueue::~SerialWorkQueue() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->wake.notify_all();
}

void SerialWorkQueue::async(std::function<void()> work) {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(work));
    if (state_->running) {
        state_->wake.notify_all();
        return;
    }
    state_->running = true;
    // The worker lives while there is work and exits when idle, so idle queues cost no thread.
    std::thread([state = state_] {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(state->mutex);
                // Emptiness is checked and running cleared under one lock, so a concurrent async
                // either has its item taken by this worker or starts a new one.
                if (state->items.empty()) {
                    state->running = false;
                    return;
                }
                work = std::move(state->items.front());
                state->items.pop_front();
            }
            // Runs without the lock, so the work may itself call async.
            work();
        }
    }).detach();
}

}  // namespace velmora

#include "VelmoraKit/bridges/TimerBridge.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "platform/MainQueue.h"

#include <algorithm>

namespace velmora {

VELMORA_INSTALL_BRIDGE(TimerBridge)

void ScheduledTimer::invalidate() {
    if (timer_) timer_->invalidate();
    callback_.reset();
}

void TimerPool::remove(const std::shared_ptr<ScheduledTimer>& timer) {
    if (!timer) return;
    timer->invalidate();
    pool_.erase(std::remove(pool_.begin(), pool_.end(), timer), pool_.end());
}

void TimerPool::invalidateAll() {
    auto timers = std::move(pool_);
    pool_.clear();
    for (const auto& timer : timers) timer->invalidate();
}

void TimerBridge::declare(ClassBuilder<TimerBridge>& c) {
    c.constructor()
        .property<&TimerBridge::timeInterval, &TimerBridge::setTimeInterval>("timeInterval")
        .property<&TimerBridge::repeats, &TimerBridge::setRepeats>("repeats")
        .method<&TimerBridge::schedule>("schedule", {"callback"})
        .method<&TimerBridge::invalidate>("invalidate")
        .staticMethod<&TimerBridge::scheduleTimer>("schedule", {"timeInterval", "repeats", "callback"});
}

void TimerBridge::schedule(Callback given) {
    invalidate();
    // Any value is accepted; one that is not callable fails when the timer fires, with
    // the TypeError of this call's position rather than the runtime's.
    OwnedValue callback = std::move(given.callable);
    const bool repeats = backingRepeats_;
    std::weak_ptr<TimerBridge> weakSelf = std::static_pointer_cast<TimerBridge>(shared_from_this());
    auto scheduled = std::make_shared<std::weak_ptr<ScheduledTimer>>();
    auto scope = RunScope::of(js::currentContext());
    std::shared_ptr<TimerPool> pool = scope ? scope->state<TimerPool>() : nullptr;
    std::weak_ptr<TimerPool> weakPool = pool;
    // A script's timer yields to input and drawing: one that is always due (an interval
    // of 0, or shorter than its callback takes) kept the app from ever drawing again at
    // the main loop's default priority, which comes before drawing.
    //
    // A firing does not call the script at once: it joins the main queue, behind the
    // reports and dispatched functions the script queued before it. Called straight
    // from the main loop, a timer that came due while the queue was stepping aside for
    // idle work (after a long busy turn, such as a run's top level on a loaded machine)
    // overtook the run's end report, and its exception became the run's end.
    auto platformTimer = platform::Timer::schedule(backingTimeInterval_, repeats, [repeats, weakSelf, scheduled, weakPool](platform::Timer&) {
        auto entry = scheduled->lock();
        if (!entry || !entry->callback()) return;
        platform::MainQueue::async([repeats, weakSelf, weakPool, weakEntry = std::weak_ptr<ScheduledTimer>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            // Invalidated while the firing waited (by the script, or its run's clean-up).
            OwnedValue callback = entry->callback();
            if (!callback) return;
            if (!repeats) {
                // Stopped and forgotten before the callback runs, so it may schedule again.
                if (auto pool = weakPool.lock()) pool->remove(entry);
                else entry->invalidate();
                if (auto self = weakSelf.lock(); self && self->timer_ == entry) self->timer_.reset();
            }
            js::callFunction(jsc_value_get_context(callback.get()), callback.get(), {});
        });
    }, G_PRIORITY_DEFAULT_IDLE);
    timer_ = std::make_shared<ScheduledTimer>(std::move(platformTimer), std::move(callback));
    *scheduled = timer_;
    pool_ = pool;
    if (pool) pool->add(timer_);
}

void TimerBridge::invalidate() {
    if (!timer_) return;
    if (auto pool = pool_.lock()) pool->remove(timer_);
    else timer_->invalidate();
    timer_.reset();
    pool_.reset();
}

std::shared_ptr<TimerBridge> TimerBridge::scheduleTimer(double timeInterval, bool repeats, Callback callback) {
    auto timer = std::make_shared<TimerBridge>();
    timer->backingTimeInterval_ = timeInterval;
    timer->backingRepeats_ = repeats;
    timer->schedule(std::move(callback));
    return timer;
}

}  // namespace velmora

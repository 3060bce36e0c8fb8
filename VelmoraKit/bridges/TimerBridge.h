#pragma once
// `Timer`: script callbacks on main-loop timers. A firing calls the script through the
// main queue, after whatever the script queued there before (log lines, its run's end
// report, dispatched functions), so a timer never overtakes the end of its run. Every
// timer a script schedules is also kept in its run's TimerPool (state of the run's
// scope), which stops them all when the run is cleaned up before the next one; a timer
// does not stop when its run merely ends. A timer of a context that belongs to no run
// is kept by its script object alone.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "platform/Timer.h"

#include <memory>
#include <vector>

namespace velmora {

// One scheduled script timer: the platform timer and the script callback it calls.
// The callback is dropped when the timer is invalidated, so a stopped timer no longer
// keeps the script's context (and virtual machine) alive.
class ScheduledTimer {
public:
    ScheduledTimer(std::shared_ptr<platform::Timer> timer, OwnedValue callback)
        : timer_(std::move(timer)), callback_(std::move(callback)) {}
    void invalidate();
    bool isValid() const { return timer_ && timer_->isValid(); }
    double intervalMs() const { return timer_ ? timer_->intervalMs() : 0; }
    bool repeats() const { return timer_ && timer_->repeats(); }
    OwnedValue callback() const { return callback_; }

private:
    std::shared_ptr<platform::Timer> timer_;
    OwnedValue callback_;
};

// The timers of one run.
class TimerPool {
public:
    void add(std::shared_ptr<ScheduledTimer> timer) { pool_.push_back(std::move(timer)); }
    // Invalidates the timer and removes every entry of it, keeping the order of the rest.
    void remove(const std::shared_ptr<ScheduledTimer>& timer);
    // Invalidates every timer in list order, then empties the pool.
    void invalidateAll();
    const std::vector<std::shared_ptr<ScheduledTimer>>& pool() const { return pool_; }
    void runDidEnd() { invalidateAll(); }

private:
    std::vector<std::shared_ptr<ScheduledTimer>> pool_;
};

class TimerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TimerBridge)
public:
    static void declare(ClassBuilder<TimerBridge>& c);

    double timeInterval() const { return backingTimeInterval_; }
    void setTimeInterval(double milliseconds) { backingTimeInterval_ = milliseconds; }
    bool repeats() const { return backingRepeats_; }
    void setRepeats(bool repeats) { backingRepeats_ = repeats; }
    void schedule(Callback callback);
    void invalidate();
    static std::shared_ptr<TimerBridge> scheduleTimer(double timeInterval, bool repeats, Callback callback);

    const std::shared_ptr<ScheduledTimer>& timer() const { return timer_; }

private:
    std::shared_ptr<ScheduledTimer> timer_;
    std::weak_ptr<TimerPool> pool_;  // where timer_ is kept
    double backingTimeInterval_ = 0;
    bool backingRepeats_ = false;
};

}  // namespace velmora

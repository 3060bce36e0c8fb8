#pragma once
// `Timer`: script callbacks on main-loop timers. Every timer a script schedules is
// also kept in the process-wide TimerPool, which the executor's clean-up empties
// before the next run; a timer does not stop when its run ends.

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
    ScheduledTimer(std::shared_ptr<platform::Timer> timer, JSValueRef callback)
        : timer_(std::move(timer)), callback_(std::move(callback)) {}
    void invalidate();
    bool isValid() const { return timer_ && timer_->isValid(); }
    double intervalMs() const { return timer_ ? timer_->intervalMs() : 0; }
    bool repeats() const { return timer_ && timer_->repeats(); }
    JSValueRef callback() const { return callback_; }

private:
    std::shared_ptr<platform::Timer> timer_;
    JSValueRef callback_;
};

class TimerPool {
public:
    static TimerPool& shared();
    void add(std::shared_ptr<ScheduledTimer> timer) { pool_.push_back(std::move(timer)); }
    // Invalidates the timer and removes every entry of it, keeping the order of the rest.
    void remove(const std::shared_ptr<ScheduledTimer>& timer);
    // Invalidates every timer in list order, then empties the pool.
    void invalidateAll();
    const std::vector<std::shared_ptr<ScheduledTimer>>& pool() const { return pool_; }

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
    void schedule(JSValueRef callback);
    void invalidate();
    static std::shared_ptr<TimerBridge> scheduleTimer(double timeInterval, bool repeats, JSValueRef callback);

    const std::shared_ptr<ScheduledTimer>& timer() const { return timer_; }

private:
    std::shared_ptr<ScheduledTimer> timer_;
    double backingTimeInterval_ = 0;
    bool backingRepeats_ = false;
};

}  // namespace velmora

#pragma once
// A run-loop timer on the main context: fires once or repeatedly until invalidated.

#include <glib.h>

#include <functional>
#include <memory>

namespace velmora::platform {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer on the main context. A negative or NaN `intervalMs` counts as 0;
    // an infinite one never fires, and one longer than a single main-loop wait is
    // waited for in steps, so no interval overflows into an early firing. `priority` is
    // the main-loop priority its firings are dispatched at.
    static std::shared_ptr<Timer> schedule(double intervalMs, bool repeats, Callback callback,
                                           int priority = G_PRIORITY_DEFAULT);
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer; its callback never runs again. Idempotent.
    void invalidate();
    bool isValid() const { return valid_; }
    double intervalMs() const { return intervalMs_; }
    bool repeats() const { return repeats_; }

private:
    Timer(double intervalMs, bool repeats, Callback callback, int priority);
    static gboolean fire(gpointer self);
    static gboolean fireAfterLongWait(gpointer self);
    // Waits, in one step or several, until deadlineUs_; none when that lies beyond the
    // clock's range (the timer then never fires).
    void armLongWait();

    double intervalMs_;
    bool repeats_;
    int priority_;
    Callback callback_;
    bool valid_ = true;
    guint sourceId_ = 0;
    double deadlineUs_ = 0;  // monotonic time of the next firing, for long intervals
};

}  // namespace velmora::platform

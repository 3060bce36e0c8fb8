#pragma once
// A run-loop timer on the main context: fires once or repeatedly until invalidated.

#include <glib.h>

#include <functional>
#include <memory>

namespace velmora::platform {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer on the main context. `intervalMs` is clamped to >= 0.
    static std::shared_ptr<Timer> schedule(double intervalMs, bool repeats, Callback callback);
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer; its callback never runs again. Idempotent.
    void invalidate();
    bool isValid() const { return sourceId_ != 0; }
    double intervalMs() const { return intervalMs_; }
    bool repeats() const { return repeats_; }

private:
    Timer(double intervalMs, bool repeats, Callback callback);
    static gboolean fire(gpointer self);

    double intervalMs_;
    bool repeats_;
    Callback callback_;
    guint sourceId_ = 0;
};

}  // namespace velmora::platform

#include "platform/Timer.h"

#include <algorithm>
#include <cmath>

namespace velmora::platform {

Timer::Timer(double intervalMs, bool repeats, Callback callback)
    : intervalMs_(std::max(0.0, std::isfinite(intervalMs) ? intervalMs : 0.0)),
      repeats_(repeats),
      callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::schedule(double intervalMs, bool repeats, Callback callback) {
    std::shared_ptr<Timer> timer(new Timer(intervalMs, repeats, std::move(callback)));
    // g_timeout_add (milliseconds) rather than _seconds: the latter rounds and drifts.
    double clamped = std::min(timer->intervalMs_, double(G_MAXUINT / 2));
    timer->sourceId_ = g_timeout_add(guint(std::llround(clamped)), &Timer::fire, timer.get());
    return timer;
}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    if (sourceId_ != 0) {
        g_source_remove(sourceId_);
        sourceId_ = 0;
    }
}

gboolean Timer::fire(gpointer data) {
    auto* self = static_cast<Timer*>(data);
    // Keep the timer alive while its callback runs, even if the owner drops it there.
    auto keep = self->weak_from_this().lock();
    if (!self->repeats_) self->sourceId_ = 0;
    if (self->callback_) self->callback_(*self);
    if (!self->repeats_) return G_SOURCE_REMOVE;
    // The callback may have invalidated the timer (its source is then already removed).
    return self->sourceId_ != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace velmora::platform

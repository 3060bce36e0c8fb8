#include "platform/Timer.h"

#include <algorithm>
#include <cmath>

namespace velmora::platform {

namespace {

// The longest wait one main-loop timeout is asked for; longer intervals are waited
// for in steps of at most this.
constexpr double kLongestSingleWaitMs = double(G_MAXUINT / 2);

}  // namespace

Timer::Timer(double intervalMs, bool repeats, Callback callback, int priority)
    : intervalMs_(std::isnan(intervalMs) ? 0.0 : std::max(0.0, intervalMs)),
      repeats_(repeats),
      priority_(priority),
      callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::schedule(double intervalMs, bool repeats, Callback callback, int priority) {
    std::shared_ptr<Timer> timer(new Timer(intervalMs, repeats, std::move(callback), priority));
    if (std::isinf(timer->intervalMs_)) return timer;  // valid, but never fires
    if (timer->intervalMs_ <= kLongestSingleWaitMs) {
        // g_timeout_add (milliseconds) rather than _seconds: the latter rounds and drifts.
        timer->sourceId_ = g_timeout_add_full(timer->priority_, guint(std::llround(timer->intervalMs_)), &Timer::fire, timer.get(), nullptr);
    } else {
        timer->deadlineUs_ = double(g_get_monotonic_time()) + timer->intervalMs_ * 1000.0;
        timer->armLongWait();
    }
    return timer;
}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    valid_ = false;
    if (sourceId_ != 0) {
        g_source_remove(sourceId_);
        sourceId_ = 0;
    }
}

void Timer::armLongWait() {
    // Past this the monotonic clock cannot count: such a timer never fires.
    if (!(deadlineUs_ < 9.0e18)) return;
    const double remainingMs = std::max(0.0, (deadlineUs_ - double(g_get_monotonic_time())) / 1000.0);
    sourceId_ = g_timeout_add_full(priority_, guint(std::llround(std::min(remainingMs, kLongestSingleWaitMs))), &Timer::fireAfterLongWait, this,
                                   nullptr);
}

gboolean Timer::fire(gpointer data) {
    auto* self = static_cast<Timer*>(data);
    // Keep the timer alive while its callback runs, even if the owner drops it there.
    auto keep = self->weak_from_this().lock();
    if (!self->repeats_) {
        self->sourceId_ = 0;
        self->valid_ = false;
    }
    if (self->callback_) self->callback_(*self);
    if (!self->repeats_) return G_SOURCE_REMOVE;
    // The callback may have invalidated the timer (its source is then already removed).
    return self->valid_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean Timer::fireAfterLongWait(gpointer data) {
    auto* self = static_cast<Timer*>(data);
    auto keep = self->weak_from_this().lock();
    self->sourceId_ = 0;
    if (double(g_get_monotonic_time()) < self->deadlineUs_) {
        self->armLongWait();  // one more step of the wait
        return G_SOURCE_REMOVE;
    }
    if (self->repeats_) {
        self->deadlineUs_ += self->intervalMs_ * 1000.0;
        self->armLongWait();
    } else {
        self->valid_ = false;
    }
    if (self->callback_) self->callback_(*self);
    return G_SOURCE_REMOVE;
}

}  // namespace velmora::platform

#include "Velmora/editor/model/DragVelocity.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void DragVelocity::begin(double position, std::int64_t microseconds) {
    samples_.clear();
    add(position, microseconds);
}

void DragVelocity::add(double position, std::int64_t microseconds) {
    if (!std::isfinite(position)) return;
    if (!samples_.empty() && microseconds < samples_.back().time) microseconds = samples_.back().time;
    samples_.push_back({position, microseconds});
    // One sample older than the window is kept: it is where the window's movement starts.
    while (samples_.size() > 2 && samples_[1].time <= microseconds - kWindowMicroseconds) samples_.pop_front();
}

double DragVelocity::at(std::int64_t microseconds) const {
    if (samples_.empty()) return 0;
    const Sample& last = samples_.back();
    const std::int64_t windowStart = microseconds - kWindowMicroseconds;
    // Where the pointer was when the window opened: the last sample at or before it, or
    // the first one of a drag younger than the window.
    const Sample* start = &samples_.front();
    for (const Sample& sample : samples_)
        if (sample.time <= windowStart) start = &sample;
    const double moved = last.position - start->position;
    if (moved == 0) return 0;
    // Over the whole window, also when the pointer stopped within it: stopping slows
    // the release down, as it does on a touch screen.
    const std::int64_t span = std::max<std::int64_t>(microseconds - std::max(start->time, windowStart), 1000);
    return moved / (double(span) / 1e6);
}

}  // namespace velmora

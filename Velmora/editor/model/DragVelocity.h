#pragma once
// How fast a drag was moving when it was let go: the pointer's movement along one axis
// over the last tenth of a second before the release. A hand that stops and then lets
// go releases at exactly zero, however long the drag was fast before and however many
// events the stop still sends (a pointer trembling sideways keeps reporting), so a still
// release never counts as a fling.

#include <cstdint>
#include <deque>

namespace velmora {

class DragVelocity {
public:
    // The movement that counts at the release.
    static constexpr std::int64_t kWindowMicroseconds = 100000;

    // Starts a drag with the pointer at `position` at `microseconds` (a monotonic clock).
    void begin(double position, std::int64_t microseconds);
    // The pointer at `position` at `microseconds`, not earlier than the last sample.
    void add(double position, std::int64_t microseconds);
    // Points per second at `microseconds`, the release's time: the change over the
    // window before it, or 0 when the pointer did not move along the axis in it.
    double at(std::int64_t microseconds) const;

private:
    struct Sample {
        double position;
        std::int64_t time;
    };
    std::deque<Sample> samples_;
};

}  // namespace velmora

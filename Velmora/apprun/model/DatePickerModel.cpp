/*
 * Converts between seconds and hour and minute wheels, and picks and limits a picker's date,
 * without keeping state.
 */
#include "Velmora/apprun/model/DatePickerModel.h"

#include <algorithm>
#include <cmath>

namespace velmora {

int minuteStep(int64_t minuteInterval) {
    // Never 0, so countDownWheels can take a remainder by it.
    return minuteInterval >= 1 && minuteInterval <= 30 ? int(minuteInterval) : 1;
}

CountDown countDownWheels(double seconds, int64_t minuteInterval) {
    const int step = minuteStep(minuteInterval);
    // NaN and infinity count as 0, which the clamp then raises to one step.
    double minutes = std::isfinite(seconds) ? std::floor(seconds / 60) : 0;
    minutes = std::clamp(minutes, double(step), 23.0 * 60 + 59);
    int whole = int(minutes);
    // 5000 seconds at step 15: 83 minutes round down to 75, so 1 hour 15.
    whole -= whole % step;
    if (whole < step) whole = step;
    return {whole / 60, whole % 60};
}

double countDownSeconds(const CountDown& wheels) { return (wheels.hours * 60.0 + wheels.minutes) * 60.0; }

Date startingDate(const std::optional<Date>& selectedDate, Date now) {
    // An Invalid Date has no day to show: the picker starts as if none was chosen.
    if (!selectedDate || !std::isfinite(selectedDate->time_since_epoch().count())) return now;
    return *selectedDate;
}

Date clampedDate(Date date, const std::optional<Date>& minimumDate, const std::optional<Date>& maximumDate) {
    if (maximumDate && date > *maximumDate) date = *maximumDate;
    // Applied last, so the minimum wins when it lies after the maximum.
    if (minimumDate && date < *minimumDate) date = *minimumDate;
    return date;
}

}  // namespace velmora

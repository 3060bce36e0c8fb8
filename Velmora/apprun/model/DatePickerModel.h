#pragma once
// What the date picker sheet decides without a display: how a count-down duration
// splits into wheel values and back, where the picker starts and the date Done reports.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <optional>

namespace velmora {

class DatePickerScreenError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static DatePickerScreenError cancelled() { return DatePickerScreenError("Date picker was cancelled."); }
};

struct CountDown {
    int hours;
    int minutes;
};
// The wheel values for a duration: whole minutes, hours up to 23, rounded down to the
// minute interval as a wheel of that step shows them; at least one minute interval.
CountDown countDownWheels(double seconds, int64_t minuteInterval);
double countDownSeconds(const CountDown& wheels);
// The step the minute wheel uses: the interval when it is 1 to 30, else 1.
int minuteStep(int64_t minuteInterval);

// The date the picker starts at: the selected date, else (none, or an Invalid Date) now.
Date startingDate(const std::optional<Date>& selectedDate, Date now);
// The picker's own limits decide what is reported.
Date clampedDate(Date date, const std::optional<Date>& minimumDate, const std::optional<Date>& maximumDate);

}  // namespace velmora

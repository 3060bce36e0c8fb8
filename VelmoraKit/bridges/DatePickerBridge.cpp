#include "VelmoraKit/bridges/DatePickerBridge.h"

namespace velmora {

VELMORA_INSTALL_BRIDGE(DatePickerBridge)

void DatePickerBridge::setDate(std::optional<Date>& field, JSCValue* value) {
    // A date, once set, cannot be cleared: null and undefined leave it.
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return;
    field = typeCheck<Date>(value);
}

void DatePickerBridge::setCountdownDuration(JSCValue* value) {
    // Null is no number here: the check refuses it like any other value.
    countdownDuration_ = typeCheck<double>(value);
}

void DatePickerBridge::setMinuteInterval(JSCValue* value) { minuteInterval_ = typeCheck<int64_t>(value); }

Promise<Date> DatePickerBridge::pick(DateMode mode) {
    Promise<Date> promise;
    // Without a run context nobody could answer: the promise stays pending.
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentDatePicker(mode, minimumDate_, maximumDate_, minuteInterval_, initialDate_,
                                 [promise](Result<Date> result) { promise.complete(result); });
    return promise;
}

Promise<double> DatePickerBridge::pickCountdownDuration() {
    Promise<double> promise;
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentCountDownTimerPicker(countdownDuration_, minuteInterval_,
                                           [promise](Result<double> result) { promise.complete(result); });
    return promise;
}

}  // namespace velmora

/*
 * Hands the picker's stored settings to the run context of the current call and returns a promise
 * that the context's callback completes once an answer exists.
 */
#include "VelmoraKit/bridges/DatePickerBridge.h"

namespace velmora {

VELMORA_INSTALL_BRIDGE(DatePickerBridge)

Promise<Date> DatePickerBridge::pick(DateMode mode) {
    Promise<Date> promise;
    // Without a run context nobody could answer: the promise stays pending.
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentDatePicker(mode, minimumDate_, maximumDate_, minuteInterval_, initialDate_,
                                 [promise](Result<Date> result) { promise.complete(result); });
    return promise;
}

// Only the duration and the minute interval go along; the date limits and the initial date play no
// part here.
Promise<double> DatePickerBridge::pickCountdownDuration() {
    Promise<double> promise;
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentCountDownTimerPicker(countdownDuration_, minuteInterval_,
                                           [promise](Result<double> result) { promise.complete(result); });
    return promise;
}

}  // namespace velmora

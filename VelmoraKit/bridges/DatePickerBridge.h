/*
 * Holds the settings in fields that script properties read and write, and reads them when a pick
 * method is called, so a script sets them first and picks afterwards. The three date picks go
 * through the private pick() and differ only in the DateMode they pass. The countdown has a path
 * of its own because it yields a double instead of a Date. The settings belong to one DatePicker
 * object and stay in force for its later picks.
 */
#pragma once
// The script class `DatePicker`: the picker's settings, and four pick methods that ask
// the current run context to show the picker and settle with the user's choice.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <optional>

namespace velmora {

class DatePickerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DatePickerBridge)
public:
    static std::shared_ptr<DatePickerBridge> make() { return std::make_shared<DatePickerBridge>(); }

    std::optional<Date> minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<Date> date) { setDate(minimumDate_, date); }
    std::optional<Date> maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<Date> date) { setDate(maximumDate_, date); }
    std::optional<Date> initialDate() const { return initialDate_; }
    void setInitialDate(std::optional<Date> date) { setDate(initialDate_, date); }
    double countdownDuration() const { return countdownDuration_; }
    void setCountdownDuration(double duration) { countdownDuration_ = duration; }
    // Narrowed to 32 bits for the reading script only: the pick methods pass on the 64-bit field
    // itself.
    int32_t minuteInterval() const { return static_cast<int32_t>(minuteInterval_); }
    void setMinuteInterval(int64_t interval) { minuteInterval_ = interval; }

    Promise<Date> pickTime() { return pick(DateMode::time); }
    Promise<Date> pickDate() { return pick(DateMode::date); }
    Promise<Date> pickDateAndTime() { return pick(DateMode::dateAndTime); }
    Promise<double> pickCountdownDuration();

    // The strings are the names scripts use, so changing one breaks existing scripts, while the
    // C++ members can be renamed freely.
    static void declare(ClassBuilder<DatePickerBridge>& c) {
        c.constructor<&DatePickerBridge::make>()
            .property<&DatePickerBridge::minimumDate, &DatePickerBridge::setMinimumDate>("minimumDate")
            .property<&DatePickerBridge::maximumDate, &DatePickerBridge::setMaximumDate>("maximumDate")
            .property<&DatePickerBridge::countdownDuration, &DatePickerBridge::setCountdownDuration>("countdownDuration")
            .property<&DatePickerBridge::minuteInterval, &DatePickerBridge::setMinuteInterval>("minuteInterval")
            .property<&DatePickerBridge::initialDate, &DatePickerBridge::setInitialDate>("initialDate")
            .method<&DatePickerBridge::pickTime>("pickTime")
            .method<&DatePickerBridge::pickDate>("pickDate")
            .method<&DatePickerBridge::pickDateAndTime>("pickDateAndTime")
            .method<&DatePickerBridge::pickCountdownDuration>("pickCountdownDuration");
    }

private:
    // A date, once set, cannot be cleared: null and undefined leave it.
    static void setDate(std::optional<Date>& field, std::optional<Date> date) {
        // An empty argument falls through without an assignment, so the way back to an unset date
        // is a new DatePicker.
        if (date) field = *date;
    }
    Promise<Date> pick(DateMode mode);

    // Empty until a script sets them, and handed over as they are, so the run context has to cope
    // with a missing limit.
    std::optional<Date> minimumDate_, maximumDate_;
    double countdownDuration_ = 0;
    // An interval of 1 applies until a script assigns another; the setter stores what it is given.
    int64_t minuteInterval_ = 1;
    std::optional<Date> initialDate_;
};

}  // namespace velmora

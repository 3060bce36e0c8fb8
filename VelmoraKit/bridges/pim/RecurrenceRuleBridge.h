#pragma once
// The script's RecurrenceRule: how an event or reminder repeats, built once by one
// of the static builders and stored as an iCalendar RRULE.

#include "PimTypes.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class RecurrenceFrequency { daily = 0, weekly = 1, monthly = 2, yearly = 3 };

struct RecurrenceRuleValue {
    RecurrenceFrequency frequency = RecurrenceFrequency::daily;
    int64_t interval = 1;
    std::optional<Date> endDate;
    std::optional<int64_t> occurrenceCount;
    // Weekdays 1 Sunday … 7 Saturday.
    std::optional<std::vector<int64_t>> daysOfTheWeek, daysOfTheMonth, monthsOfTheYear, weeksOfTheYear, daysOfTheYear,
        setPositions;

    // The RRULE value, e.g. "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE". Throws for values
    // iCalendar cannot hold (an interval below 1, a weekday outside 1…7), so nothing
    // unreadable reaches the store.
    std::string rrule() const;
};

class RecurrenceRuleBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(RecurrenceRuleBridge)
public:
    explicit RecurrenceRuleBridge(RecurrenceRuleValue value, std::string rrule)
        : backingRecurrenceRule(std::move(value)), rrule(std::move(rrule)) {}
    const RecurrenceRuleValue backingRecurrenceRule;
    const std::string rrule;

    static void declare(ClassBuilder<RecurrenceRuleBridge>& c);
};

}  // namespace velmora

#include "VelmoraKit/runtime/Bridge.h"
#include "RecurrenceRuleBridge.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace velmora {

std::string RecurrenceRuleValue::rrule() const {
    static const char* frequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char* weekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    if (interval < 1) throw LocalizedError("The interval of a recurrence rule must be at least 1.");
    std::string text = std::string("FREQ=") + frequencies[int(frequency)] + ";INTERVAL=" + std::to_string(interval);
    if (occurrenceCount) {
        if (*occurrenceCount < 1) throw LocalizedError("The occurrence count of a recurrence rule must be at least 1.");
        text += ";COUNT=" + std::to_string(*occurrenceCount);
    }
    if (endDate) {
        // An invalid Date has no text (and converting it to an integer is undefined).
        if (std::isnan(millisecondsOf(*endDate))) throw LocalizedError("The date is not valid. Make sure that you're passing a date object.");
        const auto seconds = std::time_t(std::floor(millisecondsOf(*endDate) / 1000.0));
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char until[32];
        std::strftime(until, sizeof until, "%Y%m%dT%H%M%SZ", &utc);
        text += std::string(";UNTIL=") + until;
    }
    auto list = [&](const char* name, const std::optional<std::vector<int64_t>>& values) {
        // An empty list says nothing iCalendar can hold: it is left out like an absent one.
        if (!values || values->empty()) return;
        text += std::string(";") + name + "=";
        for (size_t i = 0; i < values->size(); ++i) text += (i ? "," : "") + std::to_string((*values)[i]);
    };
    if (daysOfTheWeek && !daysOfTheWeek->empty()) {
        text += ";BYDAY=";
        for (size_t i = 0; i < daysOfTheWeek->size(); ++i) {
            const int64_t day = (*daysOfTheWeek)[i];
            if (day < 1 || day > 7) throw LocalizedError("Invalid day of the week: " + std::to_string(day) + ".");
            text += std::string(i ? "," : "") + weekdays[day - 1];
        }
    }
    list("BYMONTHDAY", daysOfTheMonth);
    list("BYMONTH", monthsOfTheYear);
    list("BYWEEKNO", weeksOfTheYear);
    list("BYYEARDAY", daysOfTheYear);
    list("BYSETPOS", setPositions);
    return text;
}

namespace {

using Rule = std::shared_ptr<RecurrenceRuleBridge>;
enum class End { none, date, count };

Rule make(RecurrenceRuleValue value) {
    std::string text = value.rrule();
    return std::make_shared<RecurrenceRuleBridge>(std::move(value), std::move(text));
}

// Reads the end (the last argument) into the rule, after the interval and before the lists.
void readEnd(CallContext& call, End end, size_t index, RecurrenceRuleValue& rule) {
    if (end == End::date) rule.endDate = typeCheck<Date>(call.argument(index));
    if (end == End::count) rule.occurrenceCount = typeCheck<int64_t>(call.argument(index));
}

std::optional<std::vector<int64_t>> readList(CallContext& call, size_t index) {
    JSCValue* value = call.argument(index);
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    return typeCheck<std::vector<int64_t>>(value);
}

template <RecurrenceFrequency F, End E>
Rule simple(CallContext& call) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = typeCheck<int64_t>(call.argument(0));
    readEnd(call, E, 1, rule);
    return make(rule);
}

// The complex builders: the interval, then the end (their last argument), then the
// lists in argument order; `fields` says which field each list argument fills.
enum class Field { daysOfTheWeek, daysOfTheMonth, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions };

template <RecurrenceFrequency F, End E, Field... Fields>
Rule complex(CallContext& call) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = typeCheck<int64_t>(call.argument(0));
    constexpr size_t listCount = sizeof...(Fields);
    readEnd(call, E, 1 + listCount, rule);
    size_t index = 1;
    auto fill = [&](Field field) {
        auto values = readList(call, index++);
        switch (field) {
        case Field::daysOfTheWeek: rule.daysOfTheWeek = values; break;
        case Field::daysOfTheMonth: rule.daysOfTheMonth = values; break;
        case Field::monthsOfTheYear: rule.monthsOfTheYear = values; break;
        case Field::weeksOfTheYear: rule.weeksOfTheYear = values; break;
        case Field::daysOfTheYear: rule.daysOfTheYear = values; break;
        case Field::setPositions: rule.setPositions = values; break;
        }
    };
    (fill(Fields), ...);
    return make(rule);
}

using D = RecurrenceFrequency;
using enum Field;

}  // namespace

void RecurrenceRuleBridge::declare(ClassBuilder<RecurrenceRuleBridge>& c) {
    c.staticMethod<&simple<D::daily, End::none>>("daily", {"interval: number"})
        .staticMethod<&simple<D::daily, End::date>>("dailyEndDate", {"interval: number", "endDate: Date"})
        .staticMethod<&simple<D::daily, End::count>>("dailyOccurrenceCount", {"interval: number", "occurrenceCount: number"})
        .staticMethod<&simple<D::weekly, End::none>>("weekly", {"interval: number"})
        .staticMethod<&simple<D::weekly, End::date>>("weeklyEndDate", {"interval: number", "endDate: Date"})
        .staticMethod<&simple<D::weekly, End::count>>("weeklyOccurrenceCount", {"interval: number", "occurrenceCount: number"})
        .staticMethod<&simple<D::monthly, End::none>>("monthly", {"interval: number"})
        .staticMethod<&simple<D::monthly, End::date>>("monthlyEndDate", {"interval: number", "endDate: Date"})
        .staticMethod<&simple<D::monthly, End::count>>("monthlyOccurrenceCount", {"interval: number", "occurrenceCount: number"})
        .staticMethod<&simple<D::yearly, End::none>>("yearly", {"interval: number"})
        .staticMethod<&simple<D::yearly, End::date>>("yearlyEndDate", {"interval: number", "endDate: Date"})
        .staticMethod<&simple<D::yearly, End::count>>("yearlyOccurrenceCount", {"interval: number", "occurrenceCount: number"})
        .staticMethod<&complex<D::weekly, End::none, daysOfTheWeek, setPositions>>(
            "complexWeekly", {"interval: number", "daysOfTheWeek?: [number]", "setPositions?: [number]"})
        .staticMethod<&complex<D::weekly, End::date, daysOfTheWeek, setPositions>>(
            "complexWeeklyEndDate", {"interval: number", "daysOfTheWeek?: [number]", "setPositions?: [number]",
             "endDate: Date"})
        .staticMethod<&complex<D::weekly, End::count, daysOfTheWeek, setPositions>>(
            "complexWeeklyOccurrenceCount", {"interval: number", "daysOfTheWeek?: [number]",
             "setPositions?: [number]", "occurrenceCount: number"})
        .staticMethod<&complex<D::monthly, End::none, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthly", {"interval: number", "daysOfTheWeek?: [number]", "daysOfTheMonth?: [number]",
             "setPositions?: [number]"})
        .staticMethod<&complex<D::monthly, End::date, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthlyEndDate", {"interval: number", "daysOfTheWeek?: [number]", "daysOfTheMonth?: [number]",
             "setPositions?: [number]", "endDate: Date"})
        .staticMethod<&complex<D::monthly, End::count, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthlyOccurrenceCount", {"interval: number", "daysOfTheWeek?: [number]",
             "daysOfTheMonth?: [number]", "setPositions?: [number]", "occurrenceCount: number"})
        .staticMethod<&complex<D::yearly, End::none, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions>>(
            "complexYearly", {"interval: number", "daysOfTheWeek?: [number]", "monthsOfTheYear?: [number]",
             "weeksOfTheYear?: [number]", "daysOfTheYear?: [number]", "setPositions?: [number]"})
        .staticMethod<&complex<D::yearly, End::date, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions>>(
            "complexYearlyEndDate", {"interval: number", "daysOfTheWeek?: [number]", "monthsOfTheYear?: [number]",
             "weeksOfTheYear?: [number]", "daysOfTheYear?: [number]", "setPositions?: [number]", "endDate: Date"})
        .staticMethod<&complex<D::yearly, End::count, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions>>(
            "complexYearlyOccurrenceCount", {"interval: number", "daysOfTheWeek?: [number]",
             "monthsOfTheYear?: [number]", "weeksOfTheYear?: [number]", "daysOfTheYear?: [number]",
             "setPositions?: [number]", "occurrenceCount: number"});
}

VELMORA_INSTALL_BRIDGE(RecurrenceRuleBridge)

}  // namespace velmora

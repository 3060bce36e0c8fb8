/*
 * Builds recurrence rules for scripts and writes each one as an iCalendar RRULE text. A static
 * builder fills a fresh RecurrenceRuleValue with a frequency, an interval, at most one end and the
 * lists it takes, then hands it to make. There rrule() checks the value and writes its text, so a
 * value it refuses throws before a bridge object exists. The finished object carries both the
 * value and the text, both const. The builders are templates over frequency, end type and list
 * fields, and declare binds their instances to script names.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "RecurrenceRuleBridge.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace velmora {

std::string RecurrenceRuleValue::rrule() const {
    // Indexed by the numeric value of RecurrenceFrequency, so both must keep the same order.
    static const char* frequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char* weekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    if (interval < 1) throw LocalizedError("The interval of a recurrence rule must be at least 1.");
    std::string text = std::string("FREQ=") + frequencies[int(frequency)] + ";INTERVAL=" + std::to_string(interval);
    // The builders set a count or an end date through setEnd, never both: iCalendar does not allow
    // COUNT and UNTIL in one rule.
    if (occurrenceCount) {
        if (*occurrenceCount < 1) throw LocalizedError("The occurrence count of a recurrence rule must be at least 1.");
        text += ";COUNT=" + std::to_string(*occurrenceCount);
    }
    if (endDate) {
        // An invalid Date has no text (and converting it to an integer is undefined).
        if (std::isnan(millisecondsOf(*endDate))) throw LocalizedError("The date is not valid. Make sure that you're passing a date object.");
        // Floor rather than truncation keeps instants before 1970 in the right second: -500 ms
        // becomes second -1, where a plain cast would give 0.
        const auto seconds = std::time_t(std::floor(millisecondsOf(*endDate) / 1000.0));
        std::tm utc{};
        // The fields must be UTC because the text ends in Z. Noon UTC on 31 January 2025 gives
        // UNTIL=20250131T120000Z.
        gmtime_r(&seconds, &utc);
        char until[32];
        std::strftime(until, sizeof until, "%Y%m%dT%H%M%SZ", &utc);
        text += std::string(";UNTIL=") + until;
    }
    // Appends one numeric BY part with its values in the order given: {1, 15} under BYMONTHDAY
    // adds ";BYMONTHDAY=1,15".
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
            // The check must come before the lookup below, which uses day - 1 as an index into
            // seven names: day 2 reads weekdays[1], "MO".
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

// The text is taken before the value is moved into the object; the other way round, rrule() would
// read a moved-from value. Its exceptions pass through to the builder's caller.
Rule make(RecurrenceRuleValue value) {
    std::string text = value.rrule();
    return std::make_shared<RecurrenceRuleBridge>(std::move(value), std::move(text));
}

// The frequency is a template argument, so each frequency has a function of its own whose address
// declare can bind.
template <RecurrenceFrequency F>
Rule simple(int64_t interval) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = interval;
    return make(rule);
}

// The end of a rule: a date or a number of occurrences.
void setEnd(RecurrenceRuleValue& rule, Date endDate) { rule.endDate = endDate; }
// The overload is picked by the type of the end argument, so one simpleEnding or complexEnding
// template serves both ways of ending a rule.
void setEnd(RecurrenceRuleValue& rule, int64_t occurrenceCount) { rule.occurrenceCount = occurrenceCount; }

template <RecurrenceFrequency F, typename EndValue>
Rule simpleEnding(int64_t interval, EndValue end) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = interval;
    setEnd(rule, end);
    return make(rule);
}

// The complex builders read the interval, then the end (their last argument), then
// the lists in argument order: of several wrong arguments, the first in that order
// raises its error, so the lists raise theirs last. `Fields` says which field each
// list argument fills.
enum class Field { daysOfTheWeek, daysOfTheMonth, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions };

// Maps any Field to the same list type. Expanding it over a pack of Fields gives a builder exactly
// one list parameter for each field named.
template <Field>
struct ListOf {
    using type = OrRaiseLater<std::optional<std::vector<int64_t>>>;
};

// Pairs Fields and lists by position. The comma fold runs left to right, and each list is
// dereferenced just before it is stored, which is what makes the first wrong list the one that
// raises.
template <Field... Fields>
void fillLists(RecurrenceRuleValue& rule, const typename ListOf<Fields>::type&... lists) {
    auto fill = [&](Field field, const std::optional<std::vector<int64_t>>& values) {
        switch (field) {
        case Field::daysOfTheWeek: rule.daysOfTheWeek = values; break;
        case Field::daysOfTheMonth: rule.daysOfTheMonth = values; break;
        case Field::monthsOfTheYear: rule.monthsOfTheYear = values; break;
        case Field::weeksOfTheYear: rule.weeksOfTheYear = values; break;
        case Field::daysOfTheYear: rule.daysOfTheYear = values; break;
        case Field::setPositions: rule.setPositions = values; break;
        }
    };
    (fill(Fields, *lists), ...);
}

// Fields cannot be deduced from the lists, as they all have the same type, so each instance must
// name them explicitly. The lists are unpacked before make runs, so a list of the wrong type is
// reported ahead of an interval below 1.
template <RecurrenceFrequency F, Field... Fields>
Rule complex(int64_t interval, typename ListOf<Fields>::type... lists) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = interval;
    fillLists<Fields...>(rule, lists...);
    return make(rule);
}

// The end comes last, as in the script's argument list, even though it follows a parameter pack.
// That works because Fields is spelled out in each instance, which fixes the length of the pack.
template <RecurrenceFrequency F, typename EndValue, Field... Fields>
Rule complexEnding(int64_t interval, typename ListOf<Fields>::type... lists, EndValue end) {
    RecurrenceRuleValue rule;
    rule.frequency = F;
    rule.interval = interval;
    setEnd(rule, end);
    fillLists<Fields...>(rule, lists...);
    return make(rule);
}

using D = RecurrenceFrequency;
using enum Field;

}  // namespace

// The names beside each builder must follow its C++ parameters: the interval, the lists in the
// order of the Field arguments, then the end. Swapping two Field arguments without their names
// would still compile, since the lists share one type, but would store a list under the wrong
// field.
void RecurrenceRuleBridge::declare(ClassBuilder<RecurrenceRuleBridge>& c) {
    c.staticMethod<&simple<D::daily>>("daily", {"interval"})
        .staticMethod<&simpleEnding<D::daily, Date>>("dailyEndDate", {"interval", "endDate"})
        .staticMethod<&simpleEnding<D::daily, int64_t>>("dailyOccurrenceCount", {"interval", "occurrenceCount"})
        .staticMethod<&simple<D::weekly>>("weekly", {"interval"})
        .staticMethod<&simpleEnding<D::weekly, Date>>("weeklyEndDate", {"interval", "endDate"})
        .staticMethod<&simpleEnding<D::weekly, int64_t>>("weeklyOccurrenceCount", {"interval", "occurrenceCount"})
        .staticMethod<&simple<D::monthly>>("monthly", {"interval"})
        .staticMethod<&simpleEnding<D::monthly, Date>>("monthlyEndDate", {"interval", "endDate"})
        .staticMethod<&simpleEnding<D::monthly, int64_t>>("monthlyOccurrenceCount", {"interval", "occurrenceCount"})
        .staticMethod<&simple<D::yearly>>("yearly", {"interval"})
        .staticMethod<&simpleEnding<D::yearly, Date>>("yearlyEndDate", {"interval", "endDate"})
        .staticMethod<&simpleEnding<D::yearly, int64_t>>("yearlyOccurrenceCount", {"interval", "occurrenceCount"})
        .staticMethod<&complex<D::weekly, daysOfTheWeek, setPositions>>("complexWeekly",
                                                                       {"interval", "daysOfTheWeek", "setPositions"})
        .staticMethod<&complexEnding<D::weekly, Date, daysOfTheWeek, setPositions>>(
            "complexWeeklyEndDate", {"interval", "daysOfTheWeek", "setPositions", "endDate"})
        .staticMethod<&complexEnding<D::weekly, int64_t, daysOfTheWeek, setPositions>>(
            "complexWeeklyOccurrenceCount", {"interval", "daysOfTheWeek", "setPositions", "occurrenceCount"})
        .staticMethod<&complex<D::monthly, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthly", {"interval", "daysOfTheWeek", "daysOfTheMonth", "setPositions"})
        .staticMethod<&complexEnding<D::monthly, Date, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthlyEndDate", {"interval", "daysOfTheWeek", "daysOfTheMonth", "setPositions", "endDate"})
        .staticMethod<&complexEnding<D::monthly, int64_t, daysOfTheWeek, daysOfTheMonth, setPositions>>(
            "complexMonthlyOccurrenceCount", {"interval", "daysOfTheWeek", "daysOfTheMonth", "setPositions", "occurrenceCount"})
        .staticMethod<&complex<D::yearly, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions>>(
            "complexYearly",
            {"interval", "daysOfTheWeek", "monthsOfTheYear", "weeksOfTheYear", "daysOfTheYear", "setPositions"})
        .staticMethod<&complexEnding<D::yearly, Date, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear, setPositions>>(
            "complexYearlyEndDate",
            {"interval", "daysOfTheWeek", "monthsOfTheYear", "weeksOfTheYear", "daysOfTheYear", "setPositions", "endDate"})
        .staticMethod<&complexEnding<D::yearly, int64_t, daysOfTheWeek, monthsOfTheYear, weeksOfTheYear, daysOfTheYear,
                                     setPositions>>(
            "complexYearlyOccurrenceCount",
            {"interval", "daysOfTheWeek", "monthsOfTheYear", "weeksOfTheYear", "daysOfTheYear", "setPositions",
             "occurrenceCount"});
}

VELMORA_INSTALL_BRIDGE(RecurrenceRuleBridge)

}  // namespace velmora

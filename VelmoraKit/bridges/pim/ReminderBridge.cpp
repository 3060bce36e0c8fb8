/*
 * Gives scripts reminders to read, change, save and remove, and the static queries that fetch
 * them. A query resolves its calendars, builds a predicate and passes both to query, which reads
 * the store through the access check, wraps the matching records and returns a promise. An
 * instance works on its own ReminderRecord: setters change only that copy until save hands it to
 * the shared store. The due date is held twice, as calendar fields in the record and as an instant
 * in dueDate_; applyDueDate rewrites the fields and the alarm from that instant and
 * dueDateIncludesTime_.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "ReminderBridge.h"

#include "LocalCalendar.h"

#include <algorithm>

namespace velmora {

namespace {

using Reminders = std::vector<std::shared_ptr<ReminderBridge>>;

// The instant of a due date's fields in the user's calendar, if they name one.
std::optional<Date> dateOf(const std::optional<DateComponents>& components) {
    if (!components) return std::nullopt;
    return LocalCalendar::date(*components);
}

// Compares calendar dates, not a distance of 24 hours: 23:59 and 00:01 two minutes later are
// different days.
bool sameDay(Date a, Date b) {
    auto x = LocalCalendar::components(a, false), y = LocalCalendar::components(b, false);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

enum class Kind { all, completed, incomplete };
// The order matters: periodRange takes everything up to yesterday as a day and everything after it
// as a week.
enum class Period { today, tomorrow, yesterday, thisWeek, nextWeek, lastWeek };

// Finds the day or week that holds the current time, then moves both of its bounds by a fixed
// shift. For nextWeek that is 604800 seconds, so 604800000 ms are added to the start and the end
// of this week. Periods without a case, today and thisWeek, keep a shift of 0.
std::pair<Date, Date> periodRange(Period period) {
    const CalendarUnit unit = period <= Period::yesterday ? CalendarUnit::day : CalendarUnit::weekOfMonth;
    double shift = 0;
    switch (period) {
    case Period::tomorrow: shift = 86400; break;
    case Period::yesterday: shift = -86400; break;
    case Period::nextWeek: shift = 604800; break;
    case Period::lastWeek: shift = -604800; break;
    default: break;
    }
    std::pair<Date, Date> range;
    try {
        range = LocalCalendar::range(unit, LocalCalendar::now());
    } catch (const std::exception&) {
        // Whatever the calendar code threw, the script sees this one message.
        throw ReminderBridgeError::failedCreatingDates();
    }
    // Plain seconds, not calendar steps.
    return {dateFromMilliseconds(millisecondsOf(range.first) + shift * 1000),
            dateFromMilliseconds(millisecondsOf(range.second) + shift * 1000)};
}

using Filter = std::function<bool(const ReminderRecord&)>;

// Both bounds inclusive. Written with <= so that an invalid bound (NaN) holds nothing.
bool within(Date date, Date start, Date end) { return start <= date && date <= end; }

// A reminder without a due date matches no due-date query, whatever its bounds.
bool dueWithin(const ReminderRecord& r, Date start, Date end) {
    auto due = dateOf(r.due);
    return due && within(*due, start, end);
}

// The common end of all the queries. An empty keep function lets every record through. The work
// captures copies of its inputs, so it does not depend on this function's parameters still being
// alive when it runs.
Promise<Reminders> query(std::optional<std::vector<std::string>> filter, Filter keep, bool scheduledOrder = false) {
    Promise<Reminders> promise;
    performWithAccess<Reminders>(AccessEntity::reminders, ReminderBridgeError::unauthorized().description(), promise,
                                 [filter, keep, scheduledOrder] {
                                     Reminders result;
                                     // Each record is tested before it is moved into its bridge
                                     // object; after the move, keep would see an emptied record.
                                     for (auto& record : sharedEventStore()->reminders(filter))
                                         if (!keep || keep(record)) result.push_back(std::make_shared<ReminderBridge>(std::move(record)));
                                     if (scheduledOrder) {
                                         // Dereferencing the due dates requires that the filter
                                         // has dropped reminders without one, as the filter in
                                         // scheduled does. Any other caller asking for this order
                                         // must do the same. Reminders due at the same instant
                                         // stay in the store's order.
                                         std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
                                             return millisecondsOf(*a->dueDate()) < millisecondsOf(*b->dueDate());
                                         });
                                     }
                                     return result;
                                 });
    return promise;
}

// Every query takes its calendar filter from here, so they all report unsuitable calendars with
// the same message.
std::optional<std::vector<std::string>> reminderCalendars(const CalendarList& calendars) {
    return calendarFilter(calendars, EntityType::reminder, ReminderBridgeError::reminderNotSupportedByCalendar().description());
}

// Kind narrows by completion, but the range always applies to the due date, not to the day the
// reminder was completed.
Filter filterFor(Kind kind, Date start, Date end) {
    switch (kind) {
    case Kind::all: return [start, end](const ReminderRecord& r) { return dueWithin(r, start, end); };
    case Kind::completed: return [start, end](const ReminderRecord& r) { return dueWithin(r, start, end) && r.isCompleted; };
    case Kind::incomplete: return [start, end](const ReminderRecord& r) { return !r.isCompleted && dueWithin(r, start, end); };
    }
    // Not reached for the three kinds above. A new kind needs its own case, because query takes an
    // empty filter as "keep everything".
    return {};
}

// The calendars are resolved before the period is computed, so a failure there comes first.
template <Kind K, Period P>
Promise<Reminders> periodQuery(CalendarList calendars) {
    auto filter = reminderCalendars(calendars);
    auto [start, end] = periodRange(P);
    return query(filter, filterFor(K, start, end));
}

// Looks at when the reminder was completed and ignores its due date: one due last week but
// finished today counts for today. Both bounds are inside the range, and a completed reminder with
// no completion date is left out.
template <Period P>
Promise<Reminders> completedInPeriod(CalendarList calendars) {
    auto filter = reminderCalendars(calendars);
    const auto range = periodRange(P);
    return query(filter, [start = range.first, end = range.second](const ReminderRecord& r) {
        return r.isCompleted && r.completionDate && !(*r.completionDate < start) && !(end < *r.completionDate);
    });
}

// The range queries: a date that is not a Date rejects the promise without throwing.
template <typename MakeFilter>
Promise<Reminders> betweenQuery(Date start, Date end, const CalendarList& calendars, MakeFilter makeFilter) {
    return query(reminderCalendars(calendars), makeFilter(start, end));
}

// The kind is fixed at compile time and the dates arrive at run time, so the lambda joins the two
// into one filter.
template <Kind K>
Promise<Reminders> dueBetween(OrReject<Date> start, OrReject<Date> end, CalendarList calendars) {
    return betweenQuery(*start, *end, calendars, [](Date s, Date e) { return filterFor(K, s, e); });
}

Promise<Reminders> completedBetween(OrReject<Date> start, OrReject<Date> end, CalendarList calendars) {
    return betweenQuery(*start, *end, calendars, [](Date s, Date e) -> Filter {
        return [s, e](const ReminderRecord& r) { return r.isCompleted && r.completionDate && within(*r.completionDate, s, e); };
    });
}

// Keeps what is overdue and unfinished, plus everything due today, finished or not. With the time
// at 10:00 on the 5th, an open reminder due on the 4th and a completed one due at 09:00 on the 5th
// are kept; a completed one from the 4th and an open one for the 6th are not. The time is read
// once, so all records are judged against the same instant.
Promise<Reminders> scheduled(CalendarList calendars) {
    auto filter = reminderCalendars(calendars);
    const Date now = LocalCalendar::now();
    return query(
        filter,
        [now](const ReminderRecord& r) {
            auto due = dateOf(r.due);
            if (!due) return false;
            return (!r.isCompleted && *due < now) || sameDay(*due, now);
        },
        true);
}

Promise<Reminders> all(CalendarList calendars) { return query(reminderCalendars(calendars), {}); }
Promise<Reminders> allCompleted(CalendarList calendars) {
    return query(reminderCalendars(calendars), [](const ReminderRecord& r) { return r.isCompleted; });
}
Promise<Reminders> allIncomplete(CalendarList calendars) {
    return query(reminderCalendars(calendars), [](const ReminderRecord& r) { return !r.isCompleted; });
}

OwnedValue optionalText(JSCContext* ctx, const std::optional<std::string>& text) {
    return text ? js::string(ctx, *text) : js::undefined(ctx);
}

}  // namespace

// Properties bound with a getter alone have no setter here: the identifier, the overdue state and
// the completion and creation dates. Among the queries, "completedDueToday" asks for reminders due
// today that are completed, while "completedToday" asks for those completed today. A new Period or
// Kind reaches scripts only through lines added here.
void ReminderBridge::declare(ClassBuilder<ReminderBridge>& c) {
    const ParameterNames inLists = {"calendars"};
    const ParameterNames betweenInLists = {"start", "end", "calendars"};
    c.constructor<&ReminderBridge::make>()
        .property<&ReminderBridge::identifier>("identifier")
        .property<&ReminderBridge::title, &ReminderBridge::setTitle>("title")
        .property<&ReminderBridge::notes, &ReminderBridge::setNotes>("notes")
        .property<&ReminderBridge::isCompleted, &ReminderBridge::setIsCompleted>("isCompleted")
        .property<&ReminderBridge::isOverdue>("isOverdue")
        .property<&ReminderBridge::priority, &ReminderBridge::setPriority>("priority")
        .property<&ReminderBridge::dueDate, &ReminderBridge::setDueDate>("dueDate")
        .property<&ReminderBridge::dueDateIncludesTime, &ReminderBridge::setDueDateIncludesTime>("dueDateIncludesTime")
        .property<&ReminderBridge::completionDate>("completionDate")
        .property<&ReminderBridge::creationDate>("creationDate")
        .property<&ReminderBridge::calendar, &ReminderBridge::setCalendar>("calendar")
        .method<&ReminderBridge::addRecurrenceRule>("addRecurrenceRule", {"rule"})
        .method<&ReminderBridge::removeAllRecurrenceRules>("removeAllRecurrenceRules")
        .method<&ReminderBridge::save>("save")
        .method<&ReminderBridge::remove>("remove")
        .staticMethod<&scheduled>("scheduled", inLists)
        .staticMethod<&all>("all", inLists)
        .staticMethod<&allCompleted>("allCompleted", inLists)
        .staticMethod<&allIncomplete>("allIncomplete", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::today>>("allDueToday", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::today>>("completedDueToday", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::today>>("incompleteDueToday", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::tomorrow>>("allDueTomorrow", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::tomorrow>>("completedDueTomorrow", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::tomorrow>>("incompleteDueTomorrow", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::yesterday>>("allDueYesterday", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::yesterday>>("completedDueYesterday", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::yesterday>>("incompleteDueYesterday", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::thisWeek>>("allDueThisWeek", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::thisWeek>>("completedDueThisWeek", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::thisWeek>>("incompleteDueThisWeek", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::nextWeek>>("allDueNextWeek", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::nextWeek>>("completedDueNextWeek", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::nextWeek>>("incompleteDueNextWeek", inLists)
        .staticMethod<&periodQuery<Kind::all, Period::lastWeek>>("allDueLastWeek", inLists)
        .staticMethod<&periodQuery<Kind::completed, Period::lastWeek>>("completedDueLastWeek", inLists)
        .staticMethod<&periodQuery<Kind::incomplete, Period::lastWeek>>("incompleteDueLastWeek", inLists)
        .staticMethod<&completedInPeriod<Period::today>>("completedToday", inLists)
        .staticMethod<&completedInPeriod<Period::thisWeek>>("completedThisWeek", inLists)
        .staticMethod<&completedInPeriod<Period::lastWeek>>("completedLastWeek", inLists)
        .staticMethod<&dueBetween<Kind::all>>("allDueBetween", betweenInLists)
        .staticMethod<&dueBetween<Kind::completed>>("completedDueBetween", betweenInLists)
        .staticMethod<&dueBetween<Kind::incomplete>>("incompleteDueBetween", betweenInLists)
        .staticMethod<&completedBetween>("completedBetween", betweenInLists);
}

VELMORA_INSTALL_BRIDGE(ReminderBridge)

ReminderBridge::ReminderBridge(ReminderRecord reminder) : reminder_(std::move(reminder)) {
    dueDate_ = dateOf(reminder_.due);
    // Without a due date this starts as true, so the first date a script assigns keeps its time. A
    // stored due date counts as timed only if it has both an hour and a minute.
    dueDateIncludesTime_ = !reminder_.due || (reminder_.due->hour && reminder_.due->minute);
}

// Only fills a record in memory, with a default title and, if the store names one, the default
// reminder list. Nothing is stored until save.
std::shared_ptr<ReminderBridge> ReminderBridge::make() {
    ReminderRecord record;
    record.title = "Created with Velmora";
    try {
        if (auto list = sharedEventStore()->defaultCalendar(EntityType::reminder)) record.calendarId = list->identifier;
    } catch (const std::exception&) {
        // Without the service the reminder has no list; saving says so.
    }
    return std::make_shared<ReminderBridge>(std::move(record));
}

// An absent text reads as undefined.
OwnedValue ReminderBridge::title() const { return optionalText(js::currentContext(), reminder_.title); }

void ReminderBridge::setTitle(Lenient<std::string> title) {
    // The title is emptied before orRaise, because an error raised there leaves the function and
    // the old title would otherwise stay.
    if (!title) reminder_.title = "";
    reminder_.title = title.orRaise();
}

OwnedValue ReminderBridge::notes() const { return optionalText(js::currentContext(), reminder_.notes); }
void ReminderBridge::setIsCompleted(bool value) {
    // The completion date moves only when the state changes: setting true twice keeps the first
    // date, and setting false clears it.
    if (value != reminder_.isCompleted) reminder_.completionDate = value ? std::optional<Date>(LocalCalendar::now()) : std::nullopt;
    reminder_.isCompleted = value;
}

bool ReminderBridge::isOverdue() const {
    auto due = dateOf(reminder_.due);
    if (!due) return false;
    const Date now = LocalCalendar::now();
    if (dueDateIncludesTime_) {
        // Minute granularity: the same minute is not overdue.
        auto minute = [](Date d) { return std::floor(millisecondsOf(d) / 60000.0); };
        // Due at 14:30:10 is not overdue at 14:30:50, as both round down to the same minute; it is
        // from 14:31:00 on.
        return minute(*due) < minute(now);
    }
    // Packs the date into one number whose order is calendar order: 9 March 2024 becomes 20240309.
    // A reminder without a time is therefore overdue only from the day after its due date.
    auto day = [](Date d) {
        auto c = LocalCalendar::components(d, false);
        return c.year * 10000 + c.month * 100 + c.day;
    };
    return day(*due) < day(now);
}

// Reads the record's fields rather than dueDate_, so the script sees the date as it would be
// saved, after dueDateIncludesTime has been applied.
std::optional<Date> ReminderBridge::dueDate() const { return dateOf(reminder_.due); }

// The mismatch is raised last, so the record and dueDate_ already agree again when the error
// leaves this method.
void ReminderBridge::setDueDate(Lenient<Date> date) {
    dueDate_ = date.isMismatch() ? dateOf(reminder_.due) : std::optional<Date>(date);
    applyDueDate();
    date.raiseMismatch();
}

// Rebuilds the fields from dueDate_, which still holds the full instant. A script can set a date
// at 14:30, turn the time off and turn it on again without losing 14:30.
void ReminderBridge::setDueDateIncludesTime(bool value) {
    dueDateIncludesTime_ = value;
    applyDueDate();
}

// Must run after each change of dueDate_ or dueDateIncludesTime_ by a setter, as it is what
// carries them into the record. The alarm follows the due date: a timed one gets an alarm at that
// instant, while a date alone or no date leaves none.
void ReminderBridge::applyDueDate() {
    reminder_.alarmsChanged = true;
    if (!dueDate_) {
        reminder_.due.reset();
        reminder_.alarm.reset();
        return;
    }
    reminder_.due = LocalCalendar::components(*dueDate_, dueDateIncludesTime_);
    if (dueDateIncludesTime_) reminder_.alarm = dueDate_;
    else reminder_.alarm.reset();
}

// Looks the list up in the store at each read. The result is empty when no list is set or the
// store finds none for the identifier.
std::optional<std::shared_ptr<CalendarBridge>> ReminderBridge::calendar() const {
    if (!reminder_.calendarId) return std::nullopt;
    auto info = sharedEventStore()->calendar(*reminder_.calendarId);
    if (!info) return std::nullopt;
    return CalendarBridge::wrap(*info);
}

// Changes only the wanted list. savedCalendarId is left alone, so it still tells where the stored
// component lives.
void ReminderBridge::setCalendar(std::shared_ptr<CalendarBridge> calendar) {
    reminder_.calendarId = calendar->backingCalendar->info.identifier;
}

// Adds to the rules already there instead of replacing them. Only the rule's text is copied; it
// was checked when the rule was built.
void ReminderBridge::addRecurrenceRule(std::shared_ptr<RecurrenceRuleBridge> rule) {
    reminder_.rrules.push_back(rule->rrule);
    reminder_.rrulesChanged = true;
}

void ReminderBridge::removeAllRecurrenceRules() {
    reminder_.rrules.clear();
    // Set even if the list was already empty, so the change is marked whenever a script asks for
    // it.
    reminder_.rrulesChanged = true;
}

// Completes the record before storing it: a reminder with a due date but no start gets one, and a
// start already present is kept.
void ReminderBridge::save() {
    if (reminder_.due && !reminder_.startDate) {
        // It starts now, or at its due date when that has passed: a start after the due
        // date makes the reminder invalid to the service, which then leaves it out of
        // every search by time.
        const Date now = LocalCalendar::now();
        const auto due = dateOf(reminder_.due);
        // Due yesterday, the start copies the due fields; due tomorrow, it is the current time. If
        // the due fields name no instant, it is the current time as well.
        reminder_.startDate = due && *due < now ? *reminder_.due : LocalCalendar::components(now, true);
    }
    // Priorities outside iCalendar's 0…9 are clamped by the store; the script reads
    // back what was stored.
    sharedEventStore()->saveReminder(reminder_);
    // Runs only after the store has accepted the record, so a failed save leaves the script's own
    // value. A priority of 12 then reads back as 9, and -1 as 0.
    reminder_.priority = std::clamp<int64_t>(reminder_.priority, 0, 9);
}

void ReminderBridge::remove() { sharedEventStore()->removeReminder(reminder_); }

}  // namespace velmora

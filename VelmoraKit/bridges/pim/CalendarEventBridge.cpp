/*
 * Lets scripts query, create, edit and remove calendar events. A query checks its calendars, works
 * out a span of time and calls fetch(), where the store feeds records to an EventHandOver on the
 * worker; that object collects them and settles the promise on the main thread. Property setters
 * change the EventRecord in memory, and save() and remove() hand it to the store. The dialogs go
 * through the ExecutorHooks of the run that asked, and a promise with no run left to present stays
 * pending.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "CalendarEventBridge.h"

#include "LocalCalendar.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora {

namespace {

const char* kEventsUnsupported = "All calendars must support events.";

std::string unauthorizedText() { return CalendarBridgeError::unauthorized().description(); }

std::string statusName(int raw) {
    // The position in the table is the raw number, so 3 gives "declined". The limit in the check
    // below is written by hand and must follow the table when a name is added; the same holds for
    // the two functions after this one.
    static const char* names[] = {"unknown", "pending", "accepted", "declined", "tentative", "delegated", "completed", "inProcess"};
    return raw >= 0 && raw <= 7 ? names[raw] : "unknown";
}
std::string typeName(int raw) {
    static const char* names[] = {"unknown", "person", "room", "resource", "group"};
    return raw >= 0 && raw <= 4 ? names[raw] : "unknown";
}
std::string roleName(int raw) {
    static const char* names[] = {"unknown", "required", "optional", "chair", "nonParticipant"};
    return raw >= 0 && raw <= 4 ? names[raw] : "unknown";
}

// A query's events, from the worker that reads them to the main thread that hands
// them to the script. Waking a sleeping main thread takes a scheduler round, which
// on a busy machine is longer than reading a month of events; so it is woken as soon
// as the service has answered and the worker begins reading the answer, and then
// waits for the reading to end: the promise settles when the last event is read, not
// one wake-up later. The main thread never waits for the service itself, and waits at
// most kMainThreadWait for the reading; it then goes back to its loop, and the end of
// the reading wakes it again.
class EventHandOver final : public EventStore::EventReading, public std::enable_shared_from_this<EventHandOver> {
public:
    // Two milliseconds: the longest that one settle() call waits on the condition for a slow
    // reading before the main loop runs on.
    static constexpr std::chrono::microseconds kMainThreadWait{2000};

    explicit EventHandOver(Promise<CalendarEventBridge::Events> promise) : promise_(std::move(promise)) {}

    // On the worker.
    void answered() override {
        std::lock_guard lock(mutex_);
        wakeMainThread();
    }
    void add(EventRecord&& record) override {
        // The event object is built before the lock is taken, so the main thread is kept off the
        // mutex only for the push.
        auto event = std::make_shared<CalendarEventBridge>(std::make_shared<CalendarEventItem>(std::move(record)));
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Call it once, after the last add(), with null for success. It covers both states of the main
    // thread: one already waiting in settle() is woken by the notification, and one that was never
    // called or has given up gets a new settle() posted.
    void finish(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            error_ = std::move(error);
            wakeMainThread();
        }
        // Notified after the lock is released, so the woken thread can take the mutex straight
        // away.
        ended_.notify_one();
    }

private:
    // The caller must hold mutex_, which guards mainThreadCalled_. The flag keeps answered() and
    // finish() from posting two settle() calls for one reading.
    void wakeMainThread() {
        if (mainThreadCalled_) return;
        mainThreadCalled_ = true;
        // The captured reference keeps the hand-over alive until the posted call has run, even
        // when the worker has already let go of it.
        platform::MainQueue::async([self = shared_from_this()] { self->settle(); });
    }

    // On the main thread.
    void settle() {
        // A unique_lock is needed because wait_for releases the mutex while it sleeps; otherwise
        // add() and finish() could not get in and the wait would always time out.
        std::unique_lock lock(mutex_);
        // A run that ended dropped its promise: nothing to wait for, and the events go
        // with the last reference to this hand-over.
        if (!promise_.isPending()) return;
        // The condition is tested before sleeping and after each wake-up, so a finish() that came
        // first is seen at once and a spurious wake-up does not end the wait.
        if (!ended_.wait_for(lock, kMainThreadWait, [this] { return finished_; })) {
            // Cleared under the lock, so that finish() posts a new settle(). Left set, it would
            // stop that call and the promise would never settle. The events read so far stay in
            // events_ for the next round.
            mainThreadCalled_ = false;
            return;
        }
        // Events and error are moved out and the lock released before the promise settles, so
        // whatever settling starts runs without the mutex held.
        auto events = std::move(events_);
        auto error = std::move(error_);
        lock.unlock();
        // With an error the events already read are dropped: the script gets the whole answer or
        // none of it.
        if (error) promise_.reject(error);
        else promise_.resolve(std::move(events));
    }

    const Promise<CalendarEventBridge::Events> promise_;
    std::mutex mutex_;
    std::condition_variable ended_;
    CalendarEventBridge::Events events_;
    std::exception_ptr error_;
    bool finished_ = false;
    bool mainThreadCalled_ = false;
};

Promise<CalendarEventBridge::Events> fetch(Date start, Date end, std::optional<std::vector<std::string>> filter) {
    Promise<CalendarEventBridge::Events> promise;
    auto handOver = std::make_shared<EventHandOver>(promise);
    // A refusal of access rejects the promise directly, since the hand-over has then not been
    // started. Once the work runs, the hand-over alone settles it.
    withAccess(
        AccessEntity::events, unauthorizedText(),
        [handOver, start, end, filter] {
            try {
                // An empty list of calendars is no calendars, not all of them.
                sharedEventStore()->events(start, end, filter, *handOver);
                handOver->finish(nullptr);
            } catch (...) {
                // Whatever was thrown, of any type, must end in finish(); otherwise nothing would
                // settle the promise. The exception_ptr carries it over to the main thread.
                handOver->finish(std::current_exception());
            }
        },
        [promise](std::exception_ptr error) { promise.reject(error); });
    return promise;
}

// Unit and shift are template arguments so that each query is a function of its own whose address
// declare() can bind.
template <CalendarUnit Unit, int ShiftSeconds>
Promise<CalendarEventBridge::Events> rangeQuery(CalendarList calendars) {
    // Comes first, so an unsuitable calendar throws at the call, before a promise exists or access
    // is asked for.
    auto filter = calendarFilter(calendars, EntityType::event, kEventsUnsupported);
    std::pair<Date, Date> range;
    try {
        range = LocalCalendar::range(Unit, LocalCalendar::now());
    } catch (const std::exception&) {
        throw CalendarBridgeError::failedCreatingDates();
    }
    // Plain seconds, not calendar days: next to a change of daylight-saving time,
    // tomorrow is today moved by exactly 86400 seconds.
    const double shift = double(ShiftSeconds) * 1000.0;
    // Both ends move by the same amount, so the span keeps its length. For "nextWeek" the shift is
    // 604800 * 1000 = 604800000 milliseconds, added to the start and the end of the current week.
    return fetch(dateFromMilliseconds(millisecondsOf(range.first) + shift), dateFromMilliseconds(millisecondsOf(range.second) + shift),
                 filter);
}

using Completion = std::function<void(std::shared_ptr<CalendarEventItem>)>;

Completion editorCompletion(Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> promise) {
    return [promise](std::shared_ptr<CalendarEventItem> event) {
        // A null event is a normal outcome, not a failure: the promise then resolves with none.
        if (event) promise.resolve(std::make_shared<CalendarEventBridge>(std::move(event)));
        else promise.resolve(std::nullopt);
    };
}

}  // namespace

void CalendarEventBridge::declare(ClassBuilder<CalendarEventBridge>& c) {
    // The six named ranges below take this one parameter and are bound straight to instances of
    // rangeQuery. Their shifts are in seconds: 86400 is one day of 24 hours, 604800 is seven of
    // them.
    const ParameterNames inCalendars = {"calendars"};
    c.constructor<&CalendarEventBridge::make>()
        .property<&CalendarEventBridge::identifier>("identifier")
        .property<&CalendarEventBridge::title, &CalendarEventBridge::setTitle>("title")
        .property<&CalendarEventBridge::location, &CalendarEventBridge::setLocation>("location")
        .property<&CalendarEventBridge::notes, &CalendarEventBridge::setNotes>("notes")
        .property<&CalendarEventBridge::startDate, &CalendarEventBridge::setStartDate>("startDate")
        .property<&CalendarEventBridge::endDate, &CalendarEventBridge::setEndDate>("endDate")
        .property<&CalendarEventBridge::isAllDay, &CalendarEventBridge::setIsAllDay>("isAllDay")
        .property<&CalendarEventBridge::attendees>("attendees")
        .property<&CalendarEventBridge::availability, &CalendarEventBridge::setAvailability>("availability")
        .property<&CalendarEventBridge::timeZone, &CalendarEventBridge::setTimeZone>("timeZone")
        .property<&CalendarEventBridge::calendar, &CalendarEventBridge::setCalendar>("calendar")
        .method<&CalendarEventBridge::addRecurrenceRule>("addRecurrenceRule", {"rule"})
        .method<&CalendarEventBridge::removeAllRecurrenceRules>("removeAllRecurrenceRules")
        .method<&CalendarEventBridge::save>("save")
        .method<&CalendarEventBridge::remove>("remove")
        .method<&CalendarEventBridge::presentEdit>("presentEdit")
        .staticMethod<&CalendarEventBridge::presentCreate>("presentCreate")
        .staticMethod<&rangeQuery<CalendarUnit::day, 0>>("today", inCalendars)
        .staticMethod<&rangeQuery<CalendarUnit::day, 86400>>("tomorrow", inCalendars)
        .staticMethod<&rangeQuery<CalendarUnit::day, -86400>>("yesterday", inCalendars)
        .staticMethod<&rangeQuery<CalendarUnit::weekOfMonth, 0>>("thisWeek", inCalendars)
        .staticMethod<&rangeQuery<CalendarUnit::weekOfMonth, 604800>>("nextWeek", inCalendars)
        .staticMethod<&rangeQuery<CalendarUnit::weekOfMonth, -604800>>("lastWeek", inCalendars)
        .staticMethod<&CalendarEventBridge::between>("between", {"start", "end", "calendars"});
}

VELMORA_INSTALL_BRIDGE(CalendarEventBridge)

std::shared_ptr<CalendarEventBridge> CalendarEventBridge::make() {
    EventRecord record;
    // Read once, so that start and end are counted from the same instant and lie exactly one hour
    // apart.
    const double now = millisecondsOf(LocalCalendar::now());
    record.title = "Created with Velmora";
    // Half an hour from now, for an hour: an event made at 10:00 runs from 10:30 to 11:30.
    record.start = dateFromMilliseconds(now + 1800 * 1000.0);
    record.end = dateFromMilliseconds(now + (1800 + 3600) * 1000.0);
    record.timeZone = LocalCalendar::localZoneIdentifier();
    // Nothing is checked or saved here: without the service the event has no calendar.
    try {
        if (auto calendar = sharedEventStore()->defaultCalendar(EntityType::event)) record.calendarId = calendar->identifier;
    } catch (const std::exception&) {
    }
    return std::make_shared<CalendarEventBridge>(std::make_shared<CalendarEventItem>(std::move(record)));
}

std::optional<std::string> CalendarEventBridge::identifier() const {
    // An empty uid means the event has no identifier to show, which the script sees as none and
    // not as an empty text.
    if (record().uid.empty()) return std::nullopt;
    return record().uid;
}

std::optional<NativeArray> CalendarEventBridge::attendees() const {
    // No attendee data gives none, while a list without entries gives an empty array; the two stay
    // distinct.
    if (!record().attendees) return std::nullopt;
    NativeArray list;
    for (const auto& a : *record().attendees) {
        NativeDictionary entry;
        entry["isCurrentUser"] = NativeValue(a.isCurrentUser);
        // A missing name still gets its key, with an empty value, so the entries all have the same
        // six keys.
        entry["name"] = a.name ? NativeValue(*a.name) : NativeValue();
        entry["status"] = NativeValue(statusName(a.status));
        entry["type"] = NativeValue(typeName(a.type));
        entry["role"] = NativeValue(roleName(a.role));
        entry["url"] = NativeValue(a.url);
        list.push_back(NativeValue(std::move(entry)));
    }
    return list;
}

void CalendarEventBridge::setAvailability(std::string name) {
    auto raw = availabilityOfName(name);
    if (!raw) throw CalendarBridgeError::unknownAvailability(name);
    // The mask is read from the store at each call. An event without a calendar has nothing to
    // check against and takes any known name, "notSupported" included, which is stored as -1.
    if (record().calendarId) {
        auto calendar = sharedEventStore()->calendar(*record().calendarId);
        const unsigned mask = calendar ? calendar->supportedAvailabilities : 0;
        // The test for a negative value must stand before the shift, which is undefined for -1. A
        // calendar the store does not find has mask 0 and so refuses every name; a mask of 2 lets
        // only "free" (raw 1) through.
        if (mask == 0 || *raw < 0 || !(mask & (1u << unsigned(*raw)))) throw CalendarBridgeError::unsupportedAvailability(name);
    }
    record().availability = *raw;
}

void CalendarEventBridge::setTimeZone(std::optional<std::string> value) {
    if (!value) {
        record().timeZone.reset();  // a floating event
        return;
    }
    // Checked before the assignment, so after an unknown identifier the event keeps its former
    // zone.
    if (!LocalCalendar::isKnownTimeZone(*value)) throw LocalizedError("Unknown time zone: " + *value);
    record().timeZone = *value;
}

std::optional<std::shared_ptr<CalendarBridge>> CalendarEventBridge::calendar() const {
    if (!record().calendarId) return std::nullopt;
    // Looked up on each read and wrapped anew, so unsaved changes to a calendar read earlier do
    // not show here. A calendar the store does not find reads as none.
    auto info = sharedEventStore()->calendar(*record().calendarId);
    if (!info) return std::nullopt;
    return CalendarBridge::wrap(*info);
}

void CalendarEventBridge::setCalendar(std::shared_ptr<CalendarBridge> calendar) {
    // Only the identifier is kept; calendar() finds the rest through the store again.
    record().calendarId = calendar->backingCalendar->info.identifier;
}

void CalendarEventBridge::addRecurrenceRule(std::shared_ptr<RecurrenceRuleBridge> rule) {
    record().rrules.push_back(rule->rrule);
    // Set together with each change of the list, here and in removeAllRecurrenceRules(), because
    // an empty list alone cannot tell removed rules from an event that had none.
    record().rrulesChanged = true;
}

void CalendarEventBridge::removeAllRecurrenceRules() {
    record().rrules.clear();
    record().rrulesChanged = true;
}

// Both run during the call and let the store's errors through as they are, where CalendarBridge
// wraps them in its own.
void CalendarEventBridge::save() { sharedEventStore()->saveEvent(record()); }
void CalendarEventBridge::remove() { sharedEventStore()->removeEvent(record()); }

Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> CalendarEventBridge::presentEdit() {
    Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> promise;
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;  // nobody to present: it stays pending
    // The editor gets this object's own item, not a copy, so what it changes there shows through
    // this wrapper.
    hooks->edit(backingEvent, sharedEventStore(), editorCompletion(promise));  // a refusal throws at the call
    return promise;
}

Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> CalendarEventBridge::presentCreate() {
    Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> promise;
    // The run that asks presents, also once access was granted later.
    std::weak_ptr<ExecutorHooks> runHooks = ExecutorHooks::ofCurrentCall();
    withAccess(
        AccessEntity::events, unauthorizedText(),
        [promise, runHooks] {
            // Presenting belongs on the main thread, so it is posted there once access is granted.
            platform::MainQueue::async([promise, runHooks] {
                auto hooks = runHooks.lock();
                if (!hooks) return;
                // The script's call has returned by now, so an exception can no longer be thrown
                // at it and becomes a rejection; presentEdit(), still inside the call, lets it
                // pass.
                try {
                    hooks->createEvent(sharedEventStore(), editorCompletion(promise));
                } catch (const std::exception& error) {
                    promise.reject(error);
                }
            });
        },
        [promise](std::exception_ptr error) { promise.reject(error); });
    return promise;
}

Promise<CalendarEventBridge::Events> CalendarEventBridge::between(Date start, Date end, CalendarList calendars) {
    // An unsuitable calendar throws here, at the call. The two dates go on as given, without
    // rounding to whole days.
    auto filter = calendarFilter(calendars, EntityType::event, kEventsUnsupported);
    return fetch(start, end, filter);
}

}  // namespace velmora

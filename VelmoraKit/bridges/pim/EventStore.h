#pragma once
// The store of calendars, events and reminders: the user's Evolution Data Server
// registry behind a small repository interface. Every call is synchronous and
// thread-safe; bridges call it from their worker queue (fetches, access) or, for
// the members a script calls synchronously (save, remove), from the main thread.
// Failures throw PimError with the text the script sees.

#include "PimTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One calendar (an EDS source), shared by the script objects that wrap it: a title
// or colour set on one is seen by all until the calendar is saved.
class CalendarItem {
public:
    explicit CalendarItem(CalendarInfo info) : info(std::move(info)) {}
    CalendarInfo info;
};

// One event of the store, or a new one; shared by the script objects that wrap it.
class CalendarEventItem {
public:
    explicit CalendarEventItem(EventRecord record) : record(std::move(record)) {}
    EventRecord record;
};

class EventStore {
public:
    virtual ~EventStore() = default;

    // Asks the session bus for the calendar service, starting it when the bus can;
    // throws PimError::calendarServiceUnavailable when nothing answers.
    virtual void checkAvailable() = 0;

    virtual std::vector<CalendarInfo> calendars(EntityType type) = 0;
    virtual std::optional<CalendarInfo> calendar(const std::string& identifier) = 0;
    virtual std::optional<CalendarInfo> defaultCalendar(EntityType type) = 0;
    virtual std::vector<SourceInfo> sources() = 0;
    // A new calendar in `sourceIdentifier`, saved.
    virtual CalendarInfo createCalendar(EntityType type, const std::string& title, const std::string& sourceIdentifier) = 0;
    virtual void saveCalendar(const CalendarInfo& calendar) = 0;
    virtual void removeCalendar(const CalendarInfo& calendar) = 0;

    // Events overlapping [start, end], repeating ones expanded into occurrences;
    // `calendarIds` none: every event calendar.
    virtual std::vector<EventRecord> events(Date start, Date end,
                                            const std::optional<std::vector<std::string>>& calendarIds) = 0;
    // Receives a query's events as they are read.
    class EventReading {
    public:
        virtual ~EventReading() = default;
        // Every calendar asked has answered: what is left is reading their answers.
        virtual void answered() {}
        virtual void add(EventRecord&& event) = 0;
    };
    // The same events, handed to `reading` one at a time in the same order, so a caller
    // can start on the first ones while the rest are being read. Nothing is handed out
    // twice, also when the call throws part-way.
    virtual void events(Date start, Date end, const std::optional<std::vector<std::string>>& calendarIds, EventReading& reading) {
        auto found = events(start, end, calendarIds);
        reading.answered();
        for (auto& record : found) reading.add(std::move(record));
    }
    // Saves the event, or only this occurrence of a repeating one; fills in the uid.
    virtual void saveEvent(EventRecord& event) = 0;
    // Removes the event, or only this occurrence of a repeating one.
    virtual void removeEvent(const EventRecord& event) = 0;

    // Every reminder of the task lists; `calendarIds` none: every task list.
    virtual std::vector<ReminderRecord> reminders(const std::optional<std::vector<std::string>>& calendarIds) = 0;
    virtual void saveReminder(ReminderRecord& reminder) = 0;
    virtual void removeReminder(const ReminderRecord& reminder) = 0;

    // The stored component as iCalendar text (tests and tools look at what was written).
    virtual std::string storedComponent(const std::string& calendarId, const std::string& uid) = 0;
};

// The one store of the process, made on first use.
std::shared_ptr<EventStore> sharedEventStore();

}  // namespace velmora

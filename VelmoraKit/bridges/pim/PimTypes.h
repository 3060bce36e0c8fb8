#pragma once
// Plain values of the desktop's calendars, events, reminders and contacts as the
// bridges see them. The store (EventStore, ContactStore) turns them into and out of
// Evolution Data Server's objects; no bridge sees a GObject or a GError.

#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What a calendar holds.
enum class EntityType { event, reminder };

// A store failure with the text the script sees.
class PimError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static PimError calendarServiceUnavailable() {
        return PimError("The calendar service is not available: Evolution Data Server does not answer on the session bus.");
    }
    static PimError contactsServiceUnavailable() {
        return PimError("The contacts service is not available: Evolution Data Server does not answer on the session bus.");
    }
};

// Availability bits of a calendar's supported mask.
enum AvailabilityBit : unsigned { availabilityBusy = 1, availabilityFree = 2, availabilityTentative = 4, availabilityUnavailable = 8 };

struct CalendarInfo {
    std::string identifier;  // the source's uid
    std::string title;
    std::optional<std::string> color;  // "#rrggbb"
    bool allowsEvents = false;
    bool allowsReminders = false;
    bool isSubscribed = false;  // read-only web calendars
    bool allowsContentModifications = true;
    unsigned supportedAvailabilities = 0;
    std::string parentIdentifier;  // the account (source) it belongs to
};

// An account that holds calendars ("local-stub" for the calendars on this computer).
struct SourceInfo {
    std::string identifier;
    std::string title;
    bool isCalDAV = false;
};

struct Attendee {
    bool isCurrentUser = false;
    std::optional<std::string> name;
    int status = 0;  // unknown 0, pending 1, accepted 2, declined 3, tentative 4, delegated 5, completed 6, inProcess 7
    int type = 0;    // unknown 0, person 1, room 2, resource 3, group 4
    int role = 0;    // unknown 0, required 1, optional 2, chair 3, nonParticipant 4
    std::string url;
};

// The store's own form of a stored component (the store defines it).
class StoredComponent;

// One event, or one occurrence of a repeating event.
struct EventRecord {
    std::string uid;                          // empty until saved
    std::optional<std::string> recurrenceId;  // the occurrence of a repeating event
    std::optional<std::string> title, location, notes;
    std::optional<Date> start, end;
    bool isAllDay = false;
    std::optional<std::string> timeZone;  // a zone identifier; none: floating
    std::optional<std::string> calendarId;
    std::vector<std::string> rrules;  // RRULE values
    bool rrulesChanged = false;
    std::optional<std::vector<Attendee>> attendees;
    int availability = 0;  // notSupported -1, busy 0, free 1, tentative 2, unavailable 3
    std::string icalText;  // the component as stored: what this record does not model survives a save
    // The same as the store read it, where reading left writing it out to a save.
    std::shared_ptr<const StoredComponent> storedComponent;
    std::string savedCalendarId;  // where the stored component lives
};

// The due date of a reminder as calendar fields; no zone (the user's calendar reads it).
struct DateComponents {
    int year = 0, month = 0, day = 0;
    std::optional<int> hour, minute, second;
};

struct ReminderRecord {
    std::string uid;
    std::optional<std::string> title, notes;
    bool isCompleted = false;
    int64_t priority = 0;
    std::optional<DateComponents> due, startDate;
    std::optional<Date> alarm;  // one alarm at an absolute time; none: no alarms
    bool alarmsChanged = false;
    std::optional<Date> completionDate, creationDate;
    std::optional<std::string> calendarId;
    std::vector<std::string> rrules;
    bool rrulesChanged = false;
    std::string icalText;
    std::string savedCalendarId;
};

}  // namespace velmora

#pragma once
// Events and reminders to and from iCalendar components: times and zones, the
// properties a record models, recurrence rules and attendees. The store asks the
// service for components and hands them here; nothing in this file talks to the
// service beyond looking up a zone a calendar holds. Only the stores' sources include
// this header (it brings in Evolution Data Server's).

#include "EdsConnection.h"
#include "PimTypes.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A component as the service handed it over. An event read keeps it instead of its
// text: writing a component out costs about as much as reading it, and only a save
// needs it. It is freed on a thread of its own when its record goes on the main
// thread (a run's end drops hundreds at once).
class StoredComponent {
public:
    explicit StoredComponent(ICalComponent* component) : component_(GRef<ICalComponent>(g_object_ref(component), adopt)) {}
    ~StoredComponent();
    StoredComponent(const StoredComponent&) = delete;
    StoredComponent& operator=(const StoredComponent&) = delete;

    // A copy to change and save.
    GRef<ICalComponent> copy() const { return GRef<ICalComponent>(i_cal_component_clone(component_.get()), adopt); }

private:
    GRef<ICalComponent> component_;
};

namespace ical {

// Seconds of a script's Date, clamped to the years iCalendar holds (an invalid Date is 0).
double secondsOf(Date d);
// Seconds of a Date a save may write; throws PimError for a date outside the years 1 to 3000.
double storableSeconds(Date d);
// The instant in UTC as iCalendar text (a DATE in the local zone when `isDate`).
std::string utcText(double seconds, bool isDate);

// A zone by its identifier ("Europe/Berlin", "UTC"); null when unknown.
ICalTimezone* zoneNamed(const std::string& identifier);
// The user's zone (UTC when the library does not know it).
ICalTimezone* localZone();
// The zone a TZID names: a built-in zone by its identifier or location, else one the
// calendar of `client` holds; null when none.
ICalTimezone* zoneOfTzid(ECalClient* client, const char* tzid);
// The TZID parameter of a date property; empty when none.
std::string tzidOf(ICalComponent* comp, ICalPropertyKind kind);
// The instant of an iCalendar time: UTC, in its own zone, in `tzidZone`, or (floating,
// dates) in the local zone.
double instantOf(ICalTime* time, ICalTimezone* tzidZone);

bool hasProperty(ICalComponent* comp, ICalPropertyKind kind);
void removeProperties(ICalComponent* comp, ICalPropertyKind kind);
// Replaces the component's RRULEs; throws PimError for a rule the library would not
// keep as written or that means no repetition.
void writeRrules(ICalComponent* comp, const std::vector<std::string>& rules);
// Whether the component is a series or an occurrence of one.
bool isRepeating(ICalComponent* comp);
// A component's end: DTEND, or DTSTART plus DURATION, or its start (the next day for a date).
GRef<ICalTime> endOf(ICalComponent* comp, ICalTime* start);
// The component written out.
std::string componentText(ICalComponent* comp);

// An address as attendees and identities compare: without a "mailto:" and in one case.
std::string comparableAddress(std::string_view address);
// The user's addresses in comparable form, asked for when an event has attendees.
using UserAddresses = std::function<std::set<std::string>()>;

// One occurrence (or a single event) as the script sees it, `start` to `end`.
// `componentStart`, when the caller has it already, is the component's own DTSTART.
// `keep`: the record keeps `comp` itself for a save, not its text.
EventRecord eventOf(ECalClient* client, ICalComponent* comp, ICalTime* start, ICalTime* end, const std::string& calendarId,
                    const UserAddresses& userAddresses, ICalTime* componentStart = nullptr, bool keep = false);
ReminderRecord reminderOf(ECalClient* client, ICalComponent* comp, const std::string& calendarId);
// A DATE-TIME property read as an instant.
std::optional<Date> utcDateOf(ICalComponent* comp, ICalPropertyKind kind);

// The stored component to change (`icalText`), or a new one of `kind` with a fresh uid.
GRef<ICalComponent> componentFor(const std::string& icalText, ICalComponentKind kind);
// Writes the event's texts, dates (in `zone`; none: floating), availability and rules,
// and stamps the change. `occurrence`: the component becomes this occurrence only, a
// detached instance with its RECURRENCE-ID. Throws PimError for a date or rule that
// cannot be stored.
void writeEvent(ICalComponent* comp, const EventRecord& event, ICalTimezone* zone, bool occurrence);
// Writes the reminder's texts, completion, priority, dates, alarm and rules.
void writeReminder(ICalComponent* comp, const ReminderRecord& reminder);

}  // namespace ical
}  // namespace velmora

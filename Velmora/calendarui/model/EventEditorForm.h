#pragma once
// What the event editor window shows and what it saves: the fields as the user sees
// them (dates as local "YYYY-MM-DD HH:MM", or "YYYY-MM-DD" for all-day events) and the
// event record they make. Fields the editor does not show (attendees, recurrence, the
// stored component) pass through a save unchanged.

#include "VelmoraKit/bridges/pim/PimTypes.h"

#include <optional>
#include <string>

namespace velmora {

struct EventEditorForm {
    std::string title, location, notes;
    bool isAllDay = false;
    std::string start, end;   // local date (and time) texts
    std::string calendarId;   // empty: the store's default calendar

    // The form of an event; a new event starts at the next full hour and lasts an hour.
    static EventEditorForm of(const EventRecord& record);
    static EventEditorForm forNewEvent(Date now);

    // The record to save: `original` with the form's fields over it, or the reason the
    // form cannot be saved ("Enter a start date like 2026-12-24 18:00." …).
    struct Outcome {
        std::optional<EventRecord> record;
        std::string problem;
    };
    Outcome apply(EventRecord original) const;
};

// Local date texts: "2026-12-24 18:00", or "2026-12-24" for whole days.
std::string formatEventDate(Date date, bool allDay);
std::optional<Date> parseEventDate(const std::string& text, bool allDay);

// "Thu 24 Dec 2026, 18:00 – 19:30", "Thu 24 Dec 2026 (all day)", across days with both dates.
std::string describeEventTime(const EventRecord& record);

}  // namespace velmora

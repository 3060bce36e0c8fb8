/*
 * Gives scripts read and write access to one calendar event held as a shared CalendarEventItem.
 * The plain properties read and write the item's record directly, so an assignment changes only
 * that in-memory record; storing or deleting the event has its own methods, save and remove.
 * Through the CalendarEventProvider interface, other native code can get at the same item, and it
 * then sees the edits a script has made to it.
 */
#pragma once
// The script's CalendarEvent: one event of the desktop's calendars, or a new one.

#include "CalendarBridge.h"
#include "RecurrenceRuleBridge.h"
#include "VelmoraKit/bridges/CalendarEventProvider.h"

namespace velmora {

class CalendarEventBridge : public BridgeObject, public CalendarEventProvider {
    VELMORA_BRIDGE_CLASS(CalendarEventBridge)
public:
    explicit CalendarEventBridge(std::shared_ptr<CalendarEventItem> event) : backingEvent(std::move(event)) {}
    // The pointer is const, so a bridge stays bound to one item for its whole life. The item
    // itself is not const and can be shared, so whoever else holds it sees the same record.
    const std::shared_ptr<CalendarEventItem> backingEvent;
    std::shared_ptr<CalendarEventItem> calendarEventItem() const override { return backingEvent; }

    static std::shared_ptr<CalendarEventBridge> make();

    std::optional<std::string> identifier() const;
    std::optional<std::string> title() const { return record().title; }
    void setTitle(std::optional<std::string> value) { record().title = std::move(value); }
    std::optional<std::string> location() const { return record().location; }
    void setLocation(std::optional<std::string> value) { record().location = std::move(value); }
    std::optional<std::string> notes() const { return record().notes; }
    void setNotes(std::optional<std::string> value) { record().notes = std::move(value); }
    std::optional<Date> startDate() const { return record().start; }
    void setStartDate(std::optional<Date> value) { record().start = value; }
    std::optional<Date> endDate() const { return record().end; }
    void setEndDate(std::optional<Date> value) { record().end = value; }
    bool isAllDay() const { return record().isAllDay; }
    void setIsAllDay(bool value) { record().isAllDay = value; }
    std::optional<NativeArray> attendees() const;
    std::string availability() const { return nameOfAvailability(record().availability); }
    void setAvailability(std::string name);
    std::optional<std::string> timeZone() const { return record().timeZone; }
    void setTimeZone(std::optional<std::string> value);
    std::optional<std::shared_ptr<CalendarBridge>> calendar() const;
    void setCalendar(std::shared_ptr<CalendarBridge> calendar);
    void addRecurrenceRule(std::shared_ptr<RecurrenceRuleBridge> rule);
    void removeAllRecurrenceRules();
    void save();
    void remove();
    Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> presentEdit();

    using Events = std::vector<std::shared_ptr<CalendarEventBridge>>;
    static Promise<std::optional<std::shared_ptr<CalendarEventBridge>>> presentCreate();
    static Promise<Events> between(Date start, Date end, CalendarList calendars);

    static void declare(ClassBuilder<CalendarEventBridge>& c);

private:
    // A const method can return a mutable reference here because the constness of backingEvent
    // covers the pointer, not the item behind it. Getters and setters share this one path and take
    // no copy. The reference is valid only as long as the item lives.
    EventRecord& record() const { return backingEvent->record; }
};

}  // namespace velmora

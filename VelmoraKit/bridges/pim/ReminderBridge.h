#pragma once
// The script's Reminder: one to-do of the desktop's task lists, or a new one, and
// the queries that find them.

#include "CalendarBridge.h"
#include "RecurrenceRuleBridge.h"

namespace velmora {

class ReminderBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static ReminderBridgeError unauthorized() {
        return ReminderBridgeError("Access to the reminders is not granted. Grant access from the system settings.");
    }
    static ReminderBridgeError failedCreatingDates() {
        return ReminderBridgeError("Could not create the necessary dates for fetching the reminders.");
    }
    static ReminderBridgeError reminderNotSupportedByCalendar() { return ReminderBridgeError("All calendars must support reminders."); }
};

class ReminderBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ReminderBridge)
public:
    // A fetched reminder; its due-date fields come from the stored due date.
    explicit ReminderBridge(ReminderRecord reminder);
    static std::shared_ptr<ReminderBridge> make();

    std::string identifier() const { return reminder_.uid; }
    OwnedValue title() const;
    // A value that is no text empties the title and raises its type-mismatch message.
    void setTitle(Lenient<std::string> title);
    OwnedValue notes() const;
    void setNotes(std::string notes) { reminder_.notes = std::move(notes); }
    bool isCompleted() const { return reminder_.isCompleted; }
    void setIsCompleted(bool value);
    bool isOverdue() const;
    int64_t priority() const { return reminder_.priority; }
    void setPriority(int64_t value) { reminder_.priority = value; }
    std::optional<Date> dueDate() const;
    // Null and undefined clear the due date; a value of another type puts back the
    // stored one and raises its type-mismatch message.
    void setDueDate(Lenient<Date> date);
    bool dueDateIncludesTime() const { return dueDateIncludesTime_; }
    void setDueDateIncludesTime(bool value);
    std::optional<Date> completionDate() const { return reminder_.completionDate; }
    std::optional<Date> creationDate() const { return reminder_.creationDate; }
    std::optional<std::shared_ptr<CalendarBridge>> calendar() const;
    void setCalendar(std::shared_ptr<CalendarBridge> calendar);
    void addRecurrenceRule(std::shared_ptr<RecurrenceRuleBridge> rule);
    void removeAllRecurrenceRules();
    void save();
    void remove();

    const ReminderRecord& backingReminder() const { return reminder_; }

    static void declare(ClassBuilder<ReminderBridge>& c);

private:
    void applyDueDate();
    ReminderRecord reminder_;
    bool dueDateIncludesTime_ = true;
    std::optional<Date> dueDate_;
};

}  // namespace velmora

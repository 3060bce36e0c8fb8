/*
 * Declares the calendar object that scripts hold, the errors its operations raise, and the helpers
 * shared with the event code. Getters and setters work on a record in memory, and save() and
 * remove() pass that record to the store. The static functions give promises of wrappers. Those
 * built by wrap() have a record of their own, so two lookups of one calendar give two objects that
 * do not see each other's unsaved changes.
 */
#pragma once
// The script's Calendar: one calendar or reminders list of the desktop's store.

#include "EventStore.h"
#include "PimAccess.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The forward declaration is enough here, since the header names ColorBridge only inside
// shared_ptr; a source that uses its members includes ColorBridge.h.
class ColorBridge;

// The factories keep the wording of each failure in one place. The text of unauthorized() is also
// handed to the access helpers as a plain string, through description().
class CalendarBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static CalendarBridgeError calendarNotFound(const std::string& title) {
        return CalendarBridgeError("Could not find calendar with title '" + title + "'.");
    }
    // For a text that is no availability name at all; unsupportedAvailability is for a known name
    // that the event's calendar does not offer.
    static CalendarBridgeError unknownAvailability(const std::string& raw) { return CalendarBridgeError("Unknown availability: " + raw); }
    static CalendarBridgeError unsupportedAvailability(const std::string& raw) {
        return CalendarBridgeError("The calendar does not support setting the availability: " + raw + ".");
    }
    static CalendarBridgeError failedSaving(const std::string& underlying) { return CalendarBridgeError(escaped("Failed saving the calendar: " + underlying)); }
    static CalendarBridgeError failedRemoving(const std::string& underlying) {
        return CalendarBridgeError(escaped("Failed removing the calendar: " + underlying));
    }
    static CalendarBridgeError unauthorized() {
        return CalendarBridgeError("Access to the calendar is not granted. Grant access from the system settings.");
    }
    static CalendarBridgeError failedCreatingDates() {
        return CalendarBridgeError("Could not create the necessary dates for fetching the reminders.");
    }
    static CalendarBridgeError defaultCalendarForRemindersUnavailable() {
        return CalendarBridgeError("There is no default calendar for reminders. Make sure that you have added an account for calendars in the system settings.");
    }
    static CalendarBridgeError defaultCalendarForEventsUnavailable() {
        return CalendarBridgeError("There is no default calendar for events. Make sure that you have added an account for calendars in the system settings.");
    }
    static CalendarBridgeError preferredCalendarForRemindersUnavailable() {
        return CalendarBridgeError("Cannot find a source to create a new reminders list in. Go to system settings and m sure that you have added a calendar account that supports reminders.");
    }

private:
    // Puts a backslash before each double quote: say "no" becomes say \"no\". It is applied where
    // a message from the store is built into the text, in failedSaving and failedRemoving.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"') out += '\\';
            out += c;
        }
        return out;
    }
};

// The availability names, in order; index 0 is "notSupported", then raw values 0…3.
const std::vector<std::string>& availabilityNames();
// The raw availability of a name (-1 notSupported, 0 busy …), none for other texts.
std::optional<int> availabilityOfName(const std::string& name);
std::string nameOfAvailability(int raw);

class CalendarBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(CalendarBridge)
public:
    // The item must not be null: the members dereference it without a test.
    explicit CalendarBridge(std::shared_ptr<CalendarItem> calendar) : backingCalendar(std::move(calendar)) {}
    // The pointer is fixed for the wrapper's life, but the record behind it can change. Wrappers
    // made from the same item share those changes.
    const std::shared_ptr<CalendarItem> backingCalendar;

    std::string identifier() const { return backingCalendar->info.identifier; }
    std::string title() const { return backingCalendar->info.title; }
    // A value that is no text empties the title and raises its type-mismatch message.
    void setTitle(Lenient<std::string> title);
    bool isSubscribed() const { return backingCalendar->info.isSubscribed; }
    bool allowsContentModifications() const { return backingCalendar->info.allowsContentModifications; }
    std::optional<std::shared_ptr<ColorBridge>> color() const;
    void setColor(std::shared_ptr<ColorBridge> color);
    bool supportsAvailability(std::string availability);
    // save() and remove() do their work during the call and report failure by throwing, where the
    // static functions report it through their promise.
    void save();
    void remove();

    using Calendars = std::vector<std::shared_ptr<CalendarBridge>>;
    static Promise<Calendars> forReminders();
    static Promise<Calendars> forEvents();
    static Promise<std::shared_ptr<CalendarBridge>> forRemindersByTitle(std::string title);
    static Promise<std::shared_ptr<CalendarBridge>> forEventsByTitle(std::string title);
    // Adds a list even when one of that title exists; findOrCreateForReminders returns the first
    // list whose title matches and creates one only if there is none.
    static Promise<std::shared_ptr<CalendarBridge>> createForReminders(std::string title);
    static Promise<std::shared_ptr<CalendarBridge>> findOrCreateForReminders(std::string title);
    static Promise<std::shared_ptr<CalendarBridge>> defaultForReminders();
    static Promise<std::shared_ptr<CalendarBridge>> defaultForEvents();
    // Anything but a Boolean means single selection.
    static Promise<Calendars> presentPicker(OrDefault<bool> allowMultiple);

    static void declare(ClassBuilder<CalendarBridge>& c);

    // The info is taken by value and moved into a new item, so setters on the wrapper do not touch
    // the caller's record.
    static std::shared_ptr<CalendarBridge> wrap(CalendarInfo info) {
        return std::make_shared<CalendarBridge>(std::make_shared<CalendarItem>(std::move(info)));
    }
    // Title lookup: full lower-case mapping, canonically equivalent texts equal.
    static bool titlesMatch(const std::string& a, const std::string& b);
};

// The calendars argument of the queries: none (every calendar), or Calendar objects
// each of which must hold `type`.
using CalendarList = std::optional<CalendarBridge::Calendars>;
// Gives the identifiers in the order of the list, with duplicates kept, and throws
// `unsupportedText` if a calendar does not hold `type`.
std::optional<std::vector<std::string>> calendarFilter(const CalendarList& calendars, EntityType type,
                                                       const std::string& unsupportedText);

}  // namespace velmora

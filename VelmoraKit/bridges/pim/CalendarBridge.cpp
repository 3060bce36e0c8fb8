/*
 * Gives scripts the calendars and reminders lists of the shared event store. The static lookups
 * create a promise, pass the store work to performWithAccess together with the access the entity
 * type needs, and return the promise at once; the work reads CalendarInfo records and wraps them.
 * Setters change only the record held by the wrapper, so an edit reaches the store when save() is
 * called. The availability conversions and calendarFilter serve the event code as well.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "CalendarBridge.h"

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <glib.h>

#include <cstdio>

namespace velmora {

// title and color are bound with a setter; the other three properties have a getter alone, so this
// table is what makes them read-only for the script.
void CalendarBridge::declare(ClassBuilder<CalendarBridge>& c) {
    c.property<&CalendarBridge::identifier>("identifier")
        .property<&CalendarBridge::title, &CalendarBridge::setTitle>("title")
        .property<&CalendarBridge::isSubscribed>("isSubscribed")
        .property<&CalendarBridge::allowsContentModifications>("allowsContentModifications")
        .property<&CalendarBridge::color, &CalendarBridge::setColor>("color")
        .method<&CalendarBridge::supportsAvailability>("supportsAvailability", {"availability"})
        .method<&CalendarBridge::save>("save")
        .method<&CalendarBridge::remove>("remove")
        .staticMethod<&CalendarBridge::forReminders>("forReminders")
        .staticMethod<&CalendarBridge::forEvents>("forEvents")
        .staticMethod<&CalendarBridge::forRemindersByTitle>("forRemindersByTitle", {"title"})
        .staticMethod<&CalendarBridge::forEventsByTitle>("forEventsByTitle", {"title"})
        .staticMethod<&CalendarBridge::createForReminders>("createForReminders", {"title"})
        .staticMethod<&CalendarBridge::findOrCreateForReminders>("findOrCreateForReminders", {"title"})
        .staticMethod<&CalendarBridge::defaultForReminders>("defaultForReminders")
        .staticMethod<&CalendarBridge::defaultForEvents>("defaultForEvents")
        .staticMethod<&CalendarBridge::presentPicker>("presentPicker", {"allowMultiple"});
}

VELMORA_INSTALL_BRIDGE(CalendarBridge)

const std::vector<std::string>& availabilityNames() {
    // Both conversions below count on this order. The raw values are also bit positions in
    // supportedAvailabilities, so a name inserted in the middle would make the masks test the
    // wrong bit.
    static const std::vector<std::string> names = {"notSupported", "busy", "free", "tentative", "unavailable"};
    return names;
}

std::optional<int> availabilityOfName(const std::string& name) {
    const auto& names = availabilityNames();
    // The comparison is exact, so "Busy" finds nothing. "free" sits at index 2 and gives 1.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i) - 1;
    return std::nullopt;
}

// Goes the other way for 0 to 3: raw 1 reads index 2, "free". Other numbers, -1 included, fall
// back to "notSupported", which keeps the index inside the table.
std::string nameOfAvailability(int raw) {
    if (raw >= 0 && raw <= 3) return availabilityNames()[size_t(raw) + 1];
    return "notSupported";
}

namespace {

AccessEntity accessEntity(EntityType type) { return type == EntityType::event ? AccessEntity::events : AccessEntity::reminders; }

// Case folding comes first, then canonical decomposition, so "WORK" equals "Work", and an accented
// letter stored as one code point equals the same letter stored as base plus combining accent.
std::string foldedTitle(const std::string& text) {
    GCharPtr lower(g_utf8_casefold(text.c_str(), -1));
    GCharPtr normalized(g_utf8_normalize(lower.get(), -1, G_NORMALIZE_NFD));
    // g_utf8_normalize returns null for text that is not valid UTF-8; the folded text is then used
    // as it is.
    return normalized ? normalized.get() : lower.get();
}

CalendarBridge::Calendars wrapAll(const std::vector<CalendarInfo>& infos) {
    CalendarBridge::Calendars result;
    for (const auto& info : infos) result.push_back(CalendarBridge::wrap(info));
    return result;
}

Promise<CalendarBridge::Calendars> listCalendars(EntityType type) {
    Promise<CalendarBridge::Calendars> promise;
    // The lambda captures the type by value and nothing else, because it may run on the worker
    // after this function has returned.
    performWithAccess<CalendarBridge::Calendars>(accessEntity(type), CalendarBridgeError::unauthorized().description(), promise,
                                                 [type] { return wrapAll(sharedEventStore()->calendars(type)); });
    return promise;
}

// When several calendars share a title, the first in the store's order wins. No match is an error,
// not an empty result.
std::shared_ptr<CalendarBridge> findByTitle(EntityType type, const std::string& title) {
    for (const auto& info : sharedEventStore()->calendars(type))
        if (CalendarBridge::titlesMatch(info.title, title)) return CalendarBridge::wrap(info);
    throw CalendarBridgeError::calendarNotFound(title);
}

Promise<std::shared_ptr<CalendarBridge>> byTitle(EntityType type, const std::string& title) {
    Promise<std::shared_ptr<CalendarBridge>> promise;
    // The title is captured by value: the reference parameter may be gone by the time the worker
    // runs the lookup.
    performWithAccess<std::shared_ptr<CalendarBridge>>(accessEntity(type), CalendarBridgeError::unauthorized().description(),
                                                       promise, [type, title] { return findByTitle(type, title); });
    return promise;
}

// The account a new reminders list goes into: that of the default list, else one
// named "iCloud" over CalDAV, else the first.
std::optional<std::string> preferredSourceForReminders() {
    auto store = sharedEventStore();
    auto sources = store->sources();
    // A default list that names no parent account does not count, and the choice moves on to the
    // sources.
    if (auto preferred = store->defaultCalendar(EntityType::reminder); preferred && !preferred->parentIdentifier.empty())
        return preferred->parentIdentifier;
    // This must come before front() below, which is undefined on an empty vector. The caller turns
    // the missing source into an error.
    if (sources.empty()) return std::nullopt;
    for (const auto& s : sources)
        if (s.title == "iCloud" && s.isCalDAV) return s.identifier;
    return sources.front().identifier;
}

// Goes to the store without asking for access, so callers run it inside performWithAccess. It does
// not look for an existing list of the same title; findOrCreateForReminders does that first.
std::shared_ptr<CalendarBridge> createCalendarForReminders(const std::string& title) {
    auto source = preferredSourceForReminders();
    if (!source) throw CalendarBridgeError::preferredCalendarForRemindersUnavailable();
    return CalendarBridge::wrap(sharedEventStore()->createCalendar(EntityType::reminder, title, *source));
}

Promise<std::shared_ptr<CalendarBridge>> defaultCalendar(EntityType type) {
    Promise<std::shared_ptr<CalendarBridge>> promise;
    performWithAccess<std::shared_ptr<CalendarBridge>>(accessEntity(type), CalendarBridgeError::unauthorized().description(),
                                                       promise, [type] {
                                                           // The store may have no default, so the answer is
                                                           // tested before it is dereferenced for wrap(). The
                                                           // message depends on the type, to tell the user
                                                           // which default is missing.
                                                           auto info = sharedEventStore()->defaultCalendar(type);
                                                           if (!info)
                                                               throw type == EntityType::event
                                                                   ? CalendarBridgeError::defaultCalendarForEventsUnavailable()
                                                                   : CalendarBridgeError::defaultCalendarForRemindersUnavailable();
                                                           return CalendarBridge::wrap(*info);
                                                       });
    return promise;
}

std::string hexOf(const Color::Components& c) {
    // Clamping comes before scaling, so a channel stays within 0 to 255 and prints as two digits:
    // 0.5 scales to 127.5, rounds to 128 and prints as 80, while 1.2 is clamped to 1 and prints as
    // ff.
    auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // Room for "#", six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.red), channel(c.green), channel(c.blue));
    return text;
}

}  // namespace

// findByTitle and findOrCreateForReminders both compare through this function, so they agree on
// which titles count as the same.
bool CalendarBridge::titlesMatch(const std::string& a, const std::string& b) { return foldedTitle(a) == foldedTitle(b); }

void CalendarBridge::setTitle(Lenient<std::string> title) {
    // Clearing has to come first: orRaise() leaves the function by an exception when the value is
    // no text, and the old title would otherwise survive.
    if (!title) backingCalendar->info.title.clear();
    backingCalendar->info.title = title.orRaise();
}

std::optional<std::shared_ptr<ColorBridge>> CalendarBridge::color() const {
    const auto& hex = backingCalendar->info.color;
    // The first character is taken to be the "#" that hexOf writes, and substr(1) drops it. A text
    // of fewer than two characters has no digits after it and counts as no colour.
    if (!hex || hex->size() < 2) return std::nullopt;
    const std::string normalized = ColorBridge::normalizedHexString(hex->substr(1));
    return ColorBridge::make(ColorBridge::colorFromHex(normalized, 1.0));
}

// The variant is chosen at the time of the call; a later change of appearance does not alter the
// stored text.
void CalendarBridge::setColor(std::shared_ptr<ColorBridge> color) {
    // The calendar keeps one colour: the variant of the current appearance.
    backingCalendar->info.color = hexOf(color->color().resolved(ColorBridge::currentAppearance()));
}

bool CalendarBridge::supportsAvailability(std::string name) {
    auto raw = availabilityOfName(name);
    if (!raw) throw CalendarBridgeError::unknownAvailability(name);
    const unsigned mask = backingCalendar->info.supportedAvailabilities;
    // -1, for "notSupported", must be turned away before the shift below, because shifting by
    // unsigned(-1) is undefined. An empty mask supports no name.
    if (mask == 0 || *raw < 0) return false;
    // Bit n stands for raw value n. A mask of 5, binary 101, supports "busy" (bit 0) and
    // "tentative" (bit 2), but not "free" (bit 1).
    return (mask & (1u << unsigned(*raw))) != 0;
}

// The store's own message is kept as the tail of the new error, so the script sees the cause along
// with what failed.
void CalendarBridge::save() {
    try {
        sharedEventStore()->saveCalendar(backingCalendar->info);
    } catch (const std::exception& error) {
        throw CalendarBridgeError::failedSaving(error.what());
    }
}

// The wrapper outlives the removal, and its getters go on reading the record held here.
void CalendarBridge::remove() {
    try {
        sharedEventStore()->removeCalendar(backingCalendar->info);
    } catch (const std::exception& error) {
        throw CalendarBridgeError::failedRemoving(error.what());
    }
}

Promise<CalendarBridge::Calendars> CalendarBridge::forReminders() { return listCalendars(EntityType::reminder); }
Promise<CalendarBridge::Calendars> CalendarBridge::forEvents() { return listCalendars(EntityType::event); }

Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::forRemindersByTitle(std::string title) {
    return byTitle(EntityType::reminder, title);
}
Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::forEventsByTitle(std::string title) {
    return byTitle(EntityType::event, title);
}

Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::createForReminders(std::string title) {
    Promise<std::shared_ptr<CalendarBridge>> promise;
    performWithAccess<std::shared_ptr<CalendarBridge>>(AccessEntity::reminders, CalendarBridgeError::unauthorized().description(),
                                                       promise, [title] { return createCalendarForReminders(title); });
    return promise;
}

Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::findOrCreateForReminders(std::string title) {
    Promise<std::shared_ptr<CalendarBridge>> promise;
    // Find and create run as one piece of work on the serial worker, so two calls
    // with the same new title leave one list.
    performWithAccess<std::shared_ptr<CalendarBridge>>(AccessEntity::reminders, CalendarBridgeError::unauthorized().description(),
                                                       promise, [title] {
                                                           // The lists are read inside the work and not
                                                           // captured beforehand, so a list made by a call
                                                           // queued earlier is found here.
                                                           for (const auto& info : sharedEventStore()->calendars(EntityType::reminder))
                                                               if (titlesMatch(info.title, title)) return wrap(info);
                                                           // createForReminders() would not do here: it queues
                                                           // its creation as separate work, which leaves a gap
                                                           // between the search and the creation.
                                                           return createCalendarForReminders(title);
                                                       });
    return promise;
}

Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::defaultForReminders() { return defaultCalendar(EntityType::reminder); }
Promise<std::shared_ptr<CalendarBridge>> CalendarBridge::defaultForEvents() { return defaultCalendar(EntityType::event); }

Promise<CalendarBridge::Calendars> CalendarBridge::presentPicker(OrDefault<bool> multiple) {
    const bool allowMultiple = multiple;
    Promise<Calendars> promise;
    // The run that asks presents, also once access was granted later.
    std::weak_ptr<ExecutorHooks> runHooks = ExecutorHooks::ofCurrentCall();
    // Access is settled first, and only then is the picker posted to the main queue. The hooks are
    // captured weakly, so a request that is still waiting does not keep an ended run's hooks
    // alive.
    withAccess(
        AccessEntity::events, CalendarBridgeError::unauthorized().description(),
        [promise, allowMultiple, runHooks] {
            platform::MainQueue::async([promise, allowMultiple, runHooks] {
                // Locked only now, since the run may have ended while access was being asked for.
                // The strong reference then holds the hooks for the length of the call.
                auto hooks = runHooks.lock();
                if (!hooks) return;  // nobody to present: the promise stays pending
                try {
                    // Failure has two ways out: what pickCalendars throws at the call is caught
                    // below, and what goes wrong during the picking arrives as a Result in the
                    // callback. Both reject the same promise.
                    hooks->pickCalendars(sharedEventStore(), allowMultiple,
                                         [promise](Result<std::vector<std::shared_ptr<CalendarItem>>> picked) {
                                             if (!picked.isSuccess()) {
                                                 promise.reject(picked.error());
                                                 return;
                                             }
                                             Calendars result;
                                             // The picked items are wrapped directly and stay
                                             // shared with whoever else holds them, unlike wrap(),
                                             // which builds a new item.
                                             for (const auto& item : picked.value())
                                                 result.push_back(std::make_shared<CalendarBridge>(item));
                                             promise.resolve(result);
                                         });
                } catch (const std::exception& error) {
                    promise.reject(error);
                }
            });
        },
        [promise](std::exception_ptr error) { promise.reject(error); });
    return promise;
}

std::optional<std::vector<std::string>> calendarFilter(const CalendarList& calendars, EntityType type,
                                                       const std::string& unsupportedText) {
    // None means no filter at all. An empty list goes on to give an empty filter, which selects no
    // calendar, so the two must not be merged.
    if (!calendars) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& calendar : *calendars) {
        const auto& info = calendar->backingCalendar->info;
        // One calendar of the wrong kind fails the whole list. The event queries call this before
        // they make a promise, so the script gets the error at the call itself.
        if (!(type == EntityType::event ? info.allowsEvents : info.allowsReminders)) throw LocalizedError(unsupportedText);
        ids.push_back(info.identifier);
    }
    return ids;
}

}  // namespace velmora

// The event store over Evolution Data Server: calendars are sources with a calendar
// or task-list extension, events VEVENTs and reminders VTODOs of their clients.

#include "EdsConnection.h"
#include "EventStore.h"
#include "ICalendarConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace velmora {

namespace {

const PimError& unavailable() {
    static const PimError error = PimError::calendarServiceUnavailable();
    return error;
}

constexpr size_t kMaximumOccurrencesPerSeries = 10000;
constexpr double kMaximumExpansionSeconds = 4 * 366 * 86400.0;
// How far apart zones lie from UTC, at most: the service reads the bounds of a range
// in a zone of its own, so it is asked for this much more on each side, and what it
// hands back is kept by the instants read here.
constexpr double kZoneMargin = 15 * 3600;

using ObjectList = std::unique_ptr<GSList, decltype(&e_util_free_nullable_object_slist)>;

template <typename T>
GRef<T> adoptRef(T* p) {
    return GRef<T>(p, adopt);
}

const char* extensionName(EntityType type) {
    return type == EntityType::event ? E_SOURCE_EXTENSION_CALENDAR : E_SOURCE_EXTENSION_TASK_LIST;
}

ECalClientSourceType clientType(EntityType type) {
    return type == EntityType::event ? E_CAL_CLIENT_SOURCE_TYPE_EVENTS : E_CAL_CLIENT_SOURCE_TYPE_TASKS;
}

std::string backendName(ESource* source, const char* extension) {
    if (!e_source_has_extension(source, extension)) return {};
    const char* name = e_source_backend_get_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, extension)));
    return name ? name : "";
}

CalendarInfo describe(ESource* source) {
    CalendarInfo info;
    info.identifier = e_source_get_uid(source);
    GCharPtr name(e_source_dup_display_name(source));
    info.title = name ? name.get() : "";
    if (const char* parent = e_source_get_parent(source)) info.parentIdentifier = parent;
    info.allowsEvents = e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR);
    info.allowsReminders = e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST);
    const char* extension = info.allowsEvents ? E_SOURCE_EXTENSION_CALENDAR : E_SOURCE_EXTENSION_TASK_LIST;
    if (info.allowsEvents || info.allowsReminders) {
        GCharPtr color(e_source_selectable_dup_color(E_SOURCE_SELECTABLE(e_source_get_extension(source, extension))));
        if (color && *color) info.color = color.get();
    }
    const std::string backend = backendName(source, extension);
    info.isSubscribed = backend == "webcal";
    info.allowsContentModifications = backend != "webcal" && backend != "contacts" && backend != "weather";
    // iCalendar's TRANSP holds busy and free only.
    info.supportedAvailabilities = info.allowsEvents ? (availabilityBusy | availabilityFree) : 0;
    return info;
}

// What the service is asked for: the components that may occur between `start` and `end`.
// Asked whether a series occurs in a range, the service walks its occurrences through
// the range: for an endless series and the widest range a script can give, seconds of
// its time, and a minute on a busy machine. A range wider than the span a series is
// expanded over here therefore takes every series unasked (the expansion below bounds
// each one and drops those with nothing in the range) and only tests single events.
std::string occurrenceQuery(Date start, Date end) {
    const std::string range = "(occur-in-time-range? (make-time \"" + ical::utcText(ical::secondsOf(start) - kZoneMargin, false) +
                              "\") (make-time \"" + ical::utcText(ical::secondsOf(end) + 1 + kZoneMargin, false) + "\"))";
    if (!(ical::secondsOf(end) - ical::secondsOf(start) > kMaximumExpansionSeconds)) return range;
    return "(or (has-recurrences?) " + range + ")";
}

// The addresses of the user's mail identities, their aliases included: an attendee
// with one of them is the user.
std::set<std::string> userAddresses(ESourceRegistry* registry) {
    std::set<std::string> addresses;
    GListPtr<g_object_unref> identities(e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    for (GList* l = identities.get(); l; l = l->next) {
        auto* identity = static_cast<ESourceMailIdentity*>(e_source_get_extension(E_SOURCE(l->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        GCharPtr address(e_source_mail_identity_dup_address(identity));
        if (address && *address.get()) addresses.insert(ical::comparableAddress(address.get()));
        if (GHashTable* aliases = e_source_mail_identity_get_aliases_as_hash_table(identity)) {
            GHashTableIter iter;
            gpointer key = nullptr;
            g_hash_table_iter_init(&iter, aliases);
            while (g_hash_table_iter_next(&iter, &key, nullptr))
                if (key && *static_cast<const char*>(key)) addresses.insert(ical::comparableAddress(static_cast<const char*>(key)));
            g_hash_table_unref(aliases);
        }
    }
    return addresses;
}

// Asked only for events with attendees.
std::set<std::string> currentUserAddresses() { return userAddresses(EdsConnection::shared().registry(unavailable()).get()); }

using Occurrence = std::function<bool(ICalComponent*, ICalTime* start, ICalTime* end)>;

// The occurrences of a series between `from` and `to` (seconds), with its detached
// occurrences in place of its own, as the service hands them out; `each` answers
// whether to go on. The service expands nothing before 1970 (it refuses a negative
// start), so a range that begins earlier is expanded here in the same way.
void expandSeries(ECalClient* client, ICalComponent* comp, double from, double to, const Occurrence& each) {
    auto instance = +[](ICalComponent* c, ICalTime* s, ICalTime* e, gpointer data, GCancellable*, GError**) -> gboolean {
        return (*static_cast<const Occurrence*>(data))(c, s, e);
    };
    if (from >= 0) {
        e_cal_client_generate_instances_for_object_sync(client, comp, time_t(from), time_t(to), nullptr, instance,
                                                        const_cast<Occurrence*>(&each));
        return;
    }
    // The detached occurrences, by the instant their RECURRENCE-ID names.
    GSList* objects = nullptr;
    e_cal_client_get_objects_for_uid_sync(client, i_cal_component_get_uid(comp), &objects, nullptr, nullptr);
    ObjectList owned(objects, &e_util_free_nullable_object_slist);
    std::map<double, ICalComponent*> detached;
    for (GSList* l = objects; l; l = l->next) {
        ICalComponent* one = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(l->data));
        auto rid = adoptRef(i_cal_component_get_recurrenceid(one));
        if (rid && !i_cal_time_is_null_time(rid.get()))
            detached.emplace(ical::instantOf(rid.get(), ical::zoneOfTzid(client, ical::tzidOf(one, I_CAL_RECURRENCEID_PROPERTY).c_str())),
                             one);
    }
    const Occurrence handOutDetached = [&each](ICalComponent* one, ICalTime*, ICalTime*) {
        auto start = adoptRef(i_cal_component_get_dtstart(one));
        if (!start || i_cal_time_is_null_time(start.get())) return true;
        return each(one, start.get(), ical::endOf(one, start.get()).get());
    };
    struct Expansion {
        ICalTimezone* zone;  // of the series' start
        std::map<double, ICalComponent*>* detached;
        const Occurrence* each;
        const Occurrence* handOutDetached;
    } expansion{ical::zoneOfTzid(client, ical::tzidOf(comp, I_CAL_DTSTART_PROPERTY).c_str()), &detached, &each, &handOutDetached};
    auto start = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(from), FALSE, i_cal_timezone_get_utc_timezone()));
    auto end = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(to), FALSE, i_cal_timezone_get_utc_timezone()));
    e_cal_recur_generate_instances_sync(
        comp, start.get(), end.get(),
        +[](ICalComponent* c, ICalTime* s, ICalTime* e, gpointer data, GCancellable*, GError**) -> gboolean {
            auto* x = static_cast<Expansion*>(data);
            if (auto found = x->detached->find(ical::instantOf(s, x->zone)); found != x->detached->end()) {
                ICalComponent* one = found->second;
                x->detached->erase(found);
                return (*x->handOutDetached)(one, nullptr, nullptr);
            }
            return (*x->each)(c, s, e);
        },
        &expansion,
        +[](const gchar* tzid, gpointer data, GCancellable*, GError**) { return ical::zoneOfTzid(static_cast<ECalClient*>(data), tzid); },
        client, ical::localZone(), nullptr, nullptr);
    // Detached occurrences whose own place in the series lies outside the range.
    for (const auto& [rid, one] : detached)
        if (!handOutDetached(one, nullptr, nullptr)) break;
}

// The order of a range's events: by start, then end (an event without one ends where
// it starts), then title. An instant that is no number sorts last.
bool startsEarlier(const EventRecord& a, const EventRecord& b) {
    auto instant = [](const std::optional<Date>& date) {
        const double milliseconds = date ? millisecondsOf(*date) : std::numeric_limits<double>::infinity();
        return std::isnan(milliseconds) ? std::numeric_limits<double>::infinity() : milliseconds;
    };
    const double aStart = instant(a.start), bStart = instant(b.start);
    if (aStart != bStart) return aStart < bStart;
    const double aEnd = instant(a.end ? a.end : a.start), bEnd = instant(b.end ? b.end : b.start);
    if (aEnd != bEnd) return aEnd < bEnd;
    return a.title.value_or(std::string()) < b.title.value_or(std::string());
}

class EdsEventStore final : public EventStore {
public:
    void checkAvailable() override {
        auto& eds = EdsConnection::shared();
        eds.preflight("org.gnome.evolution.dataserver.Sources5", unavailable());
        eds.preflight("org.gnome.evolution.dataserver.Calendar8", unavailable());
    }

    std::vector<CalendarInfo> calendars(EntityType type) override {
        auto registry = EdsConnection::shared().registry(unavailable());
        GListPtr<g_object_unref> list(e_source_registry_list_enabled(registry.get(), extensionName(type)));
        std::vector<CalendarInfo> result;
        for (GList* l = list.get(); l; l = l->next) result.push_back(describe(E_SOURCE(l->data)));
        // The registry keeps no order of its own: list by title, then identifier.
        std::stable_sort(result.begin(), result.end(), [](const CalendarInfo& a, const CalendarInfo& b) {
            return a.title != b.title ? a.title < b.title : a.identifier < b.identifier;
        });
        return result;
    }

    std::optional<CalendarInfo> calendar(const std::string& identifier) override {
        auto source = EdsConnection::shared().source(identifier, unavailable());
        if (!source) return std::nullopt;
        return describe(source.get());
    }

    std::optional<CalendarInfo> defaultCalendar(EntityType type) override {
        auto registry = EdsConnection::shared().registry(unavailable());
        auto source = adoptRef(type == EntityType::event ? e_source_registry_ref_default_calendar(registry.get())
                                                         : e_source_registry_ref_default_task_list(registry.get()));
        if (!source || !e_source_has_extension(source.get(), extensionName(type))) return std::nullopt;
        return describe(source.get());
    }

    std::vector<SourceInfo> sources() override {
        auto registry = EdsConnection::shared().registry(unavailable());
        std::set<std::string> parents;
        std::vector<SourceInfo> result;
        for (const char* extension : {E_SOURCE_EXTENSION_CALENDAR, E_SOURCE_EXTENSION_TASK_LIST}) {
            GListPtr<g_object_unref> list(e_source_registry_list_sources(registry.get(), extension));
            for (GList* l = list.get(); l; l = l->next)
                if (const char* parent = e_source_get_parent(E_SOURCE(l->data))) parents.insert(parent);
        }
        for (const auto& uid : parents) {
            auto source = adoptRef(e_source_registry_ref_source(registry.get(), uid.c_str()));
            if (!source) continue;
            GCharPtr name(e_source_dup_display_name(source.get()));
            const std::string backend = backendName(source.get(), E_SOURCE_EXTENSION_COLLECTION);
            result.push_back({uid, name ? name.get() : "", backend == "caldav" || backend == "webdav"});
        }
        return result;
    }

    CalendarInfo createCalendar(EntityType type, const std::string& title, const std::string& sourceIdentifier) override {
        auto& eds = EdsConnection::shared();
        auto registry = eds.registry(unavailable());
        GErrorHolder error;
        auto source = adoptRef(e_source_new(nullptr, nullptr, error.out()));
        EdsConnection::check(error, "Could not create the calendar.");
        e_source_set_parent(source.get(), sourceIdentifier.c_str());
        e_source_set_display_name(source.get(), title.c_str());
        auto* extension = E_SOURCE_BACKEND(e_source_get_extension(source.get(), extensionName(type)));
        auto parent = eds.source(sourceIdentifier, unavailable());
        if (!parent) throw PimError("Could not find the account of the new calendar.");
        if (sourceIdentifier == "local-stub") {
            e_source_backend_set_backend_name(extension, "local");
            e_source_registry_commit_source_sync(registry.get(), source.get(), nullptr, error.out());
        } else {
            e_source_backend_set_backend_name(extension, backendName(parent.get(), E_SOURCE_EXTENSION_COLLECTION).c_str());
            e_source_remote_create_sync(parent.get(), source.get(), nullptr, error.out());
        }
        EdsConnection::check(error, "Could not create the calendar.");
        return describe(source.get());
    }

    void saveCalendar(const CalendarInfo& calendar) override {
        auto source = EdsConnection::shared().source(calendar.identifier, unavailable());
        if (!source) throw PimError("The calendar was not found in the store.");
        e_source_set_display_name(source.get(), calendar.title.c_str());
        for (const char* extension : {E_SOURCE_EXTENSION_CALENDAR, E_SOURCE_EXTENSION_TASK_LIST})
            if (e_source_has_extension(source.get(), extension))
                e_source_selectable_set_color(E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), extension)),
                                              calendar.color ? calendar.color->c_str() : nullptr);
        GErrorHolder error;
        e_source_write_sync(source.get(), nullptr, error.out());
        EdsConnection::check(error, "Could not save the calendar.");
    }

    void removeCalendar(const CalendarInfo& calendar) override {
        auto source = EdsConnection::shared().source(calendar.identifier, unavailable());
        if (!source) throw PimError("The calendar was not found in the store.");
        GErrorHolder error;
        e_source_remove_sync(source.get(), nullptr, error.out());
        EdsConnection::check(error, "Could not remove the calendar.");
    }

    std::vector<EventRecord> events(Date start, Date end, const std::optional<std::vector<std::string>>& calendarIds) override {
        struct Collect final : EventReading {
            std::vector<EventRecord> events;
            void add(EventRecord&& event) override { events.push_back(std::move(event)); }
        } collect;
        events(start, end, calendarIds, collect);
        return std::move(collect.events);
    }

    void events(Date start, Date end, const std::optional<std::vector<std::string>>& calendarIds, EventReading& reading) override {
        // A range with an invalid bound (NaN) holds no event.
        if (std::isnan(millisecondsOf(start)) || std::isnan(millisecondsOf(end))) {
            reading.answered();
            return;
        }
        std::vector<std::string> ids;
        if (calendarIds) ids = *calendarIds;
        else
            for (const auto& c : calendars(EntityType::event)) ids.push_back(c.identifier);
        // Whether a read event overlaps the range, by the instants read here.
        auto overlaps = [&](const EventRecord& e) {
            if (!e.start) return false;
            const Date eventEnd = e.end.value_or(*e.start);
            const bool startsInTime = !(end < *e.start);
            const bool endsAfterStart = start < eventEnd || !(*e.start < start);
            return startsInTime && endsAfterStart;
        };
        struct Collect {
            ECalClient* client;
            const std::string* id;
            std::vector<EventRecord>* found;
            const decltype(overlaps)* inRange;
            size_t occurrences = 0;
            void add(EventRecord&& e) const {
                if ((*inRange)(e)) found->push_back(std::move(e));
            }
        };
        std::vector<EventRecord> found;
        // The answers of all calendars first, then the reading of their events: whoever
        // waits for the reading to end is told once nothing is left to wait for but it.
        std::vector<std::pair<GRef<ECalClient>, ObjectList>> answers;
        answers.reserve(ids.size());
        for (const auto& id : ids) {
            auto client = EdsConnection::shared().withReconnect([&] {
                GSList* objects = nullptr;
                auto client = clientFor(id, EntityType::event);
                if (!client) return std::make_pair(client, objects);
                GErrorHolder error;
                e_cal_client_get_object_list_sync(client.get(), occurrenceQuery(start, end).c_str(), &objects, nullptr, error.out());
                ObjectList owned(objects, &e_util_free_nullable_object_slist);
                EdsConnection::check(error, "Could not read the events.");
                return std::make_pair(client, owned.release());
            });
            answers.emplace_back(std::move(client.first), ObjectList(client.second, &e_util_free_nullable_object_slist));
        }
        reading.answered();
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string& id = ids[i];
            auto& [client, objects] = answers[i];
            if (!client) continue;
            Collect collect{client.get(), &id, &found, &overlaps};
            for (GSList* l = objects.get(); l; l = l->next) {
                auto* comp = I_CAL_COMPONENT(l->data);
                if (i_cal_component_isa(comp) != I_CAL_VEVENT_COMPONENT) continue;
                const bool detached = ical::hasProperty(comp, I_CAL_RECURRENCEID_PROPERTY);
                if (detached) continue;  // the expansion of its series hands it out
                if (ical::isRepeating(comp)) {
                    collect.occurrences = 0;
                    // Occurrences, with detached ones in place of the series' own.
                    // The expansion builds every occurrence before handing any out: a
                    // series is expanded over at most four years from where the range
                    // (or the series) starts, so a range of centuries cannot take the
                    // process's memory.
                    auto seriesStart = adoptRef(i_cal_component_get_dtstart(comp));
                    auto seriesZone = [&] { return ical::zoneOfTzid(client.get(), ical::tzidOf(comp, I_CAL_DTSTART_PROPERTY).c_str()); };
                    const double first = std::max(ical::secondsOf(start),
                                                  seriesStart ? ical::instantOf(seriesStart.get(), seriesZone()) : ical::secondsOf(start));
                    const double last = std::min(ical::secondsOf(end) + 1, first + kMaximumExpansionSeconds);
                    if (last <= first) continue;
                    // The expansion too reads its bounds in a zone of its own: without the
                    // margin it left out a series' first occurrence, and any that began
                    // within a zone's offset of the range's start.
                    expandSeries(client.get(), comp, first - kZoneMargin, last + kZoneMargin, [&](ICalComponent* c, ICalTime* s, ICalTime* e) {
                        collect.add(ical::eventOf(collect.client, c, s, e, *collect.id, currentUserAddresses));
                        // A series without end over a range of centuries would take the
                        // process's memory: one series gives at most this many occurrences.
                        return ++collect.occurrences < kMaximumOccurrencesPerSeries;
                    });
                    continue;
                }
                auto dtstart = adoptRef(i_cal_component_get_dtstart(comp));
                auto dtend = ical::endOf(comp, dtstart.get());
                // The list's components are its own; an occurrence's belong to the expansion.
                collect.add(ical::eventOf(client.get(), comp, dtstart.get(), dtend.get(), id, currentUserAddresses, dtstart.get(), true));
            }
        }
        // The service answers in the order it keeps its objects, calendar by calendar, and
        // a series' occurrences after it; scripts list a range's events as they get them,
        // as the calendars of phones hand them out: by start, then end, then title.
        std::stable_sort(found.begin(), found.end(), startsEarlier);
        for (auto& event : found) reading.add(std::move(event));
    }

    void saveEvent(EventRecord& event) override {
        if (!event.calendarId) throw PimError("No calendar has been set.");
        if (!event.start || !event.end) throw PimError("The event needs a start date and an end date.");
        // Before the order: an invalid date compares as neither before nor after.
        ical::storableSeconds(*event.start);
        ical::storableSeconds(*event.end);
        if (millisecondsOf(*event.end) < millisecondsOf(*event.start)) throw PimError("The start date must be before the end date.");
        EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(*event.calendarId, EntityType::event);
            if (!client) throw PimError("The calendar of the event was not found in the store.");
            auto comp = event.icalText.empty() && event.storedComponent ? event.storedComponent->copy()
                                                                        : ical::componentFor(event.icalText, I_CAL_VEVENT_COMPONENT);
            ICalTimezone* zone = nullptr;
            if (event.timeZone) {
                zone = ical::zoneNamed(*event.timeZone);
                if (!zone) throw PimError("Unknown time zone: " + *event.timeZone);
            }
            GErrorHolder error;
            if (zone && zone != i_cal_timezone_get_utc_timezone()) {
                e_cal_client_add_timezone_sync(client.get(), zone, nullptr, error.out());
                EdsConnection::check(error, "Could not save the time zone of the event.");
            }
            const bool occurrence = event.recurrenceId.has_value() && event.savedCalendarId == *event.calendarId;
            ical::writeEvent(comp.get(), event, zone, occurrence);

            if (event.savedCalendarId.empty() || event.uid.empty()) {
                gchar* uid = nullptr;
                e_cal_client_create_object_sync(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, error.out());
                GCharPtr owned(uid);
                EdsConnection::check(error, "Could not save the event.");
                if (owned) event.uid = owned.get();
                else if (const char* u = i_cal_component_get_uid(comp.get())) event.uid = u;
            } else if (event.savedCalendarId != *event.calendarId) {
                // Moved to another calendar. A save covers this occurrence only, as it
                // does within a calendar: an occurrence of a series leaves it and becomes
                // an event of its own there, and the series stays where it is with its own
                // dates. (Its component is the occurrence's: the series' rules with the
                // occurrence's start, which would re-base the whole series.) A single
                // event goes there whole.
                const bool oneOccurrence = event.recurrenceId.has_value();
                GCharPtr movedUid;
                if (oneOccurrence) {
                    for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY, I_CAL_EXRULE_PROPERTY})
                        ical::removeProperties(comp.get(), kind);
                    if (event.rrulesChanged) ical::writeRrules(comp.get(), event.rrules);
                    // The series keeps its identifier in its own calendar.
                    movedUid.reset(g_uuid_string_random());
                    i_cal_component_set_uid(comp.get(), movedUid.get());
                }
                ical::removeProperties(comp.get(), I_CAL_RECURRENCEID_PROPERTY);
                e_cal_client_create_object_sync(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, error.out());
                EdsConnection::check(error, "Could not save the event.");
                if (auto old = clientFor(event.savedCalendarId, EntityType::event)) {
                    const char* rid = oneOccurrence ? event.recurrenceId->c_str() : nullptr;
                    e_cal_client_remove_object_sync(old.get(), event.uid.c_str(), rid, rid ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL,
                                                    E_CAL_OPERATION_FLAG_NONE, nullptr, error.out());
                    EdsConnection::check(error, "Could not move the event.");
                }
                if (movedUid) event.uid = movedUid.get();
                event.recurrenceId.reset();
            } else {
                e_cal_client_modify_object_sync(client.get(), comp.get(), occurrence ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL,
                                                E_CAL_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not save the event.");
            }
            event.icalText = ical::componentText(comp.get());
            event.storedComponent.reset();
            event.savedCalendarId = *event.calendarId;
            event.rrulesChanged = false;
            return 0;
        });
    }

    void removeEvent(const EventRecord& event) override {
        if (event.uid.empty() || event.savedCalendarId.empty()) throw PimError("The event is not in the store.");
        EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(event.savedCalendarId, EntityType::event);
            if (!client) throw PimError("The calendar of the event was not found in the store.");
            GErrorHolder error;
            const char* rid = event.recurrenceId ? event.recurrenceId->c_str() : nullptr;
            e_cal_client_remove_object_sync(client.get(), event.uid.c_str(), rid, rid ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL,
                                            E_CAL_OPERATION_FLAG_NONE, nullptr, error.out());
            EdsConnection::check(error, "Could not remove the event.");
            return 0;
        });
    }

    std::vector<ReminderRecord> reminders(const std::optional<std::vector<std::string>>& calendarIds) override {
        std::vector<std::string> ids;
        if (calendarIds) ids = *calendarIds;
        else
            for (const auto& c : calendars(EntityType::reminder)) ids.push_back(c.identifier);
        std::vector<ReminderRecord> result;
        for (const auto& id : ids) {
            auto found = EdsConnection::shared().withReconnect([&] {
                std::vector<ReminderRecord> reminders;
                auto client = clientFor(id, EntityType::reminder);
                if (!client) return reminders;
                GSList* objects = nullptr;
                GErrorHolder error;
                e_cal_client_get_object_list_sync(client.get(), "#t", &objects, nullptr, error.out());
                ObjectList owned(objects, &e_util_free_nullable_object_slist);
                EdsConnection::check(error, "Could not read the reminders.");
                for (GSList* l = objects; l; l = l->next) {
                    auto* comp = I_CAL_COMPONENT(l->data);
                    if (i_cal_component_isa(comp) == I_CAL_VTODO_COMPONENT) reminders.push_back(ical::reminderOf(client.get(), comp, id));
                }
                return reminders;
            });
            result.insert(result.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        return result;
    }

    void saveReminder(ReminderRecord& r) override {
        if (!r.calendarId) throw PimError("No calendar has been set.");
        EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(*r.calendarId, EntityType::reminder);
            if (!client) throw PimError("The list of the reminder was not found in the store.");
            auto comp = ical::componentFor(r.icalText, I_CAL_VTODO_COMPONENT);
            ical::writeReminder(comp.get(), r);
            GErrorHolder error;
            if (r.savedCalendarId.empty() || r.uid.empty()) {
                gchar* uid = nullptr;
                e_cal_client_create_object_sync(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, error.out());
                GCharPtr owned(uid);
                EdsConnection::check(error, "Could not save the reminder.");
                if (owned) r.uid = owned.get();
                else if (const char* u = i_cal_component_get_uid(comp.get())) r.uid = u;
            } else if (r.savedCalendarId != *r.calendarId) {
                e_cal_client_create_object_sync(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, error.out());
                EdsConnection::check(error, "Could not save the reminder.");
                if (auto old = clientFor(r.savedCalendarId, EntityType::reminder)) {
                    e_cal_client_remove_object_sync(old.get(), r.uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                                    nullptr, error.out());
                    EdsConnection::check(error, "Could not move the reminder.");
                }
            } else {
                e_cal_client_modify_object_sync(client.get(), comp.get(), E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                error.out());
                EdsConnection::check(error, "Could not save the reminder.");
            }
            r.icalText = ical::componentText(comp.get());
            r.savedCalendarId = *r.calendarId;
            r.rrulesChanged = false;
            r.alarmsChanged = false;
            if (auto created = ical::utcDateOf(comp.get(), I_CAL_CREATED_PROPERTY)) r.creationDate = created;
            return 0;
        });
    }

    void removeReminder(const ReminderRecord& r) override {
        if (r.uid.empty() || r.savedCalendarId.empty()) throw PimError("The reminder is not in the store.");
        EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(r.savedCalendarId, EntityType::reminder);
            if (!client) throw PimError("The list of the reminder was not found in the store.");
            GErrorHolder error;
            e_cal_client_remove_object_sync(client.get(), r.uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                            nullptr, error.out());
            EdsConnection::check(error, "Could not remove the reminder.");
            return 0;
        });
    }

    std::string storedComponent(const std::string& calendarId, const std::string& uid) override {
        return EdsConnection::shared().withReconnect([&] {
            auto source = EdsConnection::shared().source(calendarId, unavailable());
            if (!source) throw PimError("The calendar was not found in the store.");
            const EntityType type = e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR) ? EntityType::event
                                                                                                      : EntityType::reminder;
            auto client = clientFor(calendarId, type);
            GErrorHolder error;
            GSList* objects = nullptr;
            e_cal_client_get_objects_for_uid_sync(client.get(), uid.c_str(), &objects, nullptr, error.out());
            ObjectList owned(objects, &e_util_free_nullable_object_slist);
            EdsConnection::check(error, "Could not read the component.");
            std::string result;
            for (GSList* l = objects; l; l = l->next) {
                GCharPtr one(e_cal_component_get_as_string(E_CAL_COMPONENT(l->data)));
                if (one) result += one.get();
            }
            return result;
        });
    }

private:
    GRef<ECalClient> clientFor(const std::string& calendarId, EntityType type) {
        auto& eds = EdsConnection::shared();
        auto source = eds.source(calendarId, unavailable());
        if (!source || !e_source_has_extension(source.get(), extensionName(type))) return {};
        auto client = eds.calendarClient(source.get(), clientType(type));
        // Floating times read in the user's zone. Setting it copies the zone's whole
        // definition, so only when it changed.
        ICalTimezone* local = ical::localZone();
        ICalTimezone* current = e_cal_client_get_default_timezone(client.get());
        const char* currentId = current ? i_cal_timezone_get_tzid(current) : nullptr;
        const char* localId = i_cal_timezone_get_tzid(local);
        if (!currentId || !localId || std::strcmp(currentId, localId) != 0) e_cal_client_set_default_timezone(client.get(), local);
        return client;
    }
};

}  // namespace

std::shared_ptr<EventStore> sharedEventStore() {
    static std::shared_ptr<EventStore> store = std::make_shared<EdsEventStore>();
    return store;
}

}  // namespace velmora

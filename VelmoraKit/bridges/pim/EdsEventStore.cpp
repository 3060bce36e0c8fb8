// The event store over Evolution Data Server: calendars are sources with a calendar
// or task-list extension, events VEVENTs and reminders VTODOs of their clients.

#include "EdsConnection.h"
#include "EventStore.h"
#include "LocalCalendar.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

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

// Seconds and ICalTime. iCalendar holds the years 1 to 9999; a script's Date may lie
// far outside them (or be invalid), so instants are clamped before they reach it.
double secondsOf(Date d) {
    const double seconds = std::floor(millisecondsOf(d) / 1000.0);
    if (std::isnan(seconds)) return 0;
    return std::clamp(seconds, -62135596800.0, 253402300799.0);
}
Date dateOfSeconds(double s) { return dateFromMilliseconds(s * 1000.0); }

// What a save writes: libical holds the years 1 to 3000 only and writes a later time
// out as 00000000T000000, which the service drops with its property (an event without
// its dates, a reminder without its due date). A date outside those years, or an
// invalid one, is refused instead of being stored without it or as another date.
constexpr double kFirstStorableSecond = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double kLastStorableSecond = 32535215999.0;    // 3000-12-31T23:59:59Z

PimError unstorableDate() { return PimError("The date is not valid. Calendars hold dates from the year 1 to the year 3000."); }

double storableSeconds(Date d) {
    const double seconds = std::floor(millisecondsOf(d) / 1000.0);
    if (!(seconds >= kFirstStorableSecond && seconds <= kLastStorableSecond)) throw unstorableDate();
    return seconds;
}

// A time as made for a zone (or a day) may still fall in the year 0 or 3001 there.
void checkStorable(ICalTime* time) {
    if (!i_cal_time_is_valid_time(time) || i_cal_time_get_year(time) < 1) throw unstorableDate();
}

// A built-in zone by location or by TZID. Finding one walks every zone the library
// knows, comparing names, and every event read asks: each name is looked up once and
// its answer kept (built-in zones live as long as the process).
ICalTimezone* builtinZone(const char* name, bool byTzid) {
    static std::mutex mutex;
    static std::map<std::string, ICalTimezone*, std::less<>> found[2];
    std::lock_guard lock(mutex);
    auto& cache = found[byTzid ? 1 : 0];
    if (auto it = cache.find(std::string_view(name)); it != cache.end()) return it->second;
    ICalTimezone* zone = byTzid ? i_cal_timezone_get_builtin_timezone_from_tzid(name) : i_cal_timezone_get_builtin_timezone(name);
    if (cache.size() < 1024) cache.emplace(name, zone);  // names come from calendars: bounded
    return zone;
}

ICalTimezone* zoneNamed(const std::string& identifier) {
    if (identifier == "UTC" || identifier == "Etc/UTC") return i_cal_timezone_get_utc_timezone();
    return builtinZone(identifier.c_str(), false);
}

ICalTimezone* localZone() {
    ICalTimezone* zone = zoneNamed(LocalCalendar::localZoneIdentifier());
    return zone ? zone : i_cal_timezone_get_utc_timezone();
}

// The zone a TZID names: a built-in zone by its identifier or location, else one the
// calendar holds.
ICalTimezone* zoneOfTzid(ECalClient* client, const char* tzid) {
    if (!tzid || !*tzid) return nullptr;
    if (ICalTimezone* zone = builtinZone(tzid, true)) return zone;
    if (ICalTimezone* zone = builtinZone(tzid, false)) return zone;
    if (client) {
        ICalTimezone* zone = nullptr;
        if (e_cal_client_get_timezone_sync(client, tzid, &zone, nullptr, nullptr) && zone) return zone;
    }
    return nullptr;
}

std::string zoneIdentifier(ICalTimezone* zone) {
    if (!zone) return {};
    if (zone == i_cal_timezone_get_utc_timezone()) return "UTC";
    if (const char* location = i_cal_timezone_get_location(zone); location && *location) return location;
    const char* tzid = i_cal_timezone_get_tzid(zone);
    std::string id = tzid ? tzid : "";
    const std::string prefix = "/freeassociation.sourceforge.net/";
    if (id.rfind(prefix, 0) == 0) id.erase(0, prefix.size());
    return id;
}

// The instant of an iCalendar time: UTC, in its own zone, in the zone its TZID names,
// or (floating, dates) in the local zone.
double instantOf(ICalTime* time, ICalTimezone* tzidZone) {
    ICalTimezone* zone = nullptr;
    if (i_cal_time_is_utc(time)) zone = i_cal_timezone_get_utc_timezone();
    else if (ICalTimezone* own = i_cal_time_get_timezone(time)) zone = own;
    else if (tzidZone && !i_cal_time_is_date(time)) zone = tzidZone;
    else zone = localZone();
    return double(i_cal_time_as_timet_with_zone(time, zone));
}

std::string utcText(double seconds, bool isDate) {
    seconds = std::clamp(seconds, -62135596800.0, 253402300799.0);
    auto time = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(seconds), isDate, isDate ? localZone() : i_cal_timezone_get_utc_timezone()));
    GCharPtr text(i_cal_time_as_ical_string(time.get()));
    return text ? text.get() : "";
}

// What the service is asked for: the components that may occur between `start` and `end`.
// Asked whether a series occurs in a range, the service walks its occurrences through
// the range: for an endless series and the widest range a script can give, seconds of
// its time, and a minute on a busy machine. A range wider than the span a series is
// expanded over here therefore takes every series unasked (the expansion below bounds
// each one and drops those with nothing in the range) and only tests single events.
std::string occurrenceQuery(Date start, Date end) {
    const std::string range = "(occur-in-time-range? (make-time \"" + utcText(secondsOf(start) - kZoneMargin, false) +
                              "\") (make-time \"" + utcText(secondsOf(end) + 1 + kZoneMargin, false) + "\"))";
    if (!(secondsOf(end) - secondsOf(start) > kMaximumExpansionSeconds)) return range;
    return "(or (has-recurrences?) " + range + ")";
}

// Reading goes to the library's own structures: each object the GObject layer hands
// out is an allocation and a registration of its own, and reading events asked for
// several of them per event. The two layers number property kinds alike.
icalcomponent* nativeOf(ICalComponent* comp) { return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(comp))); }

icalproperty* firstProperty(ICalComponent* comp, ICalPropertyKind kind) {
    return icalcomponent_get_first_property(nativeOf(comp), static_cast<icalproperty_kind>(kind));
}
static_assert(int(I_CAL_SUMMARY_PROPERTY) == int(ICAL_SUMMARY_PROPERTY) && int(I_CAL_LOCATION_PROPERTY) == int(ICAL_LOCATION_PROPERTY) &&
              int(I_CAL_DESCRIPTION_PROPERTY) == int(ICAL_DESCRIPTION_PROPERTY) && int(I_CAL_DTSTART_PROPERTY) == int(ICAL_DTSTART_PROPERTY) &&
              int(I_CAL_DUE_PROPERTY) == int(ICAL_DUE_PROPERTY) && int(I_CAL_RRULE_PROPERTY) == int(ICAL_RRULE_PROPERTY) &&
              int(I_CAL_RDATE_PROPERTY) == int(ICAL_RDATE_PROPERTY) && int(I_CAL_RECURRENCEID_PROPERTY) == int(ICAL_RECURRENCEID_PROPERTY) &&
              int(I_CAL_ATTENDEE_PROPERTY) == int(ICAL_ATTENDEE_PROPERTY) && int(I_CAL_TRANSP_PROPERTY) == int(ICAL_TRANSP_PROPERTY) &&
              int(I_CAL_TRANSP_TRANSPARENT) == int(ICAL_TRANSP_TRANSPARENT));

std::optional<std::string> propertyText(ICalComponent* comp, ICalPropertyKind kind) {
    icalproperty* prop = firstProperty(comp, kind);
    if (!prop) return std::nullopt;
    icalvalue* value = icalproperty_get_value(prop);
    if (!value) return std::nullopt;
    const char* text = icalvalue_get_text(value);
    if (!text) return std::nullopt;
    return std::string(text);
}

void removeProperties(ICalComponent* comp, ICalPropertyKind kind) {
    while (auto prop = adoptRef(i_cal_component_get_first_property(comp, kind))) i_cal_component_remove_property(comp, prop.get());
}

void setText(ICalComponent* comp, ICalPropertyKind kind, std::optional<std::string> text) {
    removeProperties(comp, kind);
    if (!text) return;
    // iCalendar text cannot hold NUL; dropping it keeps the rest of the text.
    std::string clean = *text;
    std::erase(clean, '\0');
    text = clean;
    ICalProperty* prop = nullptr;
    switch (kind) {
    case I_CAL_SUMMARY_PROPERTY: prop = i_cal_property_new_summary(text->c_str()); break;
    case I_CAL_LOCATION_PROPERTY: prop = i_cal_property_new_location(text->c_str()); break;
    case I_CAL_DESCRIPTION_PROPERTY: prop = i_cal_property_new_description(text->c_str()); break;
    default: return;
    }
    i_cal_component_take_property(comp, prop);
}

std::vector<std::string> rrulesOf(ICalComponent* comp) {
    std::vector<std::string> rules;
    if (!firstProperty(comp, I_CAL_RRULE_PROPERTY)) return rules;
    for (auto prop = adoptRef(i_cal_component_get_first_property(comp, I_CAL_RRULE_PROPERTY)); prop;
         prop = adoptRef(i_cal_component_get_next_property(comp, I_CAL_RRULE_PROPERTY))) {
        auto rule = adoptRef(i_cal_property_get_rrule(prop.get()));
        if (!rule) continue;
        GCharPtr text(i_cal_recurrence_to_string(rule.get()));
        if (text) rules.emplace_back(text.get());
    }
    return rules;
}

// The parts of a rule's text, each name with its values; an interval of 1 is the
// interval of a rule that names none.
std::map<std::string, std::set<std::string>, std::less<>> ruleParts(std::string_view text) {
    std::map<std::string, std::set<std::string>, std::less<>> parts;
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view part = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t equals = part.find('=');
        auto& values = parts[std::string(part.substr(0, equals))];
        for (std::string_view list = equals == std::string_view::npos ? "" : part.substr(equals + 1); !list.empty();) {
            const size_t comma = std::min(list.find(','), list.size());
            values.emplace(list.substr(0, comma));
            list.remove_prefix(std::min(comma + 1, list.size()));
        }
    }
    parts.try_emplace("INTERVAL", std::set<std::string>{"1"});
    return parts;
}

// Whether every value of the rule's numbered lists lies in the range iCalendar gives it.
// libical keeps a value past it (a 13th month, a 54th week) as written, but then expands
// the rule into its first occurrence only.
bool listsInRange(const std::map<std::string, std::set<std::string>, std::less<>>& parts) {
    struct Range {
        const char* name;
        int largest;
        bool negative;  // counted from the end too
    };
    static constexpr Range ranges[] = {
        {"BYMONTH", 12, false}, {"BYWEEKNO", 53, true}, {"BYYEARDAY", 366, true}, {"BYMONTHDAY", 31, true}, {"BYSETPOS", 366, true}};
    for (const auto& range : ranges) {
        auto found = parts.find(range.name);
        if (found == parts.end()) continue;
        for (const auto& text : found->second) {
            int value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size()) return false;
            if (value == 0 || value > range.largest || value < (range.negative ? -range.largest : 1)) return false;
        }
    }
    return true;
}

void writeRrules(ICalComponent* comp, const std::vector<std::string>& rules) {
    removeProperties(comp, I_CAL_RRULE_PROPERTY);
    for (const auto& text : rules) {
        auto rule = adoptRef(i_cal_recurrence_new_from_string(text.c_str()));
        // libical reads a rule it cannot hold as no rule at all, or as another rule (its
        // interval is 16 bits wide: 70000 days become 4464), and the service drops or
        // keeps that: the event would stop repeating, or repeat otherwise, with the save
        // reported done. The rule must read back as it was written, and mean a repetition.
        GCharPtr back(rule ? i_cal_recurrence_to_string(rule.get()) : nullptr);
        const auto parts = ruleParts(text);
        if (!back || ruleParts(back.get()) != parts || !listsInRange(parts)) throw PimError("Invalid recurrence rule: " + text);
        i_cal_component_take_property(comp, i_cal_property_new_rrule(rule.get()));
    }
}

// The TZID parameter of a date property.
std::string tzidOf(ICalComponent* comp, ICalPropertyKind kind) {
    icalproperty* prop = firstProperty(comp, kind);
    if (!prop) return {};
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    if (!param) return {};
    const char* tzid = icalparameter_get_tzid(param);
    return tzid ? tzid : "";
}

// Writes a date property: a DATE, a DATE-TIME in `zone` (with its TZID), in UTC, or floating.
void setTime(ICalComponent* comp, ICalPropertyKind kind, ICalTime* value, ICalTimezone* zone) {
    removeProperties(comp, kind);
    ICalProperty* prop = nullptr;
    switch (kind) {
    case I_CAL_DTSTART_PROPERTY: prop = i_cal_property_new_dtstart(value); break;
    case I_CAL_DTEND_PROPERTY: prop = i_cal_property_new_dtend(value); break;
    case I_CAL_DUE_PROPERTY: prop = i_cal_property_new_due(value); break;
    case I_CAL_RECURRENCEID_PROPERTY: prop = i_cal_property_new_recurrenceid(value); break;
    default: return;
    }
    if (zone && zone != i_cal_timezone_get_utc_timezone() && !i_cal_time_is_date(value) && !i_cal_time_is_utc(value)) {
        i_cal_property_take_parameter(prop, i_cal_parameter_new_tzid(i_cal_timezone_get_tzid(zone)));
    }
    i_cal_component_take_property(comp, prop);
}

// An address as attendees and identities compare: without a "mailto:" and in one case.
std::string comparableAddress(std::string_view address) {
    constexpr std::string_view scheme = "mailto:";
    if (address.size() >= scheme.size() && g_ascii_strncasecmp(address.data(), scheme.data(), scheme.size()) == 0)
        address.remove_prefix(scheme.size());
    GCharPtr lower(g_ascii_strdown(address.data(), gssize(address.size())));
    return lower.get();
}

// The addresses of the user's mail identities, their aliases included: an attendee
// with one of them is the user.
std::set<std::string> userAddresses(ESourceRegistry* registry) {
    std::set<std::string> addresses;
    GListPtr<g_object_unref> identities(e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    for (GList* l = identities.get(); l; l = l->next) {
        auto* identity = static_cast<ESourceMailIdentity*>(e_source_get_extension(E_SOURCE(l->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        GCharPtr address(e_source_mail_identity_dup_address(identity));
        if (address && *address.get()) addresses.insert(comparableAddress(address.get()));
        if (GHashTable* aliases = e_source_mail_identity_get_aliases_as_hash_table(identity)) {
            GHashTableIter iter;
            gpointer key = nullptr;
            g_hash_table_iter_init(&iter, aliases);
            while (g_hash_table_iter_next(&iter, &key, nullptr))
                if (key && *static_cast<const char*>(key)) addresses.insert(comparableAddress(static_cast<const char*>(key)));
            g_hash_table_unref(aliases);
        }
    }
    return addresses;
}

// A parameter an attendee leaves out has iCalendar's default: needs-action, a required
// participant, an individual.
Attendee attendeeOf(ICalProperty* prop, const std::set<std::string>& userAddresses) {
    Attendee a;
    if (const char* url = i_cal_property_get_attendee(prop)) a.url = url;
    a.isCurrentUser = !a.url.empty() && userAddresses.contains(comparableAddress(a.url));
    if (auto p = adoptRef(i_cal_property_get_first_parameter(prop, I_CAL_CN_PARAMETER)))
        if (const char* cn = i_cal_parameter_get_cn(p.get()); cn && *cn) a.name = cn;
    a.status = 1;
    if (auto p = adoptRef(i_cal_property_get_first_parameter(prop, I_CAL_PARTSTAT_PARAMETER))) {
        switch (i_cal_parameter_get_partstat(p.get())) {
        case I_CAL_PARTSTAT_NEEDSACTION: a.status = 1; break;
        case I_CAL_PARTSTAT_ACCEPTED: a.status = 2; break;
        case I_CAL_PARTSTAT_DECLINED: a.status = 3; break;
        case I_CAL_PARTSTAT_TENTATIVE: a.status = 4; break;
        case I_CAL_PARTSTAT_DELEGATED: a.status = 5; break;
        case I_CAL_PARTSTAT_COMPLETED: a.status = 6; break;
        case I_CAL_PARTSTAT_INPROCESS: a.status = 7; break;
        default: a.status = 0;
        }
    }
    a.type = 1;
    if (auto p = adoptRef(i_cal_property_get_first_parameter(prop, I_CAL_CUTYPE_PARAMETER))) {
        switch (i_cal_parameter_get_cutype(p.get())) {
        case I_CAL_CUTYPE_INDIVIDUAL: a.type = 1; break;
        case I_CAL_CUTYPE_ROOM: a.type = 2; break;
        case I_CAL_CUTYPE_RESOURCE: a.type = 3; break;
        case I_CAL_CUTYPE_GROUP: a.type = 4; break;
        default: a.type = 0;
        }
    }
    a.role = 1;
    if (auto p = adoptRef(i_cal_property_get_first_parameter(prop, I_CAL_ROLE_PARAMETER))) {
        switch (i_cal_parameter_get_role(p.get())) {
        case I_CAL_ROLE_REQPARTICIPANT: a.role = 1; break;
        case I_CAL_ROLE_OPTPARTICIPANT: a.role = 2; break;
        case I_CAL_ROLE_CHAIR: a.role = 3; break;
        case I_CAL_ROLE_NONPARTICIPANT: a.role = 4; break;
        default: a.role = 0;
        }
    }
    return a;
}

bool isRepeating(ICalComponent* comp) {
    for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_RECURRENCEID_PROPERTY})
        if (firstProperty(comp, kind)) return true;
    return false;
}

}  // namespace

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

StoredComponent::~StoredComponent() {
    if (!platform::MainQueue::isMainThread()) return;
    // Lives for the process: records may go during its exit.
    struct Release {
        std::mutex mutex;
        std::vector<ICalComponent*> pending;
        platform::OperationQueue queue{1, "velmora.calendar.release"};
    };
    static auto* release = new Release;
    std::lock_guard lock(release->mutex);
    if (release->pending.empty())
        release->queue.addOperation([] {
            std::vector<ICalComponent*> components;
            {
                std::lock_guard lock(release->mutex);
                components.swap(release->pending);
            }
            for (ICalComponent* component : components) g_object_unref(component);
        });
    release->pending.push_back(component_.release());
}

namespace {

// One occurrence (or a single event) as the script sees it.
// `componentStart`, when the caller has it already, is the component's own DTSTART.
// `keep`: the record keeps `comp` itself for a save, not its text.
EventRecord eventOf(ECalClient* client, ICalComponent* comp, ICalTime* start, ICalTime* end, const std::string& calendarId,
                    ICalTime* componentStart = nullptr, bool keep = false) {
    EventRecord e;
    if (const char* uid = i_cal_component_get_uid(comp)) e.uid = uid;
    e.title = propertyText(comp, I_CAL_SUMMARY_PROPERTY);
    e.location = propertyText(comp, I_CAL_LOCATION_PROPERTY);
    e.notes = propertyText(comp, I_CAL_DESCRIPTION_PROPERTY);
    const std::string tzid = tzidOf(comp, I_CAL_DTSTART_PROPERTY);
    ICalTimezone* zone = zoneOfTzid(client, tzid.c_str());
    GRef<ICalTime> ownStart;
    if (!componentStart) {
        ownStart = adoptRef(i_cal_component_get_dtstart(comp));
        componentStart = ownStart.get();
    }
    if (componentStart && i_cal_time_is_utc(componentStart)) e.timeZone = "UTC";
    else if (zone) e.timeZone = zoneIdentifier(zone);
    else if (ICalTimezone* own = start ? i_cal_time_get_timezone(start) : nullptr; own && !tzid.empty())
        e.timeZone = zoneIdentifier(own);
    e.isAllDay = start && i_cal_time_is_date(start);
    if (start) e.start = dateOfSeconds(instantOf(start, zone));
    if (end) {
        double endSeconds = instantOf(end, zone);
        // A day-long event ends where the next day begins; the script sees its last second.
        if (e.isAllDay) endSeconds -= 1;
        e.end = dateOfSeconds(endSeconds);
    }
    if (isRepeating(comp) && start) {
        auto rid = adoptRef(i_cal_component_get_recurrenceid(comp));
        if (rid && !i_cal_time_is_null_time(rid.get()))
            e.recurrenceId = utcText(instantOf(rid.get(), zoneOfTzid(client, tzidOf(comp, I_CAL_RECURRENCEID_PROPERTY).c_str())), i_cal_time_is_date(rid.get()));
        else
            e.recurrenceId = utcText(instantOf(start, zone), e.isAllDay);
    }
    e.rrules = rrulesOf(comp);
    if (firstProperty(comp, I_CAL_ATTENDEE_PROPERTY)) {
        std::vector<Attendee> attendees;
        const auto registry = EdsConnection::shared().registry(PimError::calendarServiceUnavailable());
        const std::set<std::string> user = userAddresses(registry.get());
        for (auto prop = adoptRef(i_cal_component_get_first_property(comp, I_CAL_ATTENDEE_PROPERTY)); prop;
             prop = adoptRef(i_cal_component_get_next_property(comp, I_CAL_ATTENDEE_PROPERTY)))
            attendees.push_back(attendeeOf(prop.get(), user));
        e.attendees = std::move(attendees);
    }
    e.availability = 0;
    if (icalproperty* prop = firstProperty(comp, I_CAL_TRANSP_PROPERTY))
        if (icalproperty_get_transp(prop) == ICAL_TRANSP_TRANSPARENT) e.availability = 1;
    if (keep) {
        e.storedComponent = std::make_shared<const StoredComponent>(comp);
    } else {
        GCharPtr text(i_cal_component_as_ical_string(comp));
        e.icalText = text ? text.get() : "";
    }
    e.calendarId = calendarId;
    e.savedCalendarId = calendarId;
    return e;
}

std::optional<DateComponents> componentsOf(ECalClient* client, ICalComponent* comp, ICalPropertyKind kind) {
    auto prop = adoptRef(i_cal_component_get_first_property(comp, kind));
    if (!prop) return std::nullopt;
    auto value = adoptRef(kind == I_CAL_DUE_PROPERTY ? i_cal_property_get_due(prop.get()) : i_cal_property_get_dtstart(prop.get()));
    if (!value || i_cal_time_is_null_time(value.get())) return std::nullopt;
    if (i_cal_time_is_date(value.get()))
        return DateComponents{i_cal_time_get_year(value.get()), i_cal_time_get_month(value.get()), i_cal_time_get_day(value.get()), {}, {}, {}};
    ICalTimezone* zone = zoneOfTzid(client, tzidOf(comp, kind).c_str());
    if (i_cal_time_is_utc(value.get()) || zone) {
        // A time bound to a zone reads as the user's local fields of that instant.
        return LocalCalendar::components(dateOfSeconds(instantOf(value.get(), zone)), true);
    }
    return DateComponents{i_cal_time_get_year(value.get()), i_cal_time_get_month(value.get()), i_cal_time_get_day(value.get()),
                          i_cal_time_get_hour(value.get()), i_cal_time_get_minute(value.get()), i_cal_time_get_second(value.get())};
}

std::optional<Date> utcDateOf(ICalComponent* comp, ICalPropertyKind kind) {
    auto prop = adoptRef(i_cal_component_get_first_property(comp, kind));
    if (!prop) return std::nullopt;
    auto value = adoptRef(i_cal_value_get_datetime(adoptRef(i_cal_property_get_value(prop.get())).get()));
    if (!value || i_cal_time_is_null_time(value.get())) return std::nullopt;
    return dateOfSeconds(instantOf(value.get(), nullptr));
}

ReminderRecord reminderOf(ECalClient* client, ICalComponent* comp, const std::string& calendarId) {
    ReminderRecord r;
    if (const char* uid = i_cal_component_get_uid(comp)) r.uid = uid;
    r.title = propertyText(comp, I_CAL_SUMMARY_PROPERTY);
    r.notes = propertyText(comp, I_CAL_DESCRIPTION_PROPERTY);
    r.completionDate = utcDateOf(comp, I_CAL_COMPLETED_PROPERTY);
    r.creationDate = utcDateOf(comp, I_CAL_CREATED_PROPERTY);
    r.isCompleted = r.completionDate.has_value() || i_cal_component_get_status(comp) == I_CAL_STATUS_COMPLETED;
    if (auto prop = adoptRef(i_cal_component_get_first_property(comp, I_CAL_PRIORITY_PROPERTY)))
        r.priority = i_cal_property_get_priority(prop.get());
    r.due = componentsOf(client, comp, I_CAL_DUE_PROPERTY);
    r.startDate = componentsOf(client, comp, I_CAL_DTSTART_PROPERTY);
    r.rrules = rrulesOf(comp);
    GCharPtr text(i_cal_component_as_ical_string(comp));
    r.icalText = text ? text.get() : "";
    r.calendarId = calendarId;
    r.savedCalendarId = calendarId;
    return r;
}

ICalTime* floatingTime(const DateComponents& c) {
    ICalTime* t = i_cal_time_new_null_time();
    i_cal_time_set_date(t, c.year, c.month, c.day);
    if (c.hour) {
        i_cal_time_set_time(t, *c.hour, c.minute.value_or(0), c.second.value_or(0));
        i_cal_time_set_is_date(t, FALSE);
    } else {
        i_cal_time_set_is_date(t, TRUE);
    }
    return t;
}

GRef<ICalComponent> componentFor(const std::string& icalText, ICalComponentKind kind) {
    GRef<ICalComponent> comp;
    if (!icalText.empty()) comp = adoptRef(i_cal_component_new_from_string(icalText.c_str()));
    if (!comp) {
        comp = adoptRef(i_cal_component_new(kind));
        GCharPtr uid(g_uuid_string_random());
        i_cal_component_set_uid(comp.get(), uid.get());
        auto now = adoptRef(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
        i_cal_component_take_property(comp.get(), i_cal_property_new_created(now.get()));
    }
    return comp;
}

// A component's end: DTEND, or DTSTART plus DURATION, or its start (the next day for a date).
GRef<ICalTime> endOf(ICalComponent* comp, ICalTime* start) {
    auto end = adoptRef(i_cal_component_get_dtend(comp));
    if (!end || i_cal_time_is_null_time(end.get())) {
        end = adoptRef(i_cal_time_clone(start));
        if (i_cal_time_is_date(end.get())) i_cal_time_adjust(end.get(), 1, 0, 0, 0);
    }
    return end;
}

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
            detached.emplace(instantOf(rid.get(), zoneOfTzid(client, tzidOf(one, I_CAL_RECURRENCEID_PROPERTY).c_str())), one);
    }
    const Occurrence handOutDetached = [&each](ICalComponent* one, ICalTime*, ICalTime*) {
        auto start = adoptRef(i_cal_component_get_dtstart(one));
        if (!start || i_cal_time_is_null_time(start.get())) return true;
        return each(one, start.get(), endOf(one, start.get()).get());
    };
    struct Expansion {
        ICalTimezone* zone;  // of the series' start
        std::map<double, ICalComponent*>* detached;
        const Occurrence* each;
        const Occurrence* handOutDetached;
    } expansion{zoneOfTzid(client, tzidOf(comp, I_CAL_DTSTART_PROPERTY).c_str()), &detached, &each, &handOutDetached};
    auto start = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(from), FALSE, i_cal_timezone_get_utc_timezone()));
    auto end = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(to), FALSE, i_cal_timezone_get_utc_timezone()));
    e_cal_recur_generate_instances_sync(
        comp, start.get(), end.get(),
        +[](ICalComponent* c, ICalTime* s, ICalTime* e, gpointer data, GCancellable*, GError**) -> gboolean {
            auto* x = static_cast<Expansion*>(data);
            if (auto found = x->detached->find(instantOf(s, x->zone)); found != x->detached->end()) {
                ICalComponent* one = found->second;
                x->detached->erase(found);
                return (*x->handOutDetached)(one, nullptr, nullptr);
            }
            return (*x->each)(c, s, e);
        },
        &expansion,
        +[](const gchar* tzid, gpointer data, GCancellable*, GError**) { return zoneOfTzid(static_cast<ECalClient*>(data), tzid); },
        client, localZone(), nullptr, nullptr);
    // Detached occurrences whose own place in the series lies outside the range.
    for (const auto& [rid, one] : detached)
        if (!handOutDetached(one, nullptr, nullptr)) break;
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
            EventReading* reading;
            const decltype(overlaps)* inRange;
            size_t occurrences = 0;
            void add(EventRecord&& e) const {
                if ((*inRange)(e)) reading->add(std::move(e));
            }
        };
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
            Collect collect{client.get(), &id, &reading, &overlaps};
            for (GSList* l = objects.get(); l; l = l->next) {
                auto* comp = I_CAL_COMPONENT(l->data);
                if (i_cal_component_isa(comp) != I_CAL_VEVENT_COMPONENT) continue;
                const bool detached = firstProperty(comp, I_CAL_RECURRENCEID_PROPERTY) != nullptr;
                if (detached) continue;  // the expansion of its series hands it out
                if (isRepeating(comp)) {
                    collect.occurrences = 0;
                    // Occurrences, with detached ones in place of the series' own.
                    // The expansion builds every occurrence before handing any out: a
                    // series is expanded over at most four years from where the range
                    // (or the series) starts, so a range of centuries cannot take the
                    // process's memory.
                    auto seriesStart = adoptRef(i_cal_component_get_dtstart(comp));
                    const double first = std::max(secondsOf(start),
                                                  seriesStart ? instantOf(seriesStart.get(), zoneOfTzid(client.get(), tzidOf(comp, I_CAL_DTSTART_PROPERTY).c_str()))
                                                              : secondsOf(start));
                    const double last = std::min(secondsOf(end) + 1, first + kMaximumExpansionSeconds);
                    if (last <= first) continue;
                    // The expansion too reads its bounds in a zone of its own: without the
                    // margin it left out a series' first occurrence, and any that began
                    // within a zone's offset of the range's start.
                    expandSeries(client.get(), comp, first - kZoneMargin, last + kZoneMargin, [&](ICalComponent* c, ICalTime* s, ICalTime* e) {
                        collect.add(eventOf(collect.client, c, s, e, *collect.id));
                        // A series without end over a range of centuries would take the
                        // process's memory: one series gives at most this many occurrences.
                        return ++collect.occurrences < kMaximumOccurrencesPerSeries;
                    });
                    continue;
                }
                auto dtstart = adoptRef(i_cal_component_get_dtstart(comp));
                auto dtend = endOf(comp, dtstart.get());
                // The list's components are its own; an occurrence's belong to the expansion.
                collect.add(eventOf(client.get(), comp, dtstart.get(), dtend.get(), id, dtstart.get(), true));
            }
        }
    }

    void saveEvent(EventRecord& event) override {
        if (!event.calendarId) throw PimError("No calendar has been set.");
        if (!event.start || !event.end) throw PimError("The event needs a start date and an end date.");
        // Before the order: an invalid date compares as neither before nor after.
        storableSeconds(*event.start);
        storableSeconds(*event.end);
        if (millisecondsOf(*event.end) < millisecondsOf(*event.start)) throw PimError("The start date must be before the end date.");
        EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(*event.calendarId, EntityType::event);
            if (!client) throw PimError("The calendar of the event was not found in the store.");
            auto comp = event.icalText.empty() && event.storedComponent ? event.storedComponent->copy()
                                                                        : componentFor(event.icalText, I_CAL_VEVENT_COMPONENT);
            setText(comp.get(), I_CAL_SUMMARY_PROPERTY, event.title);
            setText(comp.get(), I_CAL_LOCATION_PROPERTY, event.location);
            setText(comp.get(), I_CAL_DESCRIPTION_PROPERTY, event.notes);
            ICalTimezone* zone = nullptr;
            if (event.timeZone) {
                zone = zoneNamed(*event.timeZone);
                if (!zone) throw PimError("Unknown time zone: " + *event.timeZone);
            }
            GErrorHolder error;
            if (zone && zone != i_cal_timezone_get_utc_timezone()) {
                e_cal_client_add_timezone_sync(client.get(), zone, nullptr, error.out());
                EdsConnection::check(error, "Could not save the time zone of the event.");
            }
            // Times are made in the event's own zone, so the stored wall-clock time names
            // the instant the script gave; a floating event keeps the local wall-clock time.
            auto makeTime = [&](Date d, bool endOfAllDay) {
                const double seconds = storableSeconds(d);
                if (event.isAllDay) {
                    auto t = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(seconds), TRUE, localZone()));
                    if (endOfAllDay) i_cal_time_adjust(t.get(), 1, 0, 0, 0);
                    return t;
                }
                ICalTimezone* in = zone ? zone : localZone();
                auto t = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(seconds), FALSE, in));
                if (zone) i_cal_time_set_timezone(t.get(), zone);
                else i_cal_time_set_timezone(t.get(), nullptr);
                // In the hour that repeats when the clocks go back, the stored wall-clock
                // time reads as its later instant (the flag that tells them apart here is
                // not written): the earlier one would move by an hour, past its own end.
                // Only UTC names that instant.
                auto asRead = adoptRef(i_cal_time_clone(t.get()));
                i_cal_time_set_is_daylight(asRead.get(), FALSE);
                if (double(i_cal_time_as_timet_with_zone(asRead.get(), in)) != seconds)
                    t = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(seconds), FALSE, i_cal_timezone_get_utc_timezone()));
                return t;
            };
            auto dtstart = makeTime(*event.start, false);
            auto dtend = makeTime(*event.end, true);
            if (event.isAllDay && i_cal_time_compare(dtend.get(), dtstart.get()) <= 0) {
                dtend = adoptRef(i_cal_time_clone(dtstart.get()));
                i_cal_time_adjust(dtend.get(), 1, 0, 0, 0);
            }
            checkStorable(dtstart.get());
            checkStorable(dtend.get());
            setTime(comp.get(), I_CAL_DTSTART_PROPERTY, dtstart.get(), event.isAllDay ? nullptr : zone);
            setTime(comp.get(), I_CAL_DTEND_PROPERTY, dtend.get(), event.isAllDay ? nullptr : zone);
            removeProperties(comp.get(), I_CAL_DURATION_PROPERTY);
            removeProperties(comp.get(), I_CAL_TRANSP_PROPERTY);
            i_cal_component_take_property(comp.get(), i_cal_property_new_transp(event.availability == 1 ? I_CAL_TRANSP_TRANSPARENT
                                                                                                      : I_CAL_TRANSP_OPAQUE));
            const bool occurrence = event.recurrenceId.has_value() && event.savedCalendarId == *event.calendarId;
            if (occurrence) {
                // This occurrence only: a detached instance with its RECURRENCE-ID.
                for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY, I_CAL_EXRULE_PROPERTY})
                    removeProperties(comp.get(), kind);
                auto rid = adoptRef(i_cal_time_new_from_string(event.recurrenceId->c_str()));
                if (!i_cal_time_is_date(rid.get())) i_cal_time_set_timezone(rid.get(), i_cal_timezone_get_utc_timezone());
                setTime(comp.get(), I_CAL_RECURRENCEID_PROPERTY, rid.get(), nullptr);
                if (event.rrulesChanged) writeRrules(comp.get(), event.rrules);
            } else if (event.rrulesChanged) {
                writeRrules(comp.get(), event.rrules);
            }
            auto stamp = adoptRef(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
            removeProperties(comp.get(), I_CAL_LASTMODIFIED_PROPERTY);
            i_cal_component_take_property(comp.get(), i_cal_property_new_lastmodified(stamp.get()));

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
                        removeProperties(comp.get(), kind);
                    if (event.rrulesChanged) writeRrules(comp.get(), event.rrules);
                    // The series keeps its identifier in its own calendar.
                    movedUid.reset(g_uuid_string_random());
                    i_cal_component_set_uid(comp.get(), movedUid.get());
                }
                removeProperties(comp.get(), I_CAL_RECURRENCEID_PROPERTY);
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
            GCharPtr text(i_cal_component_as_ical_string(comp.get()));
            event.icalText = text ? text.get() : "";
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
                EdsConnection::check(error, "Could not read the reminders.");
                for (GSList* l = objects; l; l = l->next) {
                    auto* comp = I_CAL_COMPONENT(l->data);
                    if (i_cal_component_isa(comp) == I_CAL_VTODO_COMPONENT) reminders.push_back(reminderOf(client.get(), comp, id));
                }
                e_util_free_nullable_object_slist(objects);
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
            auto comp = componentFor(r.icalText, I_CAL_VTODO_COMPONENT);
            setText(comp.get(), I_CAL_SUMMARY_PROPERTY, r.title);
            setText(comp.get(), I_CAL_DESCRIPTION_PROPERTY, r.notes);
            removeProperties(comp.get(), I_CAL_COMPLETED_PROPERTY);
            removeProperties(comp.get(), I_CAL_PERCENTCOMPLETE_PROPERTY);
            removeProperties(comp.get(), I_CAL_STATUS_PROPERTY);
            if (r.isCompleted) {
                const double at = secondsOf(r.completionDate.value_or(LocalCalendar::now()));
                auto t = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(at), FALSE, i_cal_timezone_get_utc_timezone()));
                i_cal_component_take_property(comp.get(), i_cal_property_new_completed(t.get()));
                i_cal_component_take_property(comp.get(), i_cal_property_new_percentcomplete(100));
                i_cal_component_take_property(comp.get(), i_cal_property_new_status(I_CAL_STATUS_COMPLETED));
            } else {
                i_cal_component_take_property(comp.get(), i_cal_property_new_status(I_CAL_STATUS_NEEDSACTION));
            }
            // iCalendar priorities run 0 to 9; other clients refuse the file otherwise.
            removeProperties(comp.get(), I_CAL_PRIORITY_PROPERTY);
            const int priority = int(std::clamp<int64_t>(r.priority, 0, 9));
            if (priority != 0) i_cal_component_take_property(comp.get(), i_cal_property_new_priority(priority));
            if (r.due) {
                auto t = adoptRef(floatingTime(*r.due));
                checkStorable(t.get());
                setTime(comp.get(), I_CAL_DUE_PROPERTY, t.get(), nullptr);
            } else {
                removeProperties(comp.get(), I_CAL_DUE_PROPERTY);
            }
            if (r.startDate) {
                auto t = adoptRef(floatingTime(*r.startDate));
                checkStorable(t.get());
                setTime(comp.get(), I_CAL_DTSTART_PROPERTY, t.get(), nullptr);
            } else {
                removeProperties(comp.get(), I_CAL_DTSTART_PROPERTY);
            }
            if (r.alarmsChanged) {
                while (auto alarm = adoptRef(i_cal_component_get_first_component(comp.get(), I_CAL_VALARM_COMPONENT)))
                    i_cal_component_remove_component(comp.get(), alarm.get());
                if (r.alarm) {
                    ICalComponent* alarm = i_cal_component_new(I_CAL_VALARM_COMPONENT);
                    i_cal_component_take_property(alarm, i_cal_property_new_action(I_CAL_ACTION_DISPLAY));
                    auto at = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(storableSeconds(*r.alarm)), FALSE,
                                                                           i_cal_timezone_get_utc_timezone()));
                    auto trigger = adoptRef(i_cal_trigger_new_from_int(0));
                    i_cal_trigger_set_time(trigger.get(), at.get());
                    i_cal_component_take_property(alarm, i_cal_property_new_trigger(trigger.get()));
                    i_cal_component_take_property(alarm, i_cal_property_new_description(r.title.value_or("").c_str()));
                    i_cal_component_take_component(comp.get(), alarm);
                }
            }
            if (r.rrulesChanged) writeRrules(comp.get(), r.rrules);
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
            GCharPtr text(i_cal_component_as_ical_string(comp.get()));
            r.icalText = text ? text.get() : "";
            r.savedCalendarId = *r.calendarId;
            r.rrulesChanged = false;
            r.alarmsChanged = false;
            if (auto created = utcDateOf(comp.get(), I_CAL_CREATED_PROPERTY)) r.creationDate = created;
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
            EdsConnection::check(error, "Could not read the component.");
            std::string result;
            for (GSList* l = objects; l; l = l->next) {
                GCharPtr one(e_cal_component_get_as_string(E_CAL_COMPONENT(l->data)));
                if (one) result += one.get();
            }
            e_util_free_nullable_object_slist(objects);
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
        ICalTimezone* local = localZone();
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

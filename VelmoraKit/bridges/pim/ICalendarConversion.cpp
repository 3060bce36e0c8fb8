// Events and reminders to and from iCalendar components. Reading goes to the
// library's own structures where it can (see nativeOf); writing goes through the
// GObject layer, whose components the service takes.

#include "ICalendarConversion.h"
#include "LocalCalendar.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace velmora {

StoredComponent::~StoredComponent() {
    if (!platform::MainQueue::isMainThread()) return;
    // Lives for the process: records may go during its exit.
    struct Release {
        std::mutex mutex;
        std::vector<GRef<ICalComponent>> pending;
        platform::OperationQueue queue{1, "velmora.calendar.release"};
    };
    static auto* release = new Release;
    std::lock_guard lock(release->mutex);
    if (release->pending.empty())
        release->queue.addOperation([] {
            std::vector<GRef<ICalComponent>> components;
            {
                std::lock_guard lock(release->mutex);
                components.swap(release->pending);
            }
            // The components go here, on the queue's thread, outside the lock.
        });
    release->pending.push_back(std::move(component_));
}

namespace ical {

namespace {

template <typename T>
GRef<T> adoptRef(T* p) {
    return GRef<T>(p, adopt);
}

Date dateOfSeconds(double s) { return dateFromMilliseconds(s * 1000.0); }

// What a save writes: libical holds the years 1 to 3000 only and writes a later time
// out as 00000000T000000, which the service drops with its property (an event without
// its dates, a reminder without its due date). A date outside those years, or an
// invalid one, is refused instead of being stored without it or as another date.
constexpr double kFirstStorableSecond = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double kLastStorableSecond = 32535215999.0;    // 3000-12-31T23:59:59Z

PimError unstorableDate() { return PimError("The date is not valid. Calendars hold dates from the year 1 to the year 3000."); }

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

}  // namespace

// Seconds and ICalTime. iCalendar holds the years 1 to 9999; a script's Date may lie
// far outside them (or be invalid), so instants are clamped before they reach it.
double secondsOf(Date d) {
    const double seconds = std::floor(millisecondsOf(d) / 1000.0);
    if (std::isnan(seconds)) return 0;
    return std::clamp(seconds, -62135596800.0, 253402300799.0);
}

double storableSeconds(Date d) {
    const double seconds = std::floor(millisecondsOf(d) / 1000.0);
    if (!(seconds >= kFirstStorableSecond && seconds <= kLastStorableSecond)) throw unstorableDate();
    return seconds;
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

bool hasProperty(ICalComponent* comp, ICalPropertyKind kind) { return firstProperty(comp, kind) != nullptr; }

void removeProperties(ICalComponent* comp, ICalPropertyKind kind) {
    while (auto prop = adoptRef(i_cal_component_get_first_property(comp, kind))) i_cal_component_remove_property(comp, prop.get());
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

// An address as attendees and identities compare: without a "mailto:" and in one case.
std::string comparableAddress(std::string_view address) {
    constexpr std::string_view scheme = "mailto:";
    if (address.size() >= scheme.size() && g_ascii_strncasecmp(address.data(), scheme.data(), scheme.size()) == 0)
        address.remove_prefix(scheme.size());
    GCharPtr lower(g_ascii_strdown(address.data(), gssize(address.size())));
    return lower.get();
}

std::string componentText(ICalComponent* comp) {
    GCharPtr text(i_cal_component_as_ical_string(comp));
    return text ? text.get() : "";
}

bool isRepeating(ICalComponent* comp) {
    for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_RECURRENCEID_PROPERTY})
        if (firstProperty(comp, kind)) return true;
    return false;
}

EventRecord eventOf(ECalClient* client, ICalComponent* comp, ICalTime* start, ICalTime* end, const std::string& calendarId,
                    const UserAddresses& userAddresses, ICalTime* componentStart, bool keep) {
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
        const std::set<std::string> user = userAddresses();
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
        e.icalText = componentText(comp);
    }
    e.calendarId = calendarId;
    e.savedCalendarId = calendarId;
    return e;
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
    r.icalText = componentText(comp);
    r.calendarId = calendarId;
    r.savedCalendarId = calendarId;
    return r;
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

void writeEvent(ICalComponent* comp, const EventRecord& event, ICalTimezone* zone, bool occurrence) {
    setText(comp, I_CAL_SUMMARY_PROPERTY, event.title);
    setText(comp, I_CAL_LOCATION_PROPERTY, event.location);
    setText(comp, I_CAL_DESCRIPTION_PROPERTY, event.notes);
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
    setTime(comp, I_CAL_DTSTART_PROPERTY, dtstart.get(), event.isAllDay ? nullptr : zone);
    setTime(comp, I_CAL_DTEND_PROPERTY, dtend.get(), event.isAllDay ? nullptr : zone);
    removeProperties(comp, I_CAL_DURATION_PROPERTY);
    removeProperties(comp, I_CAL_TRANSP_PROPERTY);
    i_cal_component_take_property(comp, i_cal_property_new_transp(event.availability == 1 ? I_CAL_TRANSP_TRANSPARENT
                                                                                              : I_CAL_TRANSP_OPAQUE));
    if (occurrence) {
        // This occurrence only: a detached instance with its RECURRENCE-ID.
        for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY, I_CAL_EXRULE_PROPERTY})
            removeProperties(comp, kind);
        auto rid = adoptRef(i_cal_time_new_from_string(event.recurrenceId->c_str()));
        if (!i_cal_time_is_date(rid.get())) i_cal_time_set_timezone(rid.get(), i_cal_timezone_get_utc_timezone());
        setTime(comp, I_CAL_RECURRENCEID_PROPERTY, rid.get(), nullptr);
        if (event.rrulesChanged) writeRrules(comp, event.rrules);
    } else if (event.rrulesChanged) {
        writeRrules(comp, event.rrules);
    }
    auto stamp = adoptRef(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
    removeProperties(comp, I_CAL_LASTMODIFIED_PROPERTY);
    i_cal_component_take_property(comp, i_cal_property_new_lastmodified(stamp.get()));
}

void writeReminder(ICalComponent* comp, const ReminderRecord& r) {
    setText(comp, I_CAL_SUMMARY_PROPERTY, r.title);
    setText(comp, I_CAL_DESCRIPTION_PROPERTY, r.notes);
    removeProperties(comp, I_CAL_COMPLETED_PROPERTY);
    removeProperties(comp, I_CAL_PERCENTCOMPLETE_PROPERTY);
    removeProperties(comp, I_CAL_STATUS_PROPERTY);
    if (r.isCompleted) {
        const double at = secondsOf(r.completionDate.value_or(LocalCalendar::now()));
        auto t = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(at), FALSE, i_cal_timezone_get_utc_timezone()));
        i_cal_component_take_property(comp, i_cal_property_new_completed(t.get()));
        i_cal_component_take_property(comp, i_cal_property_new_percentcomplete(100));
        i_cal_component_take_property(comp, i_cal_property_new_status(I_CAL_STATUS_COMPLETED));
    } else {
        i_cal_component_take_property(comp, i_cal_property_new_status(I_CAL_STATUS_NEEDSACTION));
    }
    // iCalendar priorities run 0 to 9; other clients refuse the file otherwise.
    removeProperties(comp, I_CAL_PRIORITY_PROPERTY);
    const int priority = int(std::clamp<int64_t>(r.priority, 0, 9));
    if (priority != 0) i_cal_component_take_property(comp, i_cal_property_new_priority(priority));
    if (r.due) {
        auto t = adoptRef(floatingTime(*r.due));
        checkStorable(t.get());
        setTime(comp, I_CAL_DUE_PROPERTY, t.get(), nullptr);
    } else {
        removeProperties(comp, I_CAL_DUE_PROPERTY);
    }
    if (r.startDate) {
        auto t = adoptRef(floatingTime(*r.startDate));
        checkStorable(t.get());
        setTime(comp, I_CAL_DTSTART_PROPERTY, t.get(), nullptr);
    } else {
        removeProperties(comp, I_CAL_DTSTART_PROPERTY);
    }
    if (r.alarmsChanged) {
        while (auto alarm = adoptRef(i_cal_component_get_first_component(comp, I_CAL_VALARM_COMPONENT)))
            i_cal_component_remove_component(comp, alarm.get());
        if (r.alarm) {
            ICalComponent* alarm = i_cal_component_new(I_CAL_VALARM_COMPONENT);
            i_cal_component_take_property(alarm, i_cal_property_new_action(I_CAL_ACTION_DISPLAY));
            auto at = adoptRef(i_cal_time_new_from_timet_with_zone(time_t(storableSeconds(*r.alarm)), FALSE,
                                                                   i_cal_timezone_get_utc_timezone()));
            auto trigger = adoptRef(i_cal_trigger_new_from_int(0));
            i_cal_trigger_set_time(trigger.get(), at.get());
            i_cal_component_take_property(alarm, i_cal_property_new_trigger(trigger.get()));
            i_cal_component_take_property(alarm, i_cal_property_new_description(r.title.value_or("").c_str()));
            i_cal_component_take_component(comp, alarm);
        }
    }
    if (r.rrulesChanged) writeRrules(comp, r.rrules);
}

}  // namespace ical
}  // namespace velmora

#include "platform/UserNotificationCenter.h"

#include "platform/AppGroup.h"
#include "platform/BoundedJSON.h"
#include "platform/FileDescriptor.h"
#include "platform/OperationQueue.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unordered_map>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

// ---------------------------------------------------------------- calendar

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

std::u16string utf16(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    for (unsigned char c : text) result.push_back(char16_t(c));  // zone identifiers are ASCII
    return result;
}

// A Gregorian calendar in `timeZone` (empty: the host's), whose skipped wall times
// resolve to the first valid instant after the gap and whose repeated wall times
// resolve to their first occurrence.
Calendar openCalendar(const std::string& timeZone) {
    std::string zone = timeZone.empty() ? currentTimeZoneIdentifier() : timeZone;
    std::u16string id = utf16(zone);
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(reinterpret_cast<const UChar*>(id.c_str()), int32_t(id.size()),
                                "en_US@calendar=gregorian", UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar) throw UserNotificationCenterError("Could not open a calendar for " + zone);
    ucal_setAttribute(calendar.get(), UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
    ucal_setAttribute(calendar.get(), UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
    return calendar;
}

// Civil dates by day number (days since 1970-01-01), proleptic Gregorian.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

int weekdayOfDays(int64_t z) { return int(((z + 4) % 7 + 7) % 7) + 1; }  // 1970-01-01 was a Thursday (5)

bool inRange(const std::optional<int>& value, int low, int high) { return !value || (*value >= low && *value <= high); }

std::vector<int> candidates(const std::optional<int>& given, bool free, int count) {
    if (given) return {*given};
    if (!free) return {0};
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) all[size_t(i)] = i;
    return all;
}

constexpr int64_t searchDays = 28 * 366;

}  // namespace

std::string currentTimeZoneIdentifier() {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getHostTimeZone(buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0) return "UTC";
    std::string id;
    for (int32_t i = 0; i < length; ++i) id.push_back(char(buffer[i]));
    return id;
}

double currentTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

DateComponents dateComponentsOf(double date, const std::string& timeZone) {
    Calendar calendar = openCalendar(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), date * 1000.0, &status);
    auto field = [&](UCalendarDateFields f) { return int(ucal_get(calendar.get(), f, &status)); };
    DateComponents c;
    c.era = field(UCAL_ERA);
    c.year = field(UCAL_YEAR);
    c.month = field(UCAL_MONTH) + 1;
    c.day = field(UCAL_DATE);
    c.hour = field(UCAL_HOUR_OF_DAY);
    c.minute = field(UCAL_MINUTE);
    c.second = field(UCAL_SECOND);
    c.weekday = field(UCAL_DAY_OF_WEEK);
    if (U_FAILURE(status)) throw UserNotificationCenterError("Could not read the date's components");
    return c;
}

std::optional<double> nextMatchingDate(const DateComponents& c, double after, const std::string& timeZone) {
    if (!std::isfinite(after)) return std::nullopt;
    if (!inRange(c.month, 1, 12) || !inRange(c.day, 1, 31) || !inRange(c.hour, 0, 23) || !inRange(c.minute, 0, 59) ||
        !inRange(c.second, 0, 59) || !inRange(c.weekday, 1, 7) || !inRange(c.era, 0, 1))
        return std::nullopt;
    // Before Christ lies in the past; the search only looks ahead.
    if (c.era && *c.era == 0) return std::nullopt;

    Calendar calendar = openCalendar(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), after * 1000.0, &status);
    const int startYear = ucal_get(calendar.get(), UCAL_YEAR, &status);
    const int startMonth = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    const int startDay = ucal_get(calendar.get(), UCAL_DATE, &status);
    if (U_FAILURE(status)) return std::nullopt;
    if (c.year && *c.year < startYear) return std::nullopt;

    const bool hourFree = !c.hour && (c.minute || c.second);
    const bool minuteFree = !c.minute && c.second;
    const auto hours = candidates(c.hour, hourFree, 24);
    const auto minutes = candidates(c.minute, minuteFree, 60);
    const auto seconds = candidates(c.second, false, 60);
    const double afterMillis = after * 1000.0;

    // A given year later than this one is where the search begins: the day-by-day walk
    // looks only so far ahead, and a date decades away is as valid as tomorrow.
    const int64_t first = c.year && *c.year > startYear ? daysFromCivil(*c.year, 1, 1)
                                                        : daysFromCivil(startYear, unsigned(startMonth), unsigned(startDay));
    for (int64_t z = first; z <= first + searchDays; ++z) {
        const Civil civil = civilFromDays(z);
        if (c.year && civil.year > *c.year) break;
        if (c.year && civil.year != *c.year) continue;
        if (c.month && int(civil.month) != *c.month) continue;
        if (c.day && int(civil.day) != *c.day) continue;
        if (c.weekday && weekdayOfDays(z) != *c.weekday) continue;
        for (int h : hours)
            for (int m : minutes)
                for (int s : seconds) {
                    status = U_ZERO_ERROR;
                    ucal_clear(calendar.get());
                    ucal_setDateTime(calendar.get(), int32_t(civil.year), int32_t(civil.month) - 1, int32_t(civil.day), h,
                                     m, s, &status);
                    const UDate millis = ucal_getMillis(calendar.get(), &status);
                    if (U_FAILURE(status)) continue;
                    if (millis <= afterMillis) continue;
                    // A wall time in a spring-forward gap came back as the gap's end.
                    ucal_setMillis(calendar.get(), millis, &status);
                    const bool skipped = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status) != h ||
                                         ucal_get(calendar.get(), UCAL_MINUTE, &status) != m;
                    if (skipped && !c.hour) continue;
                    return millis / 1000.0;
                }
    }
    return std::nullopt;
}

std::optional<double> nextFireDate(const NotificationTrigger& trigger, double since, double after,
                                   const std::string& timeZone) {
    if (auto* calendar = std::get_if<CalendarTrigger>(&trigger))
        return nextMatchingDate(calendar->dateComponents, after, timeZone);
    const auto& interval = std::get<TimeIntervalTrigger>(trigger);
    if (!(interval.timeInterval > 0) || !std::isfinite(interval.timeInterval)) return std::nullopt;
    double date = since + interval.timeInterval;
    if (date > after || !interval.repeats) return date > after ? std::optional<double>(date) : std::nullopt;
    const double periods = std::floor((after - since) / interval.timeInterval) + 1;
    return since + periods * interval.timeInterval;
}

int firstWeekdayOfLocale() {
    // Read anew each time: the locale of the process may change between calls.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") locale = "en_US";
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(u"UTC", -1, locale.c_str(), UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar) return 1;
    return ucal_getAttribute(calendar.get(), UCAL_FIRST_DAY_OF_WEEK);
}

// ---------------------------------------------------------------- JSON forms

namespace {

using json = nlohmann::json;

json componentsToJSON(const DateComponents& c) {
    json o = json::object();
    auto put = [&](const char* key, const std::optional<int>& v) {
        if (v) o[key] = *v;
    };
    put("era", c.era);
    put("year", c.year);
    put("month", c.month);
    put("day", c.day);
    put("hour", c.hour);
    put("minute", c.minute);
    put("second", c.second);
    put("weekday", c.weekday);
    return o;
}

std::optional<int> intMember(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    auto v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int(v);
}

std::string stringMember(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> numberMember(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

bool boolMember(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

json triggerToJSON(const NotificationTrigger& trigger) {
    if (auto* c = std::get_if<CalendarTrigger>(&trigger))
        return {{"calendar", componentsToJSON(c->dateComponents)}, {"repeats", c->repeats}};
    const auto& t = std::get<TimeIntervalTrigger>(trigger);
    return {{"timeInterval", t.timeInterval}, {"repeats", t.repeats}};
}

std::optional<NotificationTrigger> triggerFromJSON(const json& o) {
    if (!o.is_object()) return std::nullopt;
    if (auto it = o.find("calendar"); it != o.end() && it->is_object()) {
        CalendarTrigger t;
        t.dateComponents = {intMember(*it, "era"),    intMember(*it, "year"),   intMember(*it, "month"),
                            intMember(*it, "day"),    intMember(*it, "hour"),   intMember(*it, "minute"),
                            intMember(*it, "second"), intMember(*it, "weekday")};
        t.repeats = boolMember(o, "repeats");
        return t;
    }
    if (auto interval = numberMember(o, "timeInterval")) return TimeIntervalTrigger{*interval, boolMember(o, "repeats")};
    return std::nullopt;
}

}  // namespace

json toJSON(const NotificationRequest& request) {
    const auto& c = request.content;
    json content = {{"title", c.title},
                    {"subtitle", c.subtitle},
                    {"body", c.body},
                    {"threadIdentifier", c.threadIdentifier},
                    {"categoryIdentifier", c.categoryIdentifier},
                    {"userInfo", c.userInfo.is_object() ? c.userInfo : json::object()}};
    if (c.badge) content["badge"] = *c.badge;
    if (c.sound) content["sound"] = c.sound->isDefault ? json{{"default", true}} : json{{"named", c.sound->named}};
    json o = {{"identifier", request.identifier}, {"content", std::move(content)}};
    if (request.trigger) o["trigger"] = triggerToJSON(*request.trigger);
    return o;
}

std::optional<NotificationRequest> requestFromJSON(const json& o) {
    if (!o.is_object()) return std::nullopt;
    auto id = o.find("identifier");
    if (id == o.end() || !id->is_string()) return std::nullopt;
    NotificationRequest request;
    request.identifier = id->get<std::string>();
    if (auto it = o.find("content"); it != o.end() && it->is_object()) {
        const json& c = *it;
        request.content.title = stringMember(c, "title");
        request.content.subtitle = stringMember(c, "subtitle");
        request.content.body = stringMember(c, "body");
        request.content.threadIdentifier = stringMember(c, "threadIdentifier");
        request.content.categoryIdentifier = stringMember(c, "categoryIdentifier");
        if (auto badge = c.find("badge"); badge != c.end() && badge->is_number_integer())
            request.content.badge = badge->get<int64_t>();
        if (auto sound = c.find("sound"); sound != c.end() && sound->is_object()) {
            if (boolMember(*sound, "default"))
                request.content.sound = NotificationSoundSpec{true, {}};
            else if (auto named = stringMember(*sound, "named"); !named.empty())
                request.content.sound = NotificationSoundSpec{false, named};
        }
        if (auto info = c.find("userInfo"); info != c.end() && info->is_object()) request.content.userInfo = *info;
    }
    if (auto it = o.find("trigger"); it != o.end()) request.trigger = triggerFromJSON(*it);
    return request;
}

// ---------------------------------------------------------------- the store

namespace {

// The store file is one JSON document with one entry per line:
//
//   {"timeZone":"Europe/Berlin",
//   "pending":[
//   {"identifier":"…","fireDate":1767225600,"since":1767222000,"content":{…},"trigger":{…}},
//   …
//   ],
//   "delivered":[
//   {"identifier":"…","date":1767225600,"content":{…}},
//   …
//   ]}
//
// Each pending entry keeps the moment its trigger counts from and its fire date from
// that moment, computed in `timeZone`. Because every line starts with its identifier
// and its date, a change reads only those from each line and copies the rest as it
// is: scheduling into a store of thousands of requests parses one request, not all.
// A file of any other shape (written by hand, by an older version) is read as JSON
// and written back in this shape.

struct Entry {
    std::string identifier;
    std::optional<double> fireDate;  // pending: when it fires next
    std::string line;                // the entry's JSON text
};

struct Store {
    std::string timeZone;
    std::vector<Entry> pending, delivered;
    bool unreadable = false;  // the file exists but holds no store
    bool rezoned = false;     // fire dates were computed anew for the reader's zone
};

// User info can nest; deeper than this is refused as a whole file.
constexpr size_t storeNesting = 96;
constexpr size_t storeSizeLimit = size_t(512) << 20;

std::string dumpJSON(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string number(std::optional<double> value) { return value ? dumpJSON(json(*value)) : "null"; }

std::string requestBody(const NotificationRequest& request) {
    json whole = toJSON(request);
    std::string text = ",\"content\":" + dumpJSON(whole["content"]);
    if (whole.contains("trigger")) text += ",\"trigger\":" + dumpJSON(whole["trigger"]);
    return text + "}";
}

// The date a one-off calendar trigger names when it lies at or before `since`: its first
// match in the year its components give. None without a year (such a trigger matches
// again later) or when no date of that year matches.
std::optional<double> passedDate(const DateComponents& c, double since, const std::string& zone) {
    if (!c.year) return std::nullopt;
    // Two days before the year begins in any zone, so the search starts ahead of it.
    const double before = double(daysFromCivil(*c.year, 1, 1) - 2) * 86400.0;
    auto date = nextMatchingDate(c, before, zone);
    if (date && *date <= since) return date;
    return std::nullopt;
}

}  // namespace

std::optional<double> firstFireDate(const NotificationRequest& request, double since, const std::string& timeZone) {
    if (!request.trigger) return since;
    if (auto next = nextFireDate(*request.trigger, since, since, timeZone)) return next;
    // A one-off date that passed before the request was added is due at once, not never:
    // dates are kept to the second, so a script's "in a moment" reaches the store after
    // its second has begun whenever scheduling takes longer than what is left of it.
    if (auto* calendar = std::get_if<CalendarTrigger>(&*request.trigger); calendar && !calendar->repeats)
        return passedDate(calendar->dateComponents, since, timeZone);
    return std::nullopt;
}

namespace {

Entry pendingEntry(const NotificationRequest& request, double since, const std::string& zone) {
    Entry entry{request.identifier, firstFireDate(request, since, zone), {}};
    entry.line = "{\"identifier\":" + dumpJSON(json(request.identifier)) + ",\"fireDate\":" + number(entry.fireDate) +
                 ",\"since\":" + number(since) + requestBody(request);
    return entry;
}

Entry deliveredEntry(const NotificationRequest& request, double date) {
    return {request.identifier, std::nullopt,
            "{\"identifier\":" + dumpJSON(json(request.identifier)) + ",\"date\":" + number(date) + requestBody(request)};
}

// Reads `token` at `pos`.
bool expect(std::string_view line, size_t& pos, std::string_view token) {
    if (line.substr(pos, token.size()) != token) return false;
    pos += token.size();
    return true;
}

std::optional<std::string> readString(std::string_view line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    size_t end = pos + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end >= line.size()) return std::nullopt;
    const std::string_view inner = line.substr(pos + 1, end - pos - 1);
    if (inner.find('\\') == std::string_view::npos) {
        // Nothing escaped: the text between the quotes is the string.
        pos = end + 1;
        return std::string(inner);
    }
    json value = json::parse(line.substr(pos, end - pos + 1), nullptr, false);
    if (!value.is_string()) return std::nullopt;
    pos = end + 1;
    return value.get<std::string>();
}

// A number or null; none when neither is there.
std::optional<std::optional<double>> readNumberOrNull(std::string_view line, size_t& pos) {
    if (expect(line, pos, "null")) return std::optional<double>();
    double value = 0;
    const auto [stop, error] = std::from_chars(line.data() + pos, line.data() + line.size(), value);
    if (error != std::errc() || stop == line.data() + pos) return std::nullopt;
    pos = size_t(stop - line.data());
    return std::optional<double>(value);
}

// The identifier and date that begin an entry line written by this store.
std::optional<Entry> scanEntry(std::string_view line, bool pending) {
    size_t pos = 0;
    if (!expect(line, pos, "{\"identifier\":")) return std::nullopt;
    auto id = readString(line, pos);
    if (!id || !expect(line, pos, pending ? ",\"fireDate\":" : ",\"date\":")) return std::nullopt;
    auto date = readNumberOrNull(line, pos);
    if (!date || line.empty() || line.back() != '}') return std::nullopt;
    return Entry{std::move(*id), pending ? *date : std::nullopt, std::string(line)};
}

std::optional<Store> scanStore(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    Store store;
    size_t i = 0, pos = 0;
    if (lines.size() < 6 || !expect(lines[0], pos, "{\"timeZone\":")) return std::nullopt;
    auto zone = readString(lines[0], pos);
    if (!zone || lines[0].substr(pos) != ",") return std::nullopt;
    store.timeZone = *zone;
    if (lines[1] != "\"pending\":[") return std::nullopt;
    auto section = [&](std::vector<Entry>& entries, std::string_view closing, bool pending) {
        for (;;) {
            if (i >= lines.size()) return false;
            std::string_view line = lines[i++];
            if (line == closing) return true;
            if (!line.empty() && line.back() == ',') line.remove_suffix(1);
            auto entry = scanEntry(line, pending);
            if (!entry) return false;
            entries.push_back(std::move(*entry));
        }
    };
    i = 2;
    if (!section(store.pending, "],", true)) return std::nullopt;
    if (i >= lines.size() || lines[i++] != "\"delivered\":[") return std::nullopt;
    if (!section(store.delivered, "]}", false)) return std::nullopt;
    for (; i < lines.size(); ++i)
        if (!lines[i].empty()) return std::nullopt;
    return store;
}

struct PendingRequest {
    NotificationRequest request;
    double since = 0;
};

std::optional<PendingRequest> parsePending(const json& entry) {
    auto request = requestFromJSON(entry);
    if (!request) return std::nullopt;
    return PendingRequest{std::move(*request), numberMember(entry, "since").value_or(0)};
}

std::optional<PendingRequest> parsePending(const Entry& entry) {
    return parsePending(parseBoundedJSON(entry.line, storeNesting));
}

std::optional<DeliveredNotification> parseDelivered(const json& entry) {
    auto request = requestFromJSON(entry);
    if (!request) return std::nullopt;
    return DeliveredNotification{std::move(*request), numberMember(entry, "date").value_or(0)};
}

// Any other JSON form of the store, brought into this store's shape.
Store parseStore(const std::string& text) {
    Store store;
    json document = parseBoundedJSON(text, storeNesting);
    if (document.is_discarded() || !document.is_object()) {
        store.unreadable = true;
        return store;
    }
    store.timeZone = stringMember(document, "timeZone");
    if (auto it = document.find("pending"); it != document.end() && it->is_array())
        for (const json& value : *it)
            if (auto p = parsePending(value)) {
                Entry entry = pendingEntry(p->request, p->since, store.timeZone);
                // A fire date the file holds is kept; it was computed for its zone.
                if (auto fire = value.find("fireDate"); fire != value.end()) {
                    entry.fireDate = fire->is_number() ? std::optional<double>(fire->get<double>()) : std::nullopt;
                    entry.line = "{\"identifier\":" + dumpJSON(json(p->request.identifier)) + ",\"fireDate\":" +
                                 number(entry.fireDate) + ",\"since\":" + number(p->since) + requestBody(p->request);
                }
                store.pending.push_back(std::move(entry));
            }
    if (auto it = document.find("delivered"); it != document.end() && it->is_array())
        for (const json& value : *it)
            if (auto d = parseDelivered(value)) store.delivered.push_back(deliveredEntry(d->request, d->date));
    return store;
}

Store readStore(const std::filesystem::path& url, double now = currentTime()) {
    std::string text;
    try {
        text = readWholeFile(url, storeSizeLimit);
    } catch (const std::filesystem::filesystem_error& error) {
        Store store;
        store.unreadable = error.code() != std::errc::no_such_file_or_directory;
        return store;
    } catch (const std::exception&) {
        Store store;
        store.unreadable = true;
        return store;
    }
    Store store;
    if (auto scanned = scanStore(text)) store = std::move(*scanned);
    else store = parseStore(text);
    if (store.unreadable) return store;
    // Fire dates computed in another zone are computed anew for this one. A calendar
    // trigger not yet due in the old zone counts from now: a wall time that passed in the
    // new zone while the old one applied never came, and is not due at once.
    const std::string zone = currentTimeZoneIdentifier();
    if (store.timeZone != zone) {
        for (auto& entry : store.pending)
            if (auto p = parsePending(entry)) {
                const bool calendar =
                    p->request.trigger && std::holds_alternative<CalendarTrigger>(*p->request.trigger);
                const bool notYetDue = entry.fireDate && *entry.fireDate > now;
                entry = pendingEntry(p->request, calendar && notYetDue ? std::max(p->since, now) : p->since, zone);
            }
        store.timeZone = zone;
        store.rezoned = true;
    }
    return store;
}

std::string serialize(const Store& store) {
    size_t size = 64;
    for (const auto* list : {&store.pending, &store.delivered})
        for (const auto& e : *list) size += e.line.size() + 2;
    std::string text;
    text.reserve(size);
    text += "{\"timeZone\":" + dumpJSON(json(store.timeZone)) + ",\n\"pending\":[\n";
    for (size_t i = 0; i < store.pending.size(); ++i) {
        text += store.pending[i].line;
        text += i + 1 < store.pending.size() ? ",\n" : "\n";
    }
    text += "],\n\"delivered\":[\n";
    for (size_t i = 0; i < store.delivered.size(); ++i) {
        text += store.delivered[i].line;
        text += i + 1 < store.delivered.size() ? ",\n" : "\n";
    }
    text += "]}\n";
    return text;
}

// Runs `change` on the store under the exclusive lock and writes the result back
// atomically when `change` returns true, or when the fire dates were computed anew for
// another zone: they count from `now`, which a later reader must not move again.
template <typename Change>
void modifyStore(const std::filesystem::path& url, Change&& change, double now = currentTime()) {
    auto fail = [&](const std::string& what) {
        throw UserNotificationCenterError("Could not update the notifications in " + url.string() + ": " + what);
    };
    std::error_code ignored;
    std::filesystem::create_directories(url.parent_path(), ignored);
    const std::string lockPath = url.string() + ".lock";
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) fail(std::strerror(errno));
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) fail(std::strerror(errno));
    Store store = readStore(url, now);
    if (store.unreadable) {
        // Keep what could not be read for a person to look at, instead of overwriting it;
        // where it cannot be moved, nothing is written.
        try {
            keepAside(url);
        } catch (const std::system_error& error) {
            fail(error.what());
        }
        store = Store{currentTimeZoneIdentifier(), {}, {}, false};
    }
    const bool changed = change(store);
    if (!changed && !store.rezoned) return;
    const std::string text = serialize(store);
    const std::string temporary = url.string() + ".tmp";
    try {
        FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) fail(std::strerror(errno));
        out.writeAll(text);
        out.sync();
        if (::rename(temporary.c_str(), url.c_str()) != 0) fail(std::strerror(errno));
    } catch (const std::system_error& error) {
        ::unlink(temporary.c_str());
        fail(error.code().message());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool repeats(const NotificationRequest& request) {
    return request.trigger && std::visit([](const auto& t) { return t.repeats; }, *request.trigger);
}

}  // namespace

OperationQueue& UserNotificationCenter::workQueue() {
    static OperationQueue* queue = new OperationQueue(1, "notification centre");  // lives as long as the process
    return *queue;
}

UserNotificationCenter::UserNotificationCenter()
    : storeURL_(AppGroup::containerURL() / "Library" / "UserNotifications.json") {}

UserNotificationCenter::UserNotificationCenter(std::filesystem::path storeURL) : storeURL_(std::move(storeURL)) {}

void UserNotificationCenter::add(const NotificationRequest& request, double now) {
    add(std::vector<NotificationRequest>{request}, now);
}

void UserNotificationCenter::add(const std::vector<NotificationRequest>& requests, double now) {
    modifyStore(storeURL_, [&](Store& store) {
        // An index pays off for a batch; one request is looked up directly.
        std::unordered_map<std::string, size_t> index;
        if (requests.size() > 1)
            for (size_t i = 0; i < store.pending.size(); ++i) index.emplace(store.pending[i].identifier, i);
        for (const auto& request : requests) {
            Entry entry = pendingEntry(request, now, store.timeZone);
            std::optional<size_t> found;
            if (requests.size() > 1) {
                if (auto it = index.find(request.identifier); it != index.end()) found = it->second;
            } else {
                for (size_t i = 0; i < store.pending.size() && !found; ++i)
                    if (store.pending[i].identifier == request.identifier) found = i;
            }
            if (found) {
                store.pending[*found] = std::move(entry);
            } else {
                if (requests.size() > 1) index.emplace(request.identifier, store.pending.size());
                store.pending.push_back(std::move(entry));
            }
        }
        return true;
    });
}

std::vector<NotificationRequest> UserNotificationCenter::pendingRequests() const {
    std::vector<NotificationRequest> result;
    for (const auto& entry : readStore(storeURL_).pending)
        if (auto p = parsePending(entry)) result.push_back(std::move(p->request));
    return result;
}

std::vector<DeliveredNotification> UserNotificationCenter::deliveredNotifications() const {
    std::vector<DeliveredNotification> result;
    for (const auto& entry : readStore(storeURL_).delivered)
        if (auto d = parseDelivered(parseBoundedJSON(entry.line, storeNesting))) result.push_back(std::move(*d));
    return result;
}

void UserNotificationCenter::removePending(const std::vector<std::string>& identifiers) {
    modifyStore(storeURL_, [&](Store& store) {
        return std::erase_if(store.pending, [&](const Entry& e) { return contains(identifiers, e.identifier); }) > 0;
    });
}

void UserNotificationCenter::removeAllPending() {
    modifyStore(storeURL_, [](Store& store) {
        if (store.pending.empty()) return false;
        store.pending.clear();
        return true;
    });
}

void UserNotificationCenter::removeDelivered(const std::vector<std::string>& identifiers) {
    modifyStore(storeURL_, [&](Store& store) {
        return std::erase_if(store.delivered, [&](const Entry& e) { return contains(identifiers, e.identifier); }) > 0;
    });
}

void UserNotificationCenter::removeAllDelivered() {
    modifyStore(storeURL_, [](Store& store) {
        if (store.delivered.empty()) return false;
        store.delivered.clear();
        return true;
    });
}

std::optional<double> UserNotificationCenter::nextFireDate() const {
    std::optional<double> earliest;
    for (const auto& entry : readStore(storeURL_).pending)
        if (entry.fireDate && (!earliest || *entry.fireDate < *earliest)) earliest = entry.fireDate;
    return earliest;
}

std::vector<DeliveredNotification> UserNotificationCenter::deliverDue(double now) {
    std::vector<DeliveredNotification> due;
    modifyStore(storeURL_, [&](Store& store) {
        std::vector<Entry> remaining;
        for (auto& entry : store.pending) {
            if (!entry.fireDate || *entry.fireDate > now) {
                remaining.push_back(std::move(entry));
                continue;
            }
            auto p = parsePending(entry);
            if (!p) continue;  // an entry that no longer reads is dropped
            // Delivering an identifier again replaces its earlier delivery.
            std::erase_if(store.delivered, [&](const Entry& d) { return d.identifier == entry.identifier; });
            store.delivered.push_back(deliveredEntry(p->request, now));
            due.push_back(DeliveredNotification{p->request, now});
            // Missed occurrences of a repeating request collapse into this one delivery.
            if (repeats(p->request)) remaining.push_back(pendingEntry(p->request, now, store.timeZone));
        }
        store.pending = std::move(remaining);
        return !due.empty();
    }, now);
    return due;
}

}  // namespace velmora::platform

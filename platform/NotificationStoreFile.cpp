#include "platform/NotificationStoreFile.h"

#include "platform/BoundedJSON.h"
#include "platform/JSONShape.h"
#include "platform/LockedStore.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

namespace velmora::platform {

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
    if (!o.is_object() ||
        jsonShapeProblem(o, {{"calendar", JSONKind::object}, {"timeInterval", JSONKind::number}, {"repeats", JSONKind::boolean}}))
        return std::nullopt;
    if (auto it = o.find("calendar"); it != o.end()) {
        if (jsonShapeProblem(*it, {{"era", JSONKind::integer},
                                   {"year", JSONKind::integer},
                                   {"month", JSONKind::integer},
                                   {"day", JSONKind::integer},
                                   {"hour", JSONKind::integer},
                                   {"minute", JSONKind::integer},
                                   {"second", JSONKind::integer},
                                   {"weekday", JSONKind::integer}}))
            return std::nullopt;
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

// A request as the store writes it (with the entry's dates, which the caller reads);
// none for anything else, a key it does not know or one of another kind included.
std::optional<NotificationRequest> requestFromJSON(const json& o) {
    if (!o.is_object() || jsonShapeProblem(o, {{"identifier", JSONKind::string},
                                               {"fireDate", JSONKind::numberOrNull},
                                               {"since", JSONKind::numberOrNull},
                                               {"date", JSONKind::numberOrNull},
                                               {"content", JSONKind::object},
                                               {"trigger", JSONKind::object}}))
        return std::nullopt;
    auto id = o.find("identifier");
    if (id == o.end()) return std::nullopt;
    NotificationRequest request;
    request.identifier = id->get<std::string>();
    if (auto it = o.find("content"); it != o.end()) {
        const json& c = *it;
        if (jsonShapeProblem(c, {{"title", JSONKind::string},
                                 {"subtitle", JSONKind::string},
                                 {"body", JSONKind::string},
                                 {"threadIdentifier", JSONKind::string},
                                 {"categoryIdentifier", JSONKind::string},
                                 {"userInfo", JSONKind::object},
                                 {"badge", JSONKind::integer},
                                 {"sound", JSONKind::object}}))
            return std::nullopt;
        request.content.title = stringMember(c, "title");
        request.content.subtitle = stringMember(c, "subtitle");
        request.content.body = stringMember(c, "body");
        request.content.threadIdentifier = stringMember(c, "threadIdentifier");
        request.content.categoryIdentifier = stringMember(c, "categoryIdentifier");
        if (auto badge = c.find("badge"); badge != c.end()) request.content.badge = badge->get<int64_t>();
        if (auto sound = c.find("sound"); sound != c.end()) {
            if (jsonShapeProblem(*sound, {{"default", JSONKind::boolean}, {"named", JSONKind::string}})) return std::nullopt;
            if (boolMember(*sound, "default"))
                request.content.sound = NotificationSoundSpec{true, {}};
            else if (auto named = stringMember(*sound, "named"); !named.empty())
                request.content.sound = NotificationSoundSpec{false, named};
        }
        if (auto info = c.find("userInfo"); info != c.end()) request.content.userInfo = *info;
    }
    if (auto it = o.find("trigger"); it != o.end()) {
        request.trigger = triggerFromJSON(*it);
        if (!request.trigger) return std::nullopt;
    }
    return request;
}

// ---------------------------------------------------------------- the file

namespace notificationstore {

namespace {

// User info can nest; deeper than this is refused as a whole file.
constexpr size_t storeNesting = 96;
// As the voice-shortcut store: far more than thousands of notifications take, and a
// bound every process that reads the store (a script's listing included) reads quickly.
constexpr size_t storeSizeLimit = size_t(16) << 20;

std::string dumpJSON(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string number(std::optional<double> value) { return value ? dumpJSON(json(*value)) : "null"; }

std::string requestBody(const NotificationRequest& request) {
    json whole = toJSON(request);
    std::string text = ",\"content\":" + dumpJSON(whole["content"]);
    if (whole.contains("trigger")) text += ",\"trigger\":" + dumpJSON(whole["trigger"]);
    return text + "}";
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
    // The rest is copied unread, but it must be JSON: a line cut short or written over
    // would otherwise be carried along by every change and left out by every listing,
    // without a word. Checking the syntax builds nothing, so a change still parses one
    // request, not all.
    if (!json::accept(line)) return std::nullopt;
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

std::optional<PendingRequest> parsePending(const json& entry) {
    auto request = requestFromJSON(entry);
    if (!request) return std::nullopt;
    return PendingRequest{std::move(*request), numberMember(entry, "since").value_or(0)};
}

std::optional<DeliveredNotification> parseDelivered(const json& entry) {
    auto request = requestFromJSON(entry);
    if (!request) return std::nullopt;
    return DeliveredNotification{std::move(*request), numberMember(entry, "date").value_or(0)};
}

}  // namespace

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

std::optional<PendingRequest> parsePending(const Entry& entry) {
    return parsePending(parseBoundedJSON(entry.line, storeNesting));
}

std::optional<DeliveredNotification> parseDelivered(const Entry& entry) {
    return parseDelivered(parseBoundedJSON(entry.line, storeNesting));
}

namespace {

// Any other JSON form of the store, brought into this store's shape. Every entry must
// read: one left out would be gone with the next change, without a word. The entries that
// do read stay in an unreadable store too, for the app's recovery to write back.
Store parseStore(const std::string& text) {
    Store store;
    json document = parseBoundedJSON(text, storeNesting);
    if (document.is_discarded() || !document.is_object()) {
        store.unreadable = true;
        store.problem = "it holds no notification store";
        return store;
    }
    auto fail = [&](std::string problem) {
        if (!store.unreadable) store.problem = std::move(problem);
        store.unreadable = true;
    };
    // Only the keys this store writes: a key it does not know ("Pending") would otherwise
    // read as a store without requests.
    if (auto problem = jsonShapeProblem(
            document, {{"timeZone", JSONKind::string}, {"pending", JSONKind::list}, {"delivered", JSONKind::list}}))
        fail(std::move(*problem));
    // An entry that does not read names its place.
    auto list = [&](const char* key) -> const json* {
        auto it = document.find(key);
        return it != document.end() && it->is_array() ? &*it : nullptr;
    };
    auto entryFailed = [&](const char* key, std::size_t index) {
        fail(std::string("entry ") + std::to_string(index) + " of its \"" + key + "\" does not read");
    };
    store.timeZone = stringMember(document, "timeZone");
    std::size_t index = 0;
    if (auto pending = list("pending"))
        for (const json& value : *pending) {
            ++index;
            auto p = parsePending(value);
            if (!p) entryFailed("pending", index);
            if (p) {
                Entry entry = pendingEntry(p->request, p->since, store.timeZone);
                // A fire date the file holds is kept; it was computed for its zone.
                if (auto fire = value.find("fireDate"); fire != value.end()) {
                    entry.fireDate = fire->is_number() ? std::optional<double>(fire->get<double>()) : std::nullopt;
                    entry.line = "{\"identifier\":" + dumpJSON(json(p->request.identifier)) + ",\"fireDate\":" +
                                 number(entry.fireDate) + ",\"since\":" + number(p->since) + requestBody(p->request);
                }
                store.pending.push_back(std::move(entry));
            }
        }
    index = 0;
    if (auto delivered = list("delivered"))
        for (const json& value : *delivered) {
            ++index;
            if (auto d = parseDelivered(value)) store.delivered.push_back(deliveredEntry(d->request, d->date));
            else entryFailed("delivered", index);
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

}  // namespace

namespace {

// The entries of a store read line by line that do not read as requests (JSON of
// another shape) make it unreadable, as in a store read whole; those that read stay.
void verifyEntries(Store& store) {
    auto verify = [&](std::vector<Entry>& entries, const char* key, bool pending) {
        std::size_t index = 0;
        std::erase_if(entries, [&](const Entry& entry) {
            ++index;
            if (pending ? bool(parsePending(entry)) : bool(parseDelivered(entry))) return false;
            if (!store.unreadable)
                store.problem = "entry " + std::to_string(index) + " of its \"" + key + "\" does not read";
            store.unreadable = true;
            return true;
        });
    };
    verify(store.pending, "pending", true);
    verify(store.delivered, "delivered", false);
}

// The store a read of its file found, its fire dates computed anew at `now` where the
// time zone changed. With `verify`, every entry of a store read line by line is read:
// a listing, and the app's recovery, see each request; a change copies those it does
// not touch as they are.
Store storeFrom(const StoreText& read, double now, bool verify) {
    auto unreadable = [](std::string problem) {
        Store store;
        store.unreadable = true;
        store.problem = std::move(problem);
        return store;
    };
    if (read.problem) return unreadable(*read.problem);
    if (!read.text) return Store{};
    const std::string& text = *read.text;
    Store store;
    if (auto scanned = scanStore(text)) {
        store = std::move(*scanned);
        if (verify) verifyEntries(store);
    } else {
        store = parseStore(text);
    }
    // A store that holds nothing at all has no entries to bring into this zone.
    if (store.unreadable && store.pending.empty() && store.delivered.empty()) return store;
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

}  // namespace

std::string unreadableMessage(const std::filesystem::path& url, const Store& store) {
    return "The notifications in " + url.string() + " could not be read: " + store.problem + ".";
}

Store readStore(const std::filesystem::path& url, double now, bool readEveryEntry) {
    return storeFrom(readStoreText(url, storeSizeLimit), now, readEveryEntry);
}

void modifyStore(const std::filesystem::path& url, const std::function<bool(Store&)>& change, double now,
                 std::filesystem::path* keptAs) {
    // Each entry is read only for the app's recovery, which writes back what still reads;
    // a change copies the entries it does not touch as they are.
    StoreForm<Store> form;
    form.contents = "notifications";
    form.noticeStore = UserNotificationCenter::keptAsideNoticeStore;
    form.limit = storeSizeLimit;
    form.read = [&](const std::string& text) {
        StoreText read;
        read.text = text;
        Store store = storeFrom(read, now, keptAs != nullptr);
        StoreReading<Store> reading{std::move(store), std::nullopt};
        if (reading.store.unreadable) reading.problem = reading.store.problem;
        return reading;
    };
    form.write = serialize;
    try {
        // Without `keptAs`, writing over a store that does not read, or moving it aside
        // here, would lose the user's notifications without a word: this process may have
        // no one to tell. It stays for the app, which keeps it aside, writes back the
        // list it read before and says so.
        changeStore<Store>(url, form, keptAs ? WhenUnreadable::keepAside : WhenUnreadable::refuse,
                                        [&](Store& store) {
                                            if (store.unreadable) {
                                                // Kept aside: what still reads goes back (the app adds
                                                // the list it read before), in this zone.
                                                store.unreadable = false;
                                                store.problem.clear();
                                                store.timeZone = currentTimeZoneIdentifier();
                                            }
                                            // Fire dates computed anew for another zone count from
                                            // `now`, which a later reader must not move again.
                                            return change(store) || store.rezoned;
                                        },
                                        keptAs);
    } catch (const StoreChangeError& error) {
        throw UserNotificationCenterError(error.what());
    }
}

}  // namespace notificationstore

}  // namespace velmora::platform

/*
 * Turns a script's notification objects into requests in a notification centre, and stored
 * requests back into objects. Instance setters change only the object; schedule() checks
 * authorization, builds the request on the main queue, adds it on the centre's work queue and
 * settles its promise back on the main queue. Removals take the same route through changeStore(),
 * while listings skip the authorization step. User info is converted to JSON on the way out and
 * back on the way in. One centre slot serves all objects, and the two objects for the notification
 * that opened a run are kept with that run's scope.
 */
#include "VelmoraKit/bridges/NotificationBridge.h"

#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/runtime/StoreWrites.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/NotificationServer.h"
#include "platform/OperationQueue.h"

#include <glib.h>

#include <cmath>

namespace velmora {

using nlohmann::json;
using platform::MainQueue;
using platform::NotificationAuthorizationStatus;
using platform::UserNotificationCenter;

namespace {

// GLib prints a random UUID in lower case; g_ascii_toupper raises its letters without regard to
// the locale and leaves digits and hyphens as they are.
std::string newUUID() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text = uuid.get();
    for (auto& c : text) c = g_ascii_toupper(c);
    return text;
}

// A function-local static, so the slot exists at its first use whatever the order of static
// initialisation. It starts empty and center() fills it on demand.
std::shared_ptr<UserNotificationCenter>& centerSlot() {
    static std::shared_ptr<UserNotificationCenter> center;
    return center;
}

std::string isoText(Date date) {
    // Milliseconds become whole seconds by rounding down, which matters before 1970: -500 ms gives
    // -1 and so 1969-12-31T23:59:59Z, where a plain cast would give second 0. The fraction is
    // lost: 1500 ms gives 1970-01-01T00:00:01Z.
    GDateTime* time = g_date_time_new_from_unix_utc(int64_t(std::floor(millisecondsOf(date) / 1000)));
    // GLib returns null for a time outside the range of GDateTime; the result is then empty text,
    // not an error.
    if (!time) return {};
    GCharPtr text(g_date_time_format_iso8601(time));
    std::string result = text ? text.get() : "";
    g_date_time_unref(time);
    return result;
}

// Picks the conversion by the type the variant holds. NaN and the infinities become null because
// JSON has no number for them. Nested lists and dictionaries recurse, the latter through
// userInfoToJSON().
json toJSONValue(const NativeValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, NullValue>) return nullptr;
            else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::string>) return v;
            else if constexpr (std::is_same_v<V, double>) return std::isfinite(v) ? json(v) : json(nullptr);
            else if constexpr (std::is_same_v<V, Date>) return isoText(v);
            else if constexpr (std::is_same_v<V, NativeArray>) {
                // Starting from json::array() makes an empty list come out as [] where a default
                // json value would stay null.
                json list = json::array();
                for (const auto& e : v) list.push_back(toJSONValue(e));
                return list;
            } else if constexpr (std::is_same_v<V, NativeDictionary>) {
                return userInfoToJSON(v);
            } else {
                return nullptr;  // a bridge object has no stored form
            }
        },
        value.value);
}

// The way back is not an exact inverse: a Date was written as text, so it returns as a string, and
// a bridge object was written as null, so it returns as null.
NativeValue fromJSONValue(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::string: return value.get<std::string>();
    // The three JSON number kinds end as double, the one numeric type toJSONValue() handles: an
    // integer 3 comes back as 3.0, and integers beyond 2^53 may be rounded.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return value.get<double>();
    case json::value_t::array: {
        NativeArray list;
        for (const auto& e : value) list.push_back(fromJSONValue(e));
        return list;
    }
    case json::value_t::object: return userInfoFromJSON(value);
    // Covers JSON null above all; inside an array it still takes up a place, so the other elements
    // keep their index.
    default: return NullValue{};
    }
}

// Runs `granted` on the main queue once notifications are authorized; otherwise
// rejects `promise` with the failure's text.
template <typename P>
void afterAuthorization(P promise, std::function<void()> granted) {
    platform::getNotificationAuthorizationStatus(
        [promise, granted = std::move(granted)](NotificationAuthorizationStatus status, std::optional<std::string> error) {
            // The error is looked at before the status, so the script gets the specific failure
            // text and not the general unauthorized message. `granted` runs in neither rejecting
            // branch.
            if (error) {
                promise.reject(LocalizedError(*error));
            } else if (status != NotificationAuthorizationStatus::authorized) {
                promise.reject(NotificationBridgeError::unauthorized());
            } else {
                granted();
            }
        });
}

// A change of the store the run waits for before it ends, from the authorization check
// to the written store: a script need not await it.
std::shared_ptr<StoreWrites::Write> storeWrite(const char* description) {
    // Shared ownership lets the copyable callbacks on both queues carry the same write until one
    // of them finishes it. It has to begin during the script's call, since the current context is
    // read here.
    return std::make_shared<StoreWrites::Write>(StoreWrites::begin(js::currentContext(), description));
}

// Runs store work on the centre's queue and settles `promise` with null, or with the
// work's error, on the main queue.
Promise<NullValue> changeStore(std::function<void(UserNotificationCenter&)> work) {
    Promise<NullValue> promise;
    // Begun before the authorization check is started, so the run is already being waited for
    // while that check is open.
    auto write = storeWrite("a change of the notifications");
    afterAuthorization(promise, [promise, write, work = std::move(work)] {
        // The centre is fetched here on the main queue and captured as a shared pointer: a later
        // setCenter() neither redirects nor destroys the one this work uses.
        auto center = NotificationBridge::center();
        UserNotificationCenter::workQueue().addOperation([promise, write, work, center] {
            std::optional<std::string> failure;
            // An exception must not leave the operation, so its text is carried to the main queue,
            // where the promise is rejected with it.
            try {
                work(*center);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            MainQueue::async([promise, write, failure] {
                if (failure) promise.reject(LocalizedError(*failure));
                else promise.resolve(NullValue{});
                // Finished only after the promise is settled, and on success and failure alike; a
                // write left open would keep the run waiting.
                write->finish();
            });
        });
    });
    return promise;
}

}  // namespace

json userInfoToJSON(const NativeDictionary& values) {
    // An explicit object, so that an empty dictionary becomes {} and not null.
    json object = json::object();
    for (const auto& [key, value] : values) object[key] = toJSONValue(value);
    return object;
}

NativeDictionary userInfoFromJSON(const json& values) {
    NativeDictionary dictionary;
    // Anything but a JSON object gives an empty dictionary; iterating an array here would fail at
    // key().
    if (!values.is_object()) return dictionary;
    for (auto it = values.begin(); it != values.end(); ++it) dictionary[it.key()] = fromJSONValue(it.value());
    return dictionary;
}

std::shared_ptr<UserNotificationCenter> NotificationBridge::center() {
    // Created at the first request and again after setCenter(nullptr). The slot has no lock; the
    // code in this file reads it before handing work to the work queue, not from inside that work.
    if (!centerSlot()) centerSlot() = std::make_shared<UserNotificationCenter>();
    return centerSlot();
}

void NotificationBridge::setCenter(std::shared_ptr<UserNotificationCenter> center) { centerSlot() = std::move(center); }

// A new object gets two separate identifiers: one names the request, the other its schedule group.
// The script can replace the first through the `identifier` property.
std::shared_ptr<NotificationBridge> NotificationBridge::make() {
    auto object = std::make_shared<NotificationBridge>();
    object->requestIdentifier_ = newUUID();
    object->scheduleGroupIdentifier_ = newUUID();
    return object;
}

std::shared_ptr<NotificationBridge> NotificationBridge::make(const platform::NotificationRequest& request,
                                                             std::optional<double> deliveryDateMilliseconds) {
    auto object = std::make_shared<NotificationBridge>();
    object->requestIdentifier_ = request.identifier;
    object->content_ = request.content;
    // The stored user info holds both the bridge's own fields and the script's values. They are
    // split here, so that the script sees only its own part in `userInfo` and makeRequest() can
    // join them again.
    auto info = UserNotificationUserInfo::fromRawRepresentation(request.content.userInfo);
    object->openURL_ = info.openURL;
    object->sound_ = info.sound;
    object->scriptName_ = info.scriptName;
    object->actions_ = info.actions;
    object->preferredContentHeight_ = info.preferredContentHeight;
    object->userInfo_ = userInfoFromJSON(info.custom);
    // A stored request without a group gets a fresh one, so the identifier is present in objects
    // from either make().
    object->scheduleGroupIdentifier_ = info.scheduleGroupIdentifier.value_or(newUUID());
    object->trigger_ = request.trigger;
    object->deliveryDate_ = deliveryDateMilliseconds;
    return object;
}

void NotificationBridge::setUserInfo(NativeDictionary value) {
    // Checked on the JSON form before anything is assigned: when a key is reserved the throw
    // leaves the previous user info in place.
    if (auto reserved = UserNotificationUserInfo::reservedKey(userInfoToJSON(value)))
        throw NotificationBridgeError::reservedKey(reserved->first, reserved->second);
    userInfo_ = std::move(value);
}

std::optional<std::string> NotificationBridge::sound() const {
    if (sound_ == UserNotificationSound::Case::none) return std::nullopt;
    return sound_.rawValue();
}

void NotificationBridge::setSound(std::optional<std::string> value) {
    // An unknown sound name is treated like no value: the sound becomes none and no error is
    // raised, so reading the property back gives null.
    sound_ = value ? UserNotificationSound::fromRawValue(*value).value_or(UserNotificationSound::Case::none)
                   : UserNotificationSound::Case::none;
}

std::optional<Date> NotificationBridge::deliveryDate() const {
    if (!deliveryDate_) return std::nullopt;
    return dateFromMilliseconds(*deliveryDate_);
}

std::optional<Date> NotificationBridge::nextTriggerDate() const {
    if (!trigger_) return std::nullopt;
    // Only a calendar trigger can be answered here; other trigger kinds give no date, as does a
    // calendar trigger that no coming date matches.
    auto* calendar = std::get_if<platform::CalendarTrigger>(&*trigger_);
    if (!calendar) return std::nullopt;
    // Worked out from the current time at each read, so a repeating trigger moves on as its dates
    // pass. The platform counts in seconds, script dates in milliseconds, hence the factor of
    // 1000.
    auto next = platform::nextMatchingDate(calendar->dateComponents, platform::currentTime());
    if (!next) return std::nullopt;
    return dateFromMilliseconds(*next * 1000.0);
}

std::vector<std::map<std::string, std::string>> NotificationBridge::actions() const {
    std::vector<std::map<std::string, std::string>> list;
    // Copies title and URL into new maps, so changing the returned list does not change the
    // object. The destructive flag is not part of it.
    for (const auto& action : actions_) list.push_back({{"title", action.title}, {"url", action.url}});
    return list;
}

void NotificationBridge::setTriggerDate(Date date) {
    auto c = platform::dateComponentsOf(millisecondsOf(date) / 1000.0);
    // The remaining components already fix the date, so the weekday is dropped and does not act as
    // a further condition on the match.
    c.weekday.reset();
    // A date trigger does not repeat, and it replaces whatever trigger was set before; the
    // frequency is reset with it so the two stay in step.
    trigger_ = platform::CalendarTrigger{c, false};
    frequency_ = UserNotificationSchedule::Frequency::none;
}

namespace {
// Narrows a script's integer without wrapping: 5000000000 gives INT32_MAX, while a bare conversion
// to int would usually give 705032704. Values that fit, such as 61 or -1, pass unchanged.
std::optional<int> component(int64_t value) {
    // Beyond any calendar field: no date matches it.
    if (value < INT32_MIN || value > INT32_MAX) return INT32_MAX;
    return int(value);
}
}  // namespace

void NotificationBridge::setDailyTrigger(int64_t hour, int64_t minute, std::optional<bool> repeats) {
    // Only hour and minute are set; the unset fields put no condition on the day. Without
    // `repeats` the trigger fires once, though the frequency is still recorded as daily.
    platform::DateComponents c;
    c.hour = component(hour);
    c.minute = component(minute);
    trigger_ = platform::CalendarTrigger{c, repeats.value_or(false)};
    frequency_ = UserNotificationSchedule::Frequency::daily;
}

void NotificationBridge::setWeeklyTrigger(int64_t weekday, int64_t hour, int64_t minute, std::optional<bool> repeats) {
    platform::DateComponents c;
    // The weekday is the one condition added to the daily form. It is passed on as given, without
    // a range check here.
    c.weekday = component(weekday);
    c.hour = component(hour);
    c.minute = component(minute);
    trigger_ = platform::CalendarTrigger{c, repeats.value_or(false)};
    frequency_ = UserNotificationSchedule::Frequency::weekly;
}

void NotificationBridge::addAction(OrRaiseLater<std::string> title, OrRaiseLater<std::string> url,
                                   OrRaiseLater<std::optional<bool>> destructive) {
    // The limit comes first, whatever the arguments.
    if (actions_.size() > 9) throw NotificationBridgeError::actionLimitExceeded();
    actions_.push_back(UserNotificationUserInfo::Action::make(*title, *url, destructive->value_or(false)));
}

platform::NotificationRequest NotificationBridge::makeRequest() {
    // The content's sound is derived from `sound_` each time; the reset in the other branch
    // removes one left from an earlier request or from the stored request the object came from.
    if (auto sound = sound_.notificationSound())
        content_.sound = platform::NotificationSoundSpec{sound->isDefault, sound->named};
    else
        content_.sound.reset();
    UserNotificationUserInfo info;
    info.custom = userInfoToJSON(userInfo_);
    info.openURL = openURL_;
    info.sound = sound_;
    info.scriptName = scriptName_;
    info.preferredContentHeight = preferredContentHeight_;
    info.actions = actions_;
    info.scheduleGroupIdentifier = scheduleGroupIdentifier_;
    info.scheduledFromUI = false;
    info.scheduleFrequency = frequency_;
    // Replaces the content's whole user info with the bridge's fields and the script's values
    // joined, so what the script changed since the last request is taken up.
    content_.userInfo = info.rawRepresentation();
    // The script content category is set only when there is a script to run or an action to show.
    if (scriptName_ || !actions_.empty()) content_.categoryIdentifier = UserNotificationCategory::scriptContent();
    return platform::NotificationRequest{requestIdentifier_, content_, trigger_};
}

Promise<NullValue> NotificationBridge::schedule() {
    // A shared pointer to the object goes into the callback and keeps it alive until authorization
    // is decided, even if the script drops it.
    auto self = std::static_pointer_cast<NotificationBridge>(shared_from_this());
    Promise<NullValue> promise;
    auto write = storeWrite("scheduling a notification");
    afterAuthorization(promise, [promise, self, write] {
        // Built on the main thread: the object belongs to the script.
        auto request = self->makeRequest();
        auto center = NotificationBridge::center();
        // The request is captured by value, so the script may go on changing the object while the
        // work queue handles it.
        UserNotificationCenter::workQueue().addOperation([promise, request, center, write] {
            std::optional<std::string> failure;
            try {
                // The centre keeps a request whose trigger never fires, silently pending
                // for ever; a script that schedules one has made a mistake it should hear of.
                if (request.trigger && !platform::firstFireDate(request, platform::currentTime()))
                    throw NotificationBridgeError::triggerNeverFires();
                center->add(request);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // Promise and write are handled on the main queue, with the write finished last so
            // that the run is still held while the script gets its result.
            MainQueue::async([promise, write, failure] {
                if (failure) promise.reject(LocalizedError(*failure));
                else promise.resolve(NullValue{});
                write->finish();
            });
        });
    });
    return promise;
}

Promise<NullValue> NotificationBridge::remove() {
    // The identifier is copied now; renaming the object before the work runs does not change what
    // is removed. Only the pending request is removed, not a delivered notification.
    const std::string id = requestIdentifier_;
    return changeStore([id](UserNotificationCenter& center) { center.removePending({id}); });
}

namespace {

// The script's two objects of the notification that opened the run: `args.notification`
// and `Notification.current()` are built alike from the run's record, so changes to one
// do not show in the other. Made when the script first asks for either.
struct OpenedNotificationObjects {
    bool made = false;
    std::shared_ptr<NotificationBridge> argument;
    std::shared_ptr<NotificationBridge> current;
};

std::shared_ptr<OpenedNotificationObjects> openedNotificationObjects(JSCContext* ctx) {
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    // Without a context or a run scope there is no run to ask about, and callers treat the null as
    // no notification.
    if (!scope) return nullptr;
    auto objects = scope->state<OpenedNotificationObjects>();
    // The flag is raised at the first call even when no notification opened the run, so the pair
    // is built at most once. That also keeps `current` empty after resetCurrent(). Seconds from
    // the record become milliseconds for make().
    if (!std::exchange(objects->made, true) && scope->openedNotification) {
        const auto& opened = *scope->openedNotification;
        objects->argument = NotificationBridge::make(opened.request, opened.date * 1000.0);
        objects->current = NotificationBridge::make(opened.request, opened.date * 1000.0);
    }
    return objects;
}

// The constant exists for its initialiser, which registers the wrapper while static objects are
// set up, before any script asks for its arguments.
const bool notificationInArguments = [] {
    Arguments::setNotificationWrapper([](JSCContext* ctx) -> std::shared_ptr<BridgeObject> {
        auto objects = openedNotificationObjects(ctx);
        return objects ? objects->argument : nullptr;
    });
    return true;
}();

}  // namespace

OwnedValue NotificationBridge::current(CallContext& call) {
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->logDeprecation("Notification.current()", "1.3", std::string("Use args.notification instead."));
    auto objects = openedNotificationObjects(call.context());
    // Null both when no notification opened the run and after resetCurrent().
    if (!objects || !objects->current) return js::null(call.context());
    return ClassRegistry::of(call.context()).wrap(objects->current);
}

void NotificationBridge::resetCurrent(CallContext& call) {
    // Builds the pair first if nobody has asked for it yet; otherwise a later current() would make
    // the object anew and undo the reset. `args.notification` is left as it is.
    if (auto objects = openedNotificationObjects(call.context())) objects->current.reset();
}

namespace {
using List = std::vector<std::shared_ptr<NotificationBridge>>;

// Reads the store without asking for the server first: the server shows what is
// scheduled, the list is ours, and a headless run (no server on its bus) may list what
// it could not schedule.
Promise<List> query(bool delivered) {
    // No store write is begun here: listing changes nothing, so the run is not held for it as it
    // is for a change.
    Promise<List> promise;
    {
        auto center = NotificationBridge::center();
        UserNotificationCenter::workQueue().addOperation([promise, center, delivered] {
            // The objects are made here and handed over in one list; nothing else
            // touches them until the main queue has them.
            List list;
            std::optional<std::string> failure;
            try {
                if (delivered) {
                    for (const auto& d : center->deliveredNotifications())
                        list.push_back(NotificationBridge::make(d.request, d.date * 1000.0));
                } else {
                    for (const auto& r : center->pendingRequests()) list.push_back(NotificationBridge::make(r, std::nullopt));
                }
            } catch (const std::exception& error) {
                failure = error.what();  // a store that cannot be read is no empty list
            }
            // The list is moved, so the work queue's lambda keeps no share in the objects once the
            // main queue may hand them to the script.
            MainQueue::async([promise, list = std::move(list), failure] {
                if (failure) promise.reject(LocalizedError(*failure));
                else promise.resolve(list);
            });
        });
    }
    return promise;
}
}  // namespace

Promise<List> NotificationBridge::allPending() { return query(false); }
Promise<List> NotificationBridge::allDelivered() { return query(true); }

Promise<NullValue> NotificationBridge::removeAllPending() {
    return changeStore([](UserNotificationCenter& center) { center.removeAllPending(); });
}

Promise<NullValue> NotificationBridge::removeAllDelivered() {
    return changeStore([](UserNotificationCenter& center) { center.removeAllDelivered(); });
}

Promise<NullValue> NotificationBridge::removePending(std::vector<std::string> identifiers) {
    // The identifiers are captured by value because the work runs after this call has returned.
    return changeStore([identifiers](UserNotificationCenter& center) { center.removePending(identifiers); });
}

Promise<NullValue> NotificationBridge::removeDelivered(std::vector<std::string> identifiers) {
    return changeStore([identifiers](UserNotificationCenter& center) { center.removeDelivered(identifiers); });
}

VELMORA_INSTALL_BRIDGE(NotificationBridge)

}  // namespace velmora

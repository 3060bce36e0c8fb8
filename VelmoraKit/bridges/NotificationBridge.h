/*
 * Declares the notification object scripts work with, the errors it raises and the JSON conversion
 * of user info. Property accessors read and write plain members at once, without touching the
 * store; the methods that return a promise go to the notification centre and finish later.
 * declare() is the link between the two worlds: it binds script names to these C++ members.
 * makeRequest() is the point where the separately kept fields become one request, so a new stored
 * field has to be written there and read back in the make() that takes a request.
 */
#pragma once
// The script class `Notification`: one local notification request. A script builds
// one, sets its texts, sound, trigger and actions and schedules it into the app's
// notification centre, or reads them back (pending, delivered, or the one that opened
// the run). The object keeps the content, the trigger and the user-info fields apart
// and joins them into a request only when it is scheduled.

#include "VelmoraKit/notifications/UserNotificationUserInfo.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "platform/UserNotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Messages meant for the script's author. Deriving from LocalizedError lets them be thrown by
// setters, used to reject a promise, or carried as text from the work queue.
class NotificationBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    // Takes the full key and the prefix it collides with, so the message shows both what was
    // refused and why.
    static NotificationBridgeError reservedKey(const std::string& key, const std::string& prefix) {
        return NotificationBridgeError("The key '" + key + "' is illegal because the prefix '" + prefix + "' is reserved.");
    }
    static NotificationBridgeError unauthorized() {
        return NotificationBridgeError(
            "Access to sending notification is not granted: no notification server answered on the session bus.");
    }
    // Thrown by addAction() when ten actions are already present.
    static NotificationBridgeError actionLimitExceeded() {
        return NotificationBridgeError("Maximum number of actions exceeded. The system will show at most 10 actions.");
    }
    // For a request that has a trigger without any fire date; a request with no trigger at all is
    // not tested for this.
    static NotificationBridgeError triggerNeverFires() {
        return NotificationBridgeError("The notification can never fire: no date matches its trigger.");
    }
};

// Used through shared pointers, since schedule() calls shared_from_this(): create objects with
// make(), not on the stack. The object belongs to the script and is read on the main queue; work
// on other queues gets copies of its data.
class NotificationBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(NotificationBridge)
public:
    // Backs the script's constructor: an empty notification with fresh identifiers, no sound and
    // no trigger.
    static std::shared_ptr<NotificationBridge> make();
    // An object for a stored request, with its delivery date (milliseconds) when delivered.
    static std::shared_ptr<NotificationBridge> make(const platform::NotificationRequest& request,
                                                    std::optional<double> deliveryDateMilliseconds);

    // The centre every object schedules into; the app group's unless a test replaced it.
    static std::shared_ptr<platform::UserNotificationCenter> center();
    // Replaces the centre for all objects at once. Work already queued keeps the old one, and a
    // null pointer makes the next center() create a default centre.
    static void setCenter(std::shared_ptr<platform::UserNotificationCenter> center);

    std::string identifier() const { return requestIdentifier_; }
    // The identifier is what schedule() stores the request under and what remove() looks for.
    // Changing it after scheduling makes remove() aim at the new name and leaves the earlier
    // request pending.
    void setIdentifier(std::string value) { requestIdentifier_ = std::move(value); }
    std::string title() const { return content_.title; }
    void setTitle(std::string value) { content_.title = std::move(value); }
    std::string subtitle() const { return content_.subtitle; }
    void setSubtitle(std::string value) { content_.subtitle = std::move(value); }
    std::string body() const { return content_.body; }
    void setBody(std::string value) { content_.body = std::move(value); }
    std::optional<double> preferredContentHeight() const { return preferredContentHeight_; }
    // Takes a plain double, so the height reads as null until it is first set and cannot be set
    // back to null afterwards.
    void setPreferredContentHeight(double value) { preferredContentHeight_ = value; }
    std::optional<int64_t> badge() const { return content_.badge; }
    void setBadge(std::optional<int64_t> value) { content_.badge = value; }
    std::string threadIdentifier() const { return content_.threadIdentifier; }
    void setThreadIdentifier(std::string value) { content_.threadIdentifier = std::move(value); }
    // Returns a copy: a change to it reaches the object only through setUserInfo(), which also
    // checks for reserved keys.
    NativeDictionary userInfo() const { return userInfo_; }
    void setUserInfo(NativeDictionary value);
    std::optional<std::string> sound() const;
    void setSound(std::optional<std::string> value);
    std::optional<std::string> openURL() const { return openURL_; }
    void setOpenURL(std::optional<std::string> value) { openURL_ = std::move(value); }
    // Set only for objects read from delivered notifications or made for the one that opened the
    // run.
    std::optional<Date> deliveryDate() const;
    std::optional<Date> nextTriggerDate() const;
    std::optional<std::string> scriptName() const { return scriptName_; }
    void setScriptName(std::optional<std::string> value) { scriptName_ = std::move(value); }
    std::vector<std::map<std::string, std::string>> actions() const;

    Promise<NullValue> schedule();
    Promise<NullValue> remove();
    // The three trigger setters replace one another; the last call before scheduling counts. Each
    // also records the frequency that is stored with the request.
    void setTriggerDate(Date date);
    void setDailyTrigger(int64_t hour, int64_t minute, std::optional<bool> repeats);
    void setWeeklyTrigger(int64_t weekday, int64_t hour, int64_t minute, std::optional<bool> repeats);
    // The wrapped arguments put off reading their values until the body dereferences them, which
    // lets the action limit be tested first.
    void addAction(OrRaiseLater<std::string> title, OrRaiseLater<std::string> url, OrRaiseLater<std::optional<bool>> destructive);

    // Takes the call's context, since the answer depends on the run that makes the call and the
    // object has to be wrapped for it.
    static OwnedValue current(CallContext& call);
    // Both listings build new objects from the store at each call, so changing one has no effect
    // there until it is scheduled.
    static Promise<std::vector<std::shared_ptr<NotificationBridge>>> allPending();
    static Promise<std::vector<std::shared_ptr<NotificationBridge>>> allDelivered();
    static Promise<NullValue> removeAllPending();
    static Promise<NullValue> removeAllDelivered();
    static Promise<NullValue> removePending(std::vector<std::string> identifiers);
    static Promise<NullValue> removeDelivered(std::vector<std::string> identifiers);
    static void resetCurrent(CallContext& call);

    // The request scheduling would add: the content with sound, user info and category
    // written into it, the trigger, the identifier. Writes them into the object's own
    // content, as scheduling does.
    platform::NotificationRequest makeRequest();
    // Not bound in declare(), so it is reachable from C++ but not from scripts.
    const std::string& scheduleGroupIdentifier() const { return scheduleGroupIdentifier_; }

    static void declare(ClassBuilder<NotificationBridge>& c) {
        // make() is overloaded, so the cast picks the form without parameters as constructor. A
        // property given only a getter, such as `deliveryDate` or `actions`, has no setter bound;
        // the names in braces are the parameter names of the script methods.
        c.constructor<static_cast<std::shared_ptr<NotificationBridge> (*)()>(&NotificationBridge::make)>()
            .property<&NotificationBridge::identifier, &NotificationBridge::setIdentifier>("identifier")
            .property<&NotificationBridge::title, &NotificationBridge::setTitle>("title")
            .property<&NotificationBridge::subtitle, &NotificationBridge::setSubtitle>("subtitle")
            .property<&NotificationBridge::body, &NotificationBridge::setBody>("body")
            .property<&NotificationBridge::preferredContentHeight, &NotificationBridge::setPreferredContentHeight>(
                "preferredContentHeight")
            .property<&NotificationBridge::badge, &NotificationBridge::setBadge>("badge")
            .property<&NotificationBridge::threadIdentifier, &NotificationBridge::setThreadIdentifier>("threadIdentifier")
            .property<&NotificationBridge::userInfo, &NotificationBridge::setUserInfo>("userInfo")
            .property<&NotificationBridge::sound, &NotificationBridge::setSound>("sound")
            .property<&NotificationBridge::openURL, &NotificationBridge::setOpenURL>("openURL")
            .property<&NotificationBridge::deliveryDate>("deliveryDate")
            .property<&NotificationBridge::nextTriggerDate>("nextTriggerDate")
            .property<&NotificationBridge::scriptName, &NotificationBridge::setScriptName>("scriptName")
            .property<&NotificationBridge::actions>("actions")
            .method<&NotificationBridge::schedule>("schedule")
            .method<&NotificationBridge::remove>("remove")
            .method<&NotificationBridge::setTriggerDate>("setTriggerDate", {"date"})
            .method<&NotificationBridge::setDailyTrigger>("setDailyTrigger", {"hour", "minute", "repeats"})
            .method<&NotificationBridge::setWeeklyTrigger>("setWeeklyTrigger", {"weekday", "hour", "minute", "repeats"})
            .method<&NotificationBridge::addAction>("addAction", {"title", "url", "destructive"})
            .staticMethod<&NotificationBridge::current>("current")
            .staticMethod<&NotificationBridge::allPending>("allPending")
            .staticMethod<&NotificationBridge::allDelivered>("allDelivered")
            .staticMethod<&NotificationBridge::removeAllPending>("removeAllPending")
            .staticMethod<&NotificationBridge::removeAllDelivered>("removeAllDelivered")
            .staticMethod<&NotificationBridge::removePending>("removePending", {"identifiers"})
            .staticMethod<&NotificationBridge::removeDelivered>("removeDelivered", {"identifiers"})
            .staticMethod<&NotificationBridge::resetCurrent>("resetCurrent");
    }

private:
    std::string requestIdentifier_;
    std::string scheduleGroupIdentifier_;
    // Texts, badge and thread are kept here directly. Its sound, user info and category are
    // brought up to date only by makeRequest(), so read those from the separate fields before
    // that.
    platform::NotificationContent content_;
    // Empty means the request is scheduled without a trigger.
    std::optional<platform::NotificationTrigger> trigger_;
    std::optional<std::string> openURL_;
    UserNotificationSound sound_ = UserNotificationSound::Case::none;
    // The script's own values only; the bridge's fields are added when the request is made.
    NativeDictionary userInfo_;
    std::optional<double> preferredContentHeight_;
    std::optional<double> deliveryDate_;  // milliseconds
    std::optional<std::string> scriptName_;
    // Holds at most ten when filled through addAction(); there is no call here to remove one.
    std::vector<UserNotificationUserInfo::Action> actions_;
    // Describes the trigger for the stored user info and does not affect when the notification
    // fires. Keep it in step with `trigger_`.
    UserNotificationSchedule::Frequency frequency_ = UserNotificationSchedule::Frequency::none;
};

// The JSON form of a script's own user-info values and back (dates become ISO 8601 text).
nlohmann::json userInfoToJSON(const NativeDictionary& values);
// Text that was written from a date stays text, and a value that is not a JSON object gives an
// empty dictionary.
NativeDictionary userInfoFromJSON(const nlohmann::json& values);

}  // namespace velmora

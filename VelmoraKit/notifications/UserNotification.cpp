/*
 * Turns notification requests into display records and gathers them into list entries. make()
 * decodes one request, taking most fields from its user info, and groups() then merges the
 * selected-days records that share a group identifier. The records are copied into the entries, so
 * the result does not depend on the input vector.
 */
#include "VelmoraKit/notifications/UserNotification.h"

#include "VelmoraKit/notifications/RunScriptURL.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

namespace {
// An empty text in a request counts as absent.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// An entry that stands for one notification. groups() also uses it as the base of a merged entry
// and then replaces the schedule and both lists.
GroupedUserNotification entry(const UserNotification& representative) {
    GroupedUserNotification e;
    e.title = representative.title;
    e.subtitle = representative.subtitle;
    e.body = representative.body;
    e.sound = representative.sound;
    e.schedule = representative.schedule;
    e.arguments = representative.arguments;
    e.hasComplexArgument = representative.hasComplexArgument;
    e.richNotificationScriptName = representative.userInfo.scriptName;
    e.actions = representative.actions;
    e.fileName = representative.fileName;
    e.notificationIdentifiers = {representative.identifier};
    e.userNotifications = {representative};
    return e;
}

bool isSelectedDays(const UserNotification& n) {
    return n.schedule && n.schedule->frequency == UserNotificationSchedule::Frequency::selectedDays;
}

// Group identifiers that differ only in how accents are composed get the same key; one that is not
// valid UTF-8 is used as it is.
std::string canonical(const std::string& text) {
    GCharPtr normalized(g_utf8_normalize(text.c_str(), gssize(text.size()), G_NORMALIZE_NFD));
    return normalized ? std::string(normalized.get()) : text;
}
}  // namespace

std::optional<UserNotification> UserNotification::make(const platform::NotificationRequest& request, double now) {
    if (!request.trigger) return std::nullopt;
    UserNotification n;
    n.identifier = request.identifier;
    n.userInfo = UserNotificationUserInfo::fromRawRepresentation(request.content.userInfo);
    // Only a calendar trigger gives a schedule. With another kind it stays empty, and groups()
    // never merges such a record.
    if (auto* calendar = std::get_if<platform::CalendarTrigger>(&*request.trigger))
        n.schedule = UserNotificationSchedule::fromCalendarTrigger(*calendar, n.userInfo.scheduleFrequency, now);
    n.title = nonEmpty(request.content.title);
    n.subtitle = nonEmpty(request.content.subtitle);
    n.body = nonEmpty(request.content.body);
    if (n.userInfo.openURL) n.fileName = RunScriptURL::scriptName(*n.userInfo.openURL);
    n.sound = n.userInfo.sound;
    n.actions = n.userInfo.actions;
    // Only string values become arguments. Another type just sets the flag, and its value remains
    // in userInfo.custom.
    for (auto it = n.userInfo.custom.begin(); it != n.userInfo.custom.end(); ++it) {
        if (it->is_string())
            n.arguments[it.key()] = it->get<std::string>();
        else
            n.hasComplexArgument = true;
    }
    return n;
}

std::vector<GroupedUserNotification> GroupedUserNotification::groups(const std::vector<UserNotification>& notifications) {
    std::vector<std::string> groupOrder;
    std::map<std::string, std::vector<const UserNotification*>> grouped;
    std::vector<const UserNotification*> ungrouped;
    for (const auto& n : notifications) {
        if (!n.userInfo.scheduleGroupIdentifier) {
            ungrouped.push_back(&n);
            continue;
        }
        const std::string key = canonical(*n.userInfo.scheduleGroupIdentifier);
        // The map sorts by key, so the order of first appearance is kept separately.
        if (!grouped.count(key)) groupOrder.push_back(key);
        grouped[key].push_back(&n);
    }
    std::vector<GroupedUserNotification> result;
    for (const auto& key : groupOrder) {
        std::vector<const UserNotification*> setAside;
        std::set<UserNotificationSchedule::Day> days;
        for (const auto* member : grouped[key]) {
            // Members with another schedule become entries of their own, ahead of the merged one.
            // From A (Monday), B (not selected days) and C (Wednesday) come B, then one entry for
            // A and C with both days.
            if (!isSelectedDays(*member)) {
                result.push_back(entry(*member));
                continue;
            }
            setAside.push_back(member);
            days.insert(member->schedule->selectedDays.begin(), member->schedule->selectedDays.end());
        }
        if (setAside.empty()) continue;
        // Title, arguments, actions and the other shared fields come from the first member set
        // aside.
        GroupedUserNotification merged = entry(*setAside.front());
        // Members without a date are passed over: dates 300, none and 100 give 100. If no member
        // has a date, the merged schedule has none.
        std::optional<double> earliest;
        for (const auto* member : setAside)
            if (member->schedule->date && (!earliest || *member->schedule->date < *earliest)) earliest = member->schedule->date;
        merged.schedule = UserNotificationSchedule(earliest, UserNotificationSchedule::Frequency::selectedDays, days);
        // entry() has already listed the first member, so both lists are emptied before the loop
        // adds each member once, in matching order.
        merged.notificationIdentifiers.clear();
        merged.userNotifications.clear();
        for (const auto* member : setAside) {
            merged.notificationIdentifiers.push_back(member->identifier);
            merged.userNotifications.push_back(*member);
        }
        result.push_back(std::move(merged));
    }
    for (const auto* n : ungrouped) result.push_back(entry(*n));
    return result;
}

}  // namespace velmora

#pragma once
// The typed user info of a script notification. Its raw form, a JSON object stored
// with each request, is the contract between every writer and reader (scripts, the
// notification manager, the delivery agent, later app versions): keys under the
// user-info key prefix, the script's own values beside them.

#include "VelmoraKit/notifications/UserNotificationSchedule.h"
#include "VelmoraKit/notifications/UserNotificationSound.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct UserNotificationUserInfo {
    struct Action {
        std::string identifier, title, url;
        bool destructive = false;

        // A new UUID as identifier.
        static Action make(std::string title, std::string url, bool destructive);
        static std::optional<Action> fromRawRepresentation(const nlohmann::json& raw);
        nlohmann::json rawRepresentation() const;
        bool operator==(const Action&) const = default;
    };

    // The keys of the raw dictionary.
    struct Key {
        static const std::string& openURL();
        static const std::string& sound();
        static const std::string& scriptName();
        static const std::string& preferredContentHeight();
        static const std::string& actions();
        static const std::string& actionIdentifier();
        static const std::string& actionTitle();
        static const std::string& actionURL();
        static const std::string& actionDestructive();
        static const std::string& scheduleGroupIdentifier();
        static const std::string& scheduledFromUI();
        static const std::string& scheduleFrequency();
        static const std::string& scheduleSelectedDays();
    };

    std::optional<std::string> openURL;
    UserNotificationSound sound = UserNotificationSound::Case::none;
    std::optional<std::string> scriptName;
    std::optional<double> preferredContentHeight;
    std::vector<Action> actions;
    nlohmann::json custom = nlohmann::json::object();
    std::optional<std::string> scheduleGroupIdentifier;
    bool scheduledFromUI = false;
    std::optional<UserNotificationSchedule::Frequency> scheduleFrequency;
    std::optional<std::set<UserNotificationSchedule::Day>> scheduleSelectedDays;

    UserNotificationUserInfo() = default;
    // Never fails: what is missing or of another kind reads as absent.
    static UserNotificationUserInfo fromRawRepresentation(const nlohmann::json& raw);
    nlohmann::json rawRepresentation() const;

    // The first key (in the object's order) that begins with a reserved prefix, with
    // that prefix.
    static std::optional<std::pair<std::string, std::string>> reservedKey(const nlohmann::json& raw);
    static nlohmann::json removeReservedKeys(const nlohmann::json& raw);

    bool operator==(const UserNotificationUserInfo&) const = default;
};

}  // namespace velmora

#pragma once
// What the notification editor holds and decides, without widgets: the script the
// notification runs, its texts, schedule, sound, rich-content switch, action buttons and
// text arguments, whether the user changed anything, and the notification requests the
// form makes for a save (one per trigger of the schedule) or for a test (one, half a
// second later). An edited notification is saved as new requests under a new group
// identifier; the saving removes the old ones (NotificationSaving.h).

#include "Velmora/ui/model/KeyValueList.h"
#include "VelmoraKit/notifications/UserNotification.h"
#include "platform/UserNotificationCenter.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct NotificationFormAction {
    std::string title, url;
    bool isDestructive = false;
    bool operator==(const NotificationFormAction&) const = default;
};

// An alert a notification editor shows: its title and message, and whether it offers
// the desktop's notification settings beside OK.
struct NotificationEditorAlert {
    std::string title, message;
    bool offersSystemSettings = false;
    bool operator==(const NotificationEditorAlert&) const = default;
};

// The name of a row's remove button: "Remove" and what the row holds.
std::string notificationEditorRemoveTitle(const std::string& what);

class AddNotificationForm {
public:
    // `existing`: the group to edit; none for a new notification. `now` dates a new
    // notification's first schedule five minutes ahead.
    AddNotificationForm(std::optional<std::string> fileName, bool canPickScript,
                        const std::optional<GroupedUserNotification>& existing = std::nullopt,
                        double now = platform::currentTime());

    bool isEditing() const { return isEditing_; }
    // Editing a stored notification, or adding one.
    std::string screenTitle() const;
    const std::optional<std::string>& fileName() const { return fileName_; }
    bool canPickScript() const { return canPickScript_; }
    // Save and the test notification need a script.
    bool canSave() const { return fileName_.has_value(); }
    bool hasTestNotificationSection() const { return fileName_.has_value(); }
    bool didEdit() const { return didEdit_; }

    void pickScript(const std::string& fileName);

    const std::optional<std::string>& notificationTitle() const { return title_; }
    const std::optional<std::string>& notificationSubtitle() const { return subtitle_; }
    const std::optional<std::string>& notificationBody() const { return body_; }
    // An emptied field stores the empty text, not none.
    // The most characters a title, subtitle or body may have: a longer text is refused
    // with a message, never cut.
    static constexpr std::size_t maximumTextLength = 4000;
    // What the user is told when a text is longer than that (naming the first such field
    // and the limit); none when every text fits.
    std::optional<std::string> tooLongTextMessage() const;

    // What an empty body shows: the script's name, which the notification shows in its
    // place; none before a script is chosen.
    const std::optional<std::string>& bodyPlaceholder() const { return fileName_; }

    void setTitle(const std::string& text);
    void setSubtitle(const std::string& text);
    void setBody(const std::string& text);

    const UserNotificationSchedule& schedule() const { return schedule_; }
    void setSchedule(const UserNotificationSchedule& schedule);
    UserNotificationSound sound() const { return sound_; }
    void setSound(UserNotificationSound sound);
    bool isRichNotification() const { return isRichNotification_; }
    void setRichNotification(bool on);

    const std::vector<NotificationFormAction>& actions() const { return actions_; }
    void appendAction(NotificationFormAction action);
    void replaceAction(std::size_t index, NotificationFormAction action);
    void deleteAction(std::size_t index);
    // Reordering is not an edit: the form can still be dismissed by the gesture.
    void moveAction(std::size_t from, std::size_t to);

    const KeyValueList& arguments() const { return arguments_; }
    // Whether the rows changed; a change is an edit of the form.
    bool editArguments(const KeyValueEdit& edit);

    const std::string& scheduleGroupIdentifier() const { return scheduleGroupIdentifier_; }
    const std::vector<std::string>& identifiersToReplace() const { return identifiersToReplace_; }

    // The schedule row: the next date in the form its frequency calls for, and the
    // frequency's title (none for a schedule that does not repeat).
    std::string scheduleDetailTitle(double now = platform::currentTime()) const;
    std::optional<std::string> scheduleDetailSubtitle() const;
    // What a screen reader calls the schedule row: its title, the date and the frequency.
    std::string scheduleRowName(double now = platform::currentTime()) const;

    // Key → value for every argument with a key and a value; a later key wins.
    std::map<std::string, std::string> argumentsDictionary() const;
    nlohmann::json makeUserInfo() const;
    // `makeIdentifier` makes each request's identifier (a new UUID by default).
    std::vector<platform::NotificationRequest> makeNotificationRequests(
        bool isTestNotification, const std::function<std::string()>& makeIdentifier = {}) const;

private:
    std::optional<std::string> fileName_;
    bool canPickScript_;
    bool isEditing_ = false;
    std::optional<std::string> title_, subtitle_, body_;
    UserNotificationSchedule schedule_;
    UserNotificationSound sound_ = UserNotificationSound::Case::none;
    bool isRichNotification_ = false;
    std::vector<NotificationFormAction> actions_;
    KeyValueList arguments_;
    std::string scheduleGroupIdentifier_;
    std::vector<std::string> identifiersToReplace_;
    bool didEdit_ = false;
};

std::string newUUIDString();

}  // namespace velmora

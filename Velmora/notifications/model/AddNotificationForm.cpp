/*
 * Keeps the state of the notification editor and turns it into notification requests. The
 * constructor fills the fields directly, while the setters also mark the form as edited. For a
 * save or a test, `makeNotificationRequests` builds one content, whose user info comes from
 * `makeUserInfo` and, through it, `argumentsDictionary`, and then pairs that content with each
 * trigger. Building requests leaves the form unchanged, so it can be done repeatedly.
 */
#include "Velmora/notifications/model/AddNotificationForm.h"

#include "Velmora/notifications/model/NotificationDateText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>

namespace velmora {

using Frequency = UserNotificationSchedule::Frequency;

// GLib returns the UUID in lower case, and the letters are raised here, so "3f2a" becomes "3F2A".
// The lambda takes an unsigned char because `toupper` is undefined for negative values.
std::string newUUIDString() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text = uuid.get();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The default schedule fires once, 300 seconds after `now` (1000 gives 1300), with all days
// already selected in case the user switches to selected days. An existing group then overwrites
// the defaults. None of this goes through the setters, so `didEdit_` stays false until the user
// changes something.
AddNotificationForm::AddNotificationForm(std::optional<std::string> fileName, bool canPickScript,
                                         const std::optional<GroupedUserNotification>& existing, double now)
    : fileName_(std::move(fileName)),
      canPickScript_(canPickScript),
      schedule_(now + 300, Frequency::none,
                {UserNotificationSchedule::allDays().begin(), UserNotificationSchedule::allDays().end()}),
      scheduleGroupIdentifier_(newUUIDString()) {
    if (!existing) return;
    isEditing_ = true;
    for (const auto& action : existing->actions) actions_.push_back({action.title, action.url, action.destructive});
    // std::map keeps its keys in plain ascending order.
    for (const auto& [key, value] : existing->arguments) arguments_.add({key, value});
    title_ = existing->title;
    subtitle_ = existing->subtitle;
    body_ = existing->body;
    sound_ = existing->sound;
    // Only the presence of the stored script name matters here; `makeUserInfo` writes the current
    // `fileName_` in its place.
    isRichNotification_ = existing->richNotificationScriptName.has_value();
    // A group stored without a schedule keeps the default one, five minutes ahead.
    if (existing->schedule) schedule_ = *existing->schedule;
    identifiersToReplace_ = existing->notificationIdentifiers;
}

void AddNotificationForm::pickScript(const std::string& fileName) {
    didEdit_ = true;
    fileName_ = fileName;
}

std::optional<std::string> AddNotificationForm::tooLongTextMessage() const {
    // The order of this table decides which field is named when several are too long. It holds
    // pointers so that the texts are not copied.
    const std::pair<const Localizable*, const std::optional<std::string>*> fields[] = {
        {&Localizable::addNotificationTitleSettingTitle(), &title_},
        {&Localizable::addNotificationSubtitleSettingTitle(), &subtitle_},
        {&Localizable::addNotificationBodySettingTitle(), &body_},
    };
    for (const auto& [name, text] : fields) {
        // The length is counted in characters, not bytes: 4000 two-byte letters take 8000 bytes
        // and still fit, while 4001 letters of any size do not. The byte size passed along only
        // bounds the scan.
        if (!*text || g_utf8_strlen((*text)->data(), gssize((*text)->size())) <= glong(maximumTextLength)) continue;
        return localizedFormat(Localizable::addNotificationTextTooLongFormat(),
                               {localized(*name), std::int64_t(maximumTextLength)});
    }
    return std::nullopt;
}

void AddNotificationForm::setTitle(const std::string& text) {
    didEdit_ = true;
    title_ = text;
}

void AddNotificationForm::setSubtitle(const std::string& text) {
    didEdit_ = true;
    subtitle_ = text;
}

void AddNotificationForm::setBody(const std::string& text) {
    didEdit_ = true;
    body_ = text;
}

void AddNotificationForm::setSchedule(const UserNotificationSchedule& schedule) {
    didEdit_ = true;
    schedule_ = schedule;
}

void AddNotificationForm::setSound(UserNotificationSound sound) {
    didEdit_ = true;
    sound_ = sound;
}

void AddNotificationForm::setRichNotification(bool on) {
    didEdit_ = true;
    isRichNotification_ = on;
}

void AddNotificationForm::appendAction(NotificationFormAction action) {
    didEdit_ = true;
    actions_.push_back(std::move(action));
}

void AddNotificationForm::replaceAction(std::size_t index, NotificationFormAction action) {
    // An index out of range changes nothing and does not mark the form as edited.
    if (index >= actions_.size()) return;
    didEdit_ = true;
    actions_[index] = std::move(action);
}

void AddNotificationForm::deleteAction(std::size_t index) {
    if (index >= actions_.size()) return;
    didEdit_ = true;
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(index));
}

// `to` is the action's place in the finished list, not a gap in the old one. Moving 0 to 2 in A,
// B, C first leaves B, C and then inserts at 2, giving B, C, A. Both indexes are checked against
// the full size, so after the removal `to` is at most the end.
void AddNotificationForm::moveAction(std::size_t from, std::size_t to) {
    if (from >= actions_.size() || to >= actions_.size()) return;
    auto action = actions_[from];
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(from));
    actions_.insert(actions_.begin() + static_cast<std::ptrdiff_t>(to), std::move(action));
}

bool AddNotificationForm::editArguments(const KeyValueEdit& edit) {
    // A refused or ineffective edit must not mark the form as edited.
    if (!arguments_.apply(edit)) return false;
    didEdit_ = true;
    return true;
}

// Without a next fire date the schedule's own date is shown, and without that the text is empty.
std::string AddNotificationForm::scheduleDetailTitle(double now) const {
    auto date = schedule_.nextTriggerDate(now);
    if (!date) date = schedule_.date;
    if (!date) return {};
    // For these three frequencies the time alone is shown; the others, a schedule that does not
    // repeat among them, show the entire date.
    switch (schedule_.frequency) {
    case Frequency::hourly:
    case Frequency::daily:
    case Frequency::selectedDays: return notificationTimeText(*date);
    default: return notificationEntireDateText(*date);
    }
}

std::optional<std::string> AddNotificationForm::scheduleDetailSubtitle() const {
    if (schedule_.frequency == Frequency::none) return std::nullopt;
    return UserNotificationSchedule::title(schedule_.frequency);
}

std::string AddNotificationForm::scheduleRowName(double now) const {
    std::string name = localized(Localizable::addNotificationScheduleSettingTitle()) + ": " + scheduleDetailTitle(now);
    if (auto subtitle = scheduleDetailSubtitle()) name += ", " + *subtitle;
    return name;
}

std::string AddNotificationForm::screenTitle() const {
    return localized(isEditing_ ? Localizable::addNotificationEditExistingNotificationTitle()
                                : Localizable::addNotificationAddNewNotificationTitle());
}

std::string notificationEditorRemoveTitle(const std::string& what) {
    return localized(Localizable::notificationListRemoveSwipeActionTitle()) + " " + what;
}

// Rows the user has only half filled are left out. The rows a=1, b with an empty value and a=2
// give just a=2, because the later assignment overwrites the earlier.
std::map<std::string, std::string> AddNotificationForm::argumentsDictionary() const {
    std::map<std::string, std::string> result;
    for (const auto& argument : arguments_.pairs())
        if (argument.key && !argument.key->empty() && argument.value && !argument.value->empty())
            result[*argument.key] = *argument.value;
    return result;
}

nlohmann::json AddNotificationForm::makeUserInfo() const {
    // The URL that runs the script needs its name, so without a script the result is an empty
    // object.
    if (!fileName_) return nlohmann::json::object();
    UserNotificationUserInfo info;
    info.openURL = URLSchemeCreator::urlForRunningScript(*fileName_);
    info.sound = sound_;
    if (isRichNotification_) info.scriptName = *fileName_;
    for (const auto& action : actions_)
        info.actions.push_back(UserNotificationUserInfo::Action::make(action.title, action.url, action.isDestructive));
    // Set to an object first, so that it is an empty object rather than null when there are no
    // arguments.
    info.custom = nlohmann::json::object();
    for (const auto& [key, value] : argumentsDictionary()) info.custom[key] = value;
    info.scheduleGroupIdentifier = scheduleGroupIdentifier_;
    info.scheduledFromUI = true;
    info.scheduleFrequency = schedule_.frequency;
    info.scheduleSelectedDays = schedule_.selectedDays;
    return info.rawRepresentation();
}

// A schedule with three triggers gives three requests with the same content and group identifier
// but separate request identifiers. If the schedule yields no triggers, the result is empty.
std::vector<platform::NotificationRequest> AddNotificationForm::makeNotificationRequests(
    bool isTestNotification, const std::function<std::string()>& makeIdentifier) const {
    platform::NotificationContent content;
    if (title_) content.title = *title_;
    if (subtitle_) content.subtitle = *subtitle_;
    if (body_) content.body = *body_;
    else if (fileName_) content.body = *fileName_;
    if (auto sound = sound_.notificationSound()) content.sound = platform::NotificationSoundSpec{sound->isDefault, sound->named};
    content.userInfo = makeUserInfo();
    // The category is set only when there is rich content or at least one action button to show.
    if (isRichNotification_ || !actions_.empty()) content.categoryIdentifier = UserNotificationCategory::scriptContent();

    std::vector<platform::NotificationTrigger> triggers;
    // A test ignores the schedule and uses this single short trigger.
    if (isTestNotification) triggers.push_back(platform::TimeIntervalTrigger{0.5, false});
    else
        for (auto& trigger : schedule_.createTriggers()) triggers.push_back(trigger);

    std::vector<platform::NotificationRequest> requests;
    // Each request gets its own copy of the content, while the trigger is moved out of the local
    // list.
    for (auto& trigger : triggers)
        requests.push_back({makeIdentifier ? makeIdentifier() : newUUIDString(), content, std::move(trigger)});
    return requests;
}

}  // namespace velmora

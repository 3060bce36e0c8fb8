#pragma once
// What the notification list shows, without widgets: one section per script, titled
// with the name of the script its notifications run, one row per group of pending
// requests in the manager's order; then one last untitled section of the notifications
// the editor cannot represent (no script, another script's rich content, an argument
// that is not text). Sections of scripts whose file is gone come first, by name; then
// the others in the order of the user's script list. A removal takes the row out by its
// notification identifiers, and its section with its last row.

#include "VelmoraKit/notifications/UserNotification.h"
#include "VelmoraKit/storage/FileRepresentation.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct NotificationListCellModel {
    std::vector<std::string> notificationIdentifiers;
    std::optional<std::string> title, subtitle, body;
    std::optional<double> nextTriggerDate;
    std::optional<UserNotificationSchedule::Frequency> frequency;
    // In the week order of the user's locale.
    std::optional<std::vector<UserNotificationSchedule::Day>> selectedDays;
    bool hasComplexArgument = false;
    FileRepresentationPtr fileRepresentation;  // null when no listed script has its name
    GroupedUserNotification groupedUserNotification;
};

struct NotificationListSectionModel {
    std::optional<std::string> sectionName;  // none for the notifications that cannot be edited
    FileRepresentationPtr fileRepresentation;
    std::vector<NotificationListCellModel> cellModels;
    bool isFileMissing = false;
    bool isEditable = true;
};

// The groups that run the script named `fileName` (canonically equivalent names are
// equal; letter case counts), in their order.
std::vector<GroupedUserNotification> notificationsOfScript(const std::vector<GroupedUserNotification>& groups,
                                                           const std::string& fileName);

// `scripts` in the order of the user's script list.
std::vector<NotificationListSectionModel> buildNotificationListSections(const std::vector<GroupedUserNotification>& groups,
                                                                        const FileRepresentationList& scripts);

// The sections without the row whose identifiers are `identifiers`; a section without
// rows goes. Sections that no longer hold such a row are left as they are.
std::vector<NotificationListSectionModel> removingNotification(std::vector<NotificationListSectionModel> sections,
                                                               const std::vector<std::string>& identifiers);

// A section's footer: empty when it has none.
std::string notificationListSectionFooter(const NotificationListSectionModel& section);

// The frequency line of a row: none when it shows no line. An editable row names the
// selected days; a row that cannot be edited only names the frequency.
std::optional<std::string> notificationListFrequencyText(const NotificationListCellModel& cell, bool editable);

}  // namespace velmora

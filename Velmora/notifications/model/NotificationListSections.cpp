/*
 * Sorts groups of pending notifications into the sections and rows of a list, and derives the
 * texts shown with them. Building makes one pass over the groups, sending each either to the
 * section of its script or to a shared list of rows that cannot be edited, then sorts the script
 * sections and appends the shared list. The functions keep no state: removal takes a list of
 * sections and hands back a reduced one. Script names are matched by canonical equivalence
 * throughout, not byte by byte.
 */
#include "Velmora/notifications/model/NotificationListSections.h"

#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/notifications/RunScriptURL.h"

#include <algorithm>

namespace velmora {

namespace {

// A group without a schedule leaves the date, frequency and days unset, and the frequency text
// relies on that to show no line. `file` may be null, when no listed script matches.
NotificationListCellModel makeCell(const GroupedUserNotification& group, const FileRepresentationPtr& file) {
    NotificationListCellModel cell;
    cell.notificationIdentifiers = group.notificationIdentifiers;
    cell.title = group.title;
    cell.subtitle = group.subtitle;
    cell.body = group.body;
    if (group.schedule) {
        cell.nextTriggerDate = group.schedule->date;
        cell.frequency = group.schedule->frequency;
        cell.selectedDays = UserNotificationSchedule::orderedWithRespectToLocale(
            {group.schedule->selectedDays.begin(), group.schedule->selectedDays.end()});
    }
    cell.hasComplexArgument = group.hasComplexArgument;
    cell.fileRepresentation = file;
    cell.groupedUserNotification = group;
    return cell;
}

}  // namespace

std::vector<GroupedUserNotification> notificationsOfScript(const std::vector<GroupedUserNotification>& groups,
                                                           const std::string& fileName) {
    std::vector<GroupedUserNotification> result;
    for (const auto& group : groups)
        if (group.fileName && RunScriptURL::canonicallyEqual(*group.fileName, fileName)) result.push_back(group);
    return result;
}

std::vector<NotificationListSectionModel> buildNotificationListSections(const std::vector<GroupedUserNotification>& groups,
                                                                        const FileRepresentationList& scripts) {
    struct Built {
        NotificationListSectionModel section;
        std::size_t place = 0;  // of its script in the list; unused when missing
    };
    std::vector<Built> built;
    std::vector<NotificationListCellModel> notEditable;
    // Groups are visited in the manager's order and rows are only appended, so rows keep that
    // order within their section.
    for (const auto& group : groups) {
        if (!group.fileName) {
            notEditable.push_back(makeCell(group, nullptr));
            continue;
        }
        const std::string& name = *group.fileName;
        FileRepresentationPtr file;
        std::size_t place = 0;
        // The first script with a matching name wins, and null entries are skipped. Without a
        // match `file` stays null, which later marks the section as missing its file.
        for (std::size_t i = 0; i < scripts.size(); ++i)
            if (scripts[i] && RunScriptURL::canonicallyEqual(scripts[i]->fileName(), name)) {
                file = scripts[i];
                place = i;
                break;
            }
        // A group without rich content, or whose rich content comes from the script it also runs,
        // stays editable; only a different script's name rules it out.
        const bool otherRichScript =
            group.richNotificationScriptName && !RunScriptURL::canonicallyEqual(*group.richNotificationScriptName, name);
        if (otherRichScript || group.hasComplexArgument) {
            // The row keeps its script's file even though it leaves that script's section.
            notEditable.push_back(makeCell(group, file));
            continue;
        }
        auto existing = std::find_if(built.begin(), built.end(), [&](const Built& b) {
            // Entries of `built` are created with a name, so the optional holds a value here.
            return RunScriptURL::canonicallyEqual(*b.section.sectionName, name);
        });
        if (existing != built.end()) {
            existing->section.cellModels.push_back(makeCell(group, file));
            continue;
        }
        // The first group of a script fixes the section's title, so a later group whose name is
        // spelled with other but equivalent characters joins under the first spelling.
        built.push_back({{name, file, {makeCell(group, file)}, file == nullptr, true}, place});
    }
    // Missing scripts first, among themselves by name, so the order is a strict weak
    // ordering; then the user's order of the scripts.
    std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
        // With scripts listed as B, A and groups arriving for A, a missing Z, then B, the sections
        // come out as Z, B, A.
        if (a.section.isFileMissing != b.section.isFileMissing) return a.section.isFileMissing;
        // This compares bytes, not the locale's alphabet, so "Zoo" comes before "apple".
        if (a.section.isFileMissing) return *a.section.sectionName < *b.section.sectionName;
        return a.place < b.place;
    });
    std::vector<NotificationListSectionModel> result;
    result.reserve(built.size() + 1);
    for (auto& b : built) result.push_back(std::move(b.section));
    // Appended after the sort so that it stays last. It has no name and is not marked missing, so
    // its footer is the one for notifications that cannot be edited.
    if (!notEditable.empty()) result.push_back({std::nullopt, nullptr, std::move(notEditable), false, false});
    return result;
}

std::vector<NotificationListSectionModel> removingNotification(std::vector<NotificationListSectionModel> sections,
                                                               const std::vector<std::string>& identifiers) {
    for (auto& section : sections)
        std::erase_if(section.cellModels, [&](const NotificationListCellModel& cell) {
            // The whole list must match, in order: a row holding "a" and "b" is not removed by "a"
            // alone.
            return cell.notificationIdentifiers == identifiers;
        });
    std::erase_if(sections, [](const NotificationListSectionModel& section) { return section.cellModels.empty(); });
    return sections;
}

std::string notificationListSectionFooter(const NotificationListSectionModel& section) {
    if (section.sectionName && section.isFileMissing)
        return localizedFormat(Localizable::notificationListScriptNoLongerExistFooterTitleFormat(), {*section.sectionName});
    if (!section.isEditable) return localized(Localizable::notificationListNotEditableFooterTitle());
    return {};
}

std::optional<std::string> notificationListFrequencyText(const NotificationListCellModel& cell, bool editable) {
    using Frequency = UserNotificationSchedule::Frequency;
    if (!cell.frequency || *cell.frequency == Frequency::none) return std::nullopt;
    // Three selected days give three titles with two separators. An empty set of days would give
    // an empty text rather than none.
    if (editable && *cell.frequency == Frequency::selectedDays && cell.selectedDays) {
        std::string text;
        for (auto day : *cell.selectedDays) {
            if (!text.empty()) text += ", ";
            text += UserNotificationSchedule::title(day);
        }
        return text;
    }
    return UserNotificationSchedule::title(*cell.frequency);
}

}  // namespace velmora

// What the notification list decides: its sections, their order and rows, which
// notifications can be edited, the footers, the frequency lines and removals.

#include "Velmora/notifications/model/NotificationListSections.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Day = UserNotificationSchedule::Day;
using Frequency = UserNotificationSchedule::Frequency;

// The path ends in .js while the groups below name their script without it, so a group finds its
// file by the name without the extension.
FileRepresentationPtr script(std::int64_t identifier, const std::string& name) {
    return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js", nullptr);
}

// Each group has two identifiers, as one notification may stand for several requests. The first
// serves as the row's label in shown; the second lets the removal tests tell a part of the set
// from the whole. The date is fixed so that it can be compared.
GroupedUserNotification group(const std::string& identifier, std::optional<std::string> fileName) {
    GroupedUserNotification g;
    g.title = "title " + identifier;
    g.fileName = std::move(fileName);
    g.notificationIdentifiers = {identifier, identifier + "-2"};
    g.schedule = UserNotificationSchedule(1'800'000'000, Frequency::daily);
    return g;
}

// Takes and returns the group by value, so these helpers can be nested around group() inside a
// table row.
GroupedUserNotification complex(GroupedUserNotification g) {
    g.hasComplexArgument = true;
    return g;
}

// The name given may differ from the group's own fileName. Whether the two agree decides if the
// notification can be edited.
GroupedUserNotification rich(GroupedUserNotification g, const std::string& scriptName) {
    g.richNotificationScriptName = scriptName;
    return g;
}

// A section cut down to what the tables compare, so that an expected list can be written on one
// line. The two flags are easily swapped there: missing comes first, then editable.
struct ShownSection {
    std::string name;  // "-" for the untitled section
    std::vector<std::string> rows;
    bool missing;
    bool editable;
    bool operator==(const ShownSection&) const = default;
};

// Googletest picks this up to print sections that don't match; without it a failure would show
// them as raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownSection& s) {
    out << s.name << " [";
    for (const auto& row : s.rows) out << row << " ";
    return out << "] missing " << s.missing << " editable " << s.editable;
}

// Turns the sections into comparable values. A row is shown by its first identifier, so the cells
// passed in must have at least one.
std::vector<ShownSection> shown(const std::vector<NotificationListSectionModel>& sections) {
    std::vector<ShownSection> result;
    for (const auto& section : sections) {
        ShownSection s{section.sectionName.value_or("-"), {}, section.isFileMissing, section.isEditable};
        for (const auto& cell : section.cellModels) s.rows.push_back(cell.notificationIdentifiers.front());
        // In an editable section, missing and having no file must go together. The section that
        // cannot be edited is left out of the check because it mixes rows of several scripts or
        // none: it has no single file, yet is not marked as missing.
        if (section.isEditable) {
            EXPECT_EQ(section.isFileMissing, section.fileRepresentation == nullptr) << s;
        }
        // Moved last, since the check above still prints s.
        result.push_back(std::move(s));
    }
    return result;
}

TEST(NotificationListSections, GroupByScriptMissingScriptsFirstNotEditableLast) {
    // The user's order of the scripts: Beta before Alpha.
    const FileRepresentationList scripts{script(1, "Beta"), script(2, "Alpha"), script(3, "Caf\u00E9")};
    // Names are compared by canonical equivalence but with letter case: e followed by U+0301
    // matches the script written with U+00E9, whereas alpha does not match Alpha and is shown as
    // missing. The section takes its title from the groups, not from the file, which is why the
    // decomposed spelling is expected there. The scripts' order applies to sections with a file;
    // missing ones have no place in that list and are sorted by name.
    struct Case {
        const char* name;
        std::vector<GroupedUserNotification> groups;
        std::vector<ShownSection> sections;
    } cases[] = {
        {"none", {}, {}},
        {"three for one script keep the manager's order, sections follow the script list",
         {group("1", "Alpha"), group("2", "Alpha"), group("b", "Beta"), group("3", "Alpha")},
         {{"Beta", {"b"}, false, true}, {"Alpha", {"1", "2", "3"}, false, true}}},
        {"missing scripts first, among themselves by name",
         {group("a", "Alpha"), group("z", "Zed"), group("g", "Gone"), group("z2", "Zed")},
         {{"Gone", {"g"}, true, true}, {"Zed", {"z", "z2"}, true, true}, {"Alpha", {"a"}, false, true}}},
        {"another letter case is another script", {group("a", "alpha")}, {{"alpha", {"a"}, true, true}}},
        {"canonically equivalent names are one script",
         {group("c", "Cafe\u0301"), group("d", "Caf\u00E9")}, {{"Cafe\u0301", {"c", "d"}, false, true}}},
        {"no script, another script's rich content and complex arguments cannot be edited",
         {group("n", std::nullopt), rich(group("r", "Alpha"), "Beta"), group("a", "Alpha"), complex(group("c", "Beta"))},
         {{"Alpha", {"a"}, false, true}, {"-", {"n", "r", "c"}, false, false}}},
        {"its own script's rich content can be edited", {rich(group("r", "Alpha"), "Alpha")}, {{"Alpha", {"r"}, false, true}}},
    };
    // The script list is the same for each row, so a script without notifications, such as Beta in
    // several of them, must not produce an empty section.
    for (const auto& c : cases)
        EXPECT_EQ(shown(buildNotificationListSections(c.groups, scripts)), c.sections) << c.name;
}

TEST(NotificationListSections, RowsCarryTheirGroupAndFile) {
    const auto alpha = script(2, "Alpha");
    auto g = group("1", "Alpha");
    // The days are given as Friday, Monday and expected as Monday, Friday: the cell lists them in
    // the order of the week, not in the order they were chosen.
    g.schedule = UserNotificationSchedule(1'800'000'000, Frequency::selectedDays, {Day::friday, Day::monday});
    // One group for each kind of section, which fixes the indexes used below: 0 is the missing
    // script Gone, 1 is Alpha, and 2 holds the complex notification that cannot be edited.
    auto sections = buildNotificationListSections({g, complex(group("2", "Alpha")), group("3", "Gone")}, {alpha});
    ASSERT_EQ(sections.size(), 3u);
    const auto& cell = sections[1].cellModels.at(0);
    // The same pointer is expected on the section and on its rows, so both refer to the one file
    // object from the list.
    EXPECT_EQ(sections[1].fileRepresentation, alpha);
    EXPECT_EQ(cell.fileRepresentation, alpha);
    EXPECT_EQ(cell.notificationIdentifiers, (std::vector<std::string>{"1", "1-2"}));
    EXPECT_EQ(cell.nextTriggerDate, 1'800'000'000);
    EXPECT_EQ(cell.frequency, Frequency::selectedDays);
    EXPECT_EQ(cell.selectedDays, (std::vector<Day>{Day::monday, Day::friday}));
    EXPECT_EQ(cell.groupedUserNotification.title, "title 1");
    // A row that cannot be edited still finds its script's icon; a missing script has none.
    EXPECT_EQ(sections[2].cellModels.at(0).fileRepresentation, alpha);
    EXPECT_EQ(sections[0].cellModels.at(0).fileRepresentation, nullptr);
}

TEST(NotificationListSections, OneScriptKeepsOnlyItsGroups) {
    // Kept are the groups whose name matches, in the order they came in. The group without a
    // script, the one of Beta and the lowercase alpha are left out.
    const auto mine = notificationsOfScript(
        {group("1", "Alpha"), group("n", std::nullopt), group("b", "Beta"), group("2", "Alpha"), group("3", "alpha")}, "Alpha");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].notificationIdentifiers.front(), "1");
    EXPECT_EQ(mine[1].notificationIdentifiers.front(), "2");
}

TEST(NotificationListSections, RemovalGoesByIdentifiersNotPlace) {
    const FileRepresentationList scripts{script(1, "Alpha")};
    // Gives two sections: Gone with the row g, and Alpha with the rows 1 and 2. The steps below
    // build on one another, as each successful removal replaces this list.
    auto sections = buildNotificationListSections({group("1", "Alpha"), group("2", "Alpha"), group("g", "Gone")}, scripts);
    // A list rebuilt since the row was offered: the identifiers still find it.
    sections = removingNotification(sections, {"2", "2-2"});
    EXPECT_EQ(shown(sections), (std::vector<ShownSection>{{"Gone", {"g"}, true, true}, {"Alpha", {"1"}, false, true}}));
    // Identifiers no row has any more change nothing.
    EXPECT_EQ(shown(removingNotification(sections, {"2", "2-2"})), shown(sections));
    // Only the exact set of a row removes it.
    EXPECT_EQ(shown(removingNotification(sections, {"1"})), shown(sections));
    // The last row takes its section along.
    sections = removingNotification(sections, {"g", "g-2"});
    EXPECT_EQ(shown(sections), (std::vector<ShownSection>{{"Alpha", {"1"}, false, true}}));
    // With the last row of the last section gone, the list is empty and holds no section without
    // rows.
    EXPECT_TRUE(removingNotification(sections, {"1", "1-2"}).empty());
}

TEST(NotificationListSections, Footers) {
    // Three sections in a known order: a missing script, an existing one, and the rows that cannot
    // be edited. Each kind has its own footer rule.
    auto sections = buildNotificationListSections({group("g", "Gone"), group("a", "Alpha"), group("n", std::nullopt)},
                                                  {script(1, "Alpha")});
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(notificationListSectionFooter(sections[0]),
              localizedFormat(Localizable::notificationListScriptNoLongerExistFooterTitleFormat(), {std::string("Gone")}));
    // Also compared with the literal text, because the check above would pass for any format, even
    // one that left the name out.
    EXPECT_EQ(notificationListSectionFooter(sections[0]), "The script Gone no longer exists.");
    // A script that exists needs no explanation; the footer is then an empty string.
    EXPECT_EQ(notificationListSectionFooter(sections[1]), "");
    EXPECT_EQ(notificationListSectionFooter(sections[2]), localized(Localizable::notificationListNotEditableFooterTitle()));
}

TEST(NotificationListSections, FrequencyLines) {
    // The last two fields are the lines expected for an editable row and for one that isn't. They
    // differ for selected days alone: the editable row names them, the other says "Selected Days".
    // A missing value means there is no line, which is not the same as the empty line of a
    // selection without days.
    struct Case {
        const char* name;
        std::optional<Frequency> frequency;
        std::optional<std::vector<Day>> days;
        std::optional<std::string> editable, notEditable;
    } cases[] = {
        {"no schedule", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no repeat", Frequency::none, std::vector<Day>{}, std::nullopt, std::nullopt},
        {"daily", Frequency::daily, std::vector<Day>{}, "Daily", "Daily"},
        {"selected days named in order", Frequency::selectedDays, std::vector<Day>{Day::monday, Day::friday},
         "Monday, Friday", "Selected Days"},
        {"no selected days: an empty line", Frequency::selectedDays, std::vector<Day>{}, "", "Selected Days"},
    };
    for (const auto& c : cases) {
        // Just the two fields the text depends on are set; the rest of the cell keeps its
        // defaults.
        NotificationListCellModel cell;
        cell.frequency = c.frequency;
        cell.selectedDays = c.days;
        EXPECT_EQ(notificationListFrequencyText(cell, true), c.editable) << c.name;
        EXPECT_EQ(notificationListFrequencyText(cell, false), c.notEditable) << c.name;
    }
}

}  // namespace
}  // namespace velmora

// What the voice shortcut screens decide: the list's sections, their order and rows,
// a deletion, and the add and edit form's script, phrase and arguments.

#include "Velmora/sirishortcuts/model/AddSiriShortcutForm.h"
#include "Velmora/sirishortcuts/model/SiriShortcutListSections.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using platform::ShortcutArgument;
using platform::VoiceShortcut;

FileRepresentationPtr script(std::int64_t identifier, const std::string& name) {
    return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js", nullptr);
}

// The phrase is derived from the identifier, so shortcut "A" is invoked by "say A".
VoiceShortcut shortcut(const std::string& identifier, const std::string& fileName, std::vector<ShortcutArgument> arguments = {}) {
    return {identifier, "say " + identifier, {fileName, std::move(arguments)}};
}

// A section cut down to what the tests compare, with its rows reduced to shortcut identifiers. The
// defaulted comparison lets whole lists be checked with one EXPECT_EQ.
struct ShownSection {
    std::string name;
    std::vector<std::string> rows;
    bool missing;
    bool operator==(const ShownSection&) const = default;
};

// Besides converting, this checks that a section is marked missing exactly when it has no file
// representation, so each test that goes through it covers that rule too.
std::vector<ShownSection> shown(const std::vector<SiriShortcutSectionModel>& sections) {
    std::vector<ShownSection> result;
    for (const auto& section : sections) {
        ShownSection s{section.sectionName, {}, section.isFileMissing};
        for (const auto& cell : section.cellModels) s.rows.push_back(cell.identifier);
        EXPECT_EQ(section.isFileMissing, section.fileRepresentation == nullptr) << section.sectionName;
        result.push_back(std::move(s));
    }
    return result;
}

TEST(SiriShortcutListSections, GroupByScriptAndOrderMissingScriptsFirst) {
    // The user's order of the scripts: Zeta before Alpha.
    const FileRepresentationList scripts{script(1, "Zeta"), script(2, "Alpha"), script(3, "Caf\u00E9")};
    // Scripts without shortcuts get no section, so the first case is empty although three scripts
    // exist. In the missing case the store gives A, R, D, R2: Deleted and Renamed come first,
    // sorted by name, R and R2 share a section, and Alpha follows. The last case keeps the
    // shortcut's own spelling as the section name even though the script's name is composed.
    struct Case {
        const char* name;
        std::vector<VoiceShortcut> shortcuts;
        std::vector<ShownSection> sections;
    } cases[] = {
        {"none", {}, {}},
        {"three for one script keep the store's order",
         {shortcut("A", "Alpha"), shortcut("B", "Alpha"), shortcut("C", "Alpha")},
         {{"Alpha", {"A", "B", "C"}, false}}},
        {"sections follow the script list, not the store",
         {shortcut("A", "Alpha"), shortcut("Z", "Zeta")},
         {{"Zeta", {"Z"}, false}, {"Alpha", {"A"}, false}}},
        {"missing scripts first, by name",
         {shortcut("A", "Alpha"), shortcut("R", "Renamed"), shortcut("D", "Deleted"), shortcut("R2", "Renamed")},
         {{"Deleted", {"D"}, true}, {"Renamed", {"R", "R2"}, true}, {"Alpha", {"A"}, false}}},
        {"another letter case is another script", {shortcut("a", "alpha")}, {{"alpha", {"a"}, true}}},
        {"a decomposed name finds its script", {shortcut("c", "Cafe\u0301")}, {{"Cafe\u0301", {"c"}, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(buildSiriShortcutSections(c.shortcuts, scripts)), c.sections) << c.name;
}

TEST(SiriShortcutListSections, RowsShowThePhraseInQuotesAndMissingScriptsSaySo) {
    // With no scripts at all, the shortcut's script counts as missing.
    auto sections = buildSiriShortcutSections({shortcut("A", "Gone", {{"city", "Oslo"}, {"empty", std::nullopt}})}, {});
    ASSERT_EQ(sections.size(), 1u);
    const auto& cell = sections[0].cellModels.at(0);
    EXPECT_EQ(siriShortcutRowTitle(cell.invocationPhrase), "\"say A\"");
    // An argument without a value stays in the row's list rather than being filtered out.
    EXPECT_EQ(cell.arguments, (std::vector<ShortcutArgument>{{"city", "Oslo"}, {"empty", std::nullopt}}));
    EXPECT_EQ(siriShortcutSectionFooter(sections[0]),
              localizedFormat(Localizable::siriShortcutListScriptNoLongerExistFooterTitleFormat(), {"Gone"}));
    // The comparison above takes its text from the same format, so it would hold even if the
    // format left the name out. This checks that the name really appears.
    EXPECT_NE(siriShortcutSectionFooter(sections[0]).find("Gone"), std::string::npos);
    // A section whose script exists has an empty footer.
    EXPECT_EQ(siriShortcutSectionFooter(buildSiriShortcutSections({shortcut("B", "Here")}, {script(1, "Here")})[0]), "");
}

TEST(SiriShortcutListSections, ADeletionTakesTheRowAndAnEmptiedSection) {
    const FileRepresentationList scripts{script(1, "One"), script(2, "Two")};
    auto sections = buildSiriShortcutSections({shortcut("A", "One"), shortcut("B", "Two"), shortcut("C", "Two")}, scripts);
    struct Case {
        const char* name;
        std::string removed;
        std::vector<ShownSection> left;
    } cases[] = {
        {"one of two rows", "C", {{"One", {"A"}, false}, {"Two", {"B"}, false}}},
        {"the only row", "A", {{"Two", {"B", "C"}, false}}},
        {"unknown", "X", {{"One", {"A"}, false}, {"Two", {"B", "C"}, false}}},
    };
    // Every case starts from the same sections, which works because a removal returns a new list.
    // An unknown identifier gives back an equal one.
    for (const auto& c : cases) EXPECT_EQ(shown(removingSiriShortcut(sections, c.removed)), c.left) << c.name;
    // Removing A drops section One, and removing B leaves C in Two, hence one section. Removing C
    // as well, below, leaves none.
    EXPECT_TRUE(removingSiriShortcut(removingSiriShortcut(sections, "A"), "B").size() == 1);
    EXPECT_TRUE(removingSiriShortcut(removingSiriShortcut(removingSiriShortcut(sections, "A"), "B"), "C").empty());
}

TEST(AddSiriShortcutForm, NeedsAScriptAndAPhrase) {
    AddSiriShortcutForm form;
    EXPECT_FALSE(form.canSave());
    // Without a script there is no intent to build, so callers have to check before reading
    // through it.
    EXPECT_FALSE(form.intent());
    form.pickScript("Plants");
    EXPECT_EQ(form.phrase(), "Plants") << "the script's name until the user says otherwise";
    EXPECT_TRUE(form.canSave());
    // The phrase was filled in from Plants and not typed, so picking another script replaces it.
    // After setPhrase, picking a script no longer touches it.
    form.pickScript("Garden");
    EXPECT_EQ(form.phrase(), "Garden");
    form.setPhrase("water the plants");
    form.pickScript("Plants");
    EXPECT_EQ(form.phrase(), "water the plants") << "a phrase the user typed stays";
    // Spaces and tabs alone do not count as a phrase, even with a script picked.
    form.setPhrase("  \t");
    EXPECT_FALSE(form.canSave());
}

TEST(AddSiriShortcutForm, ArgumentRowsBecomeTheIntentsArguments) {
    auto form = AddSiriShortcutForm::forScript("Plants");
    // An update addresses a row by its index and does not create it, so the four rows have to be
    // added first.
    for (int i = 0; i < 4; ++i) form.editArguments(KeyValueEdit::add());
    form.editArguments(KeyValueEdit::update(0, {"room", "kitchen"}));
    form.editArguments(KeyValueEdit::update(1, {"dry", std::nullopt}));
    form.editArguments(KeyValueEdit::update(2, {std::nullopt, std::nullopt}));  // left empty: not passed
    form.editArguments(KeyValueEdit::update(3, {std::nullopt, "orphan"}));
    // There is no row 9: the edit reports false and changes nothing, as the arguments below show.
    EXPECT_FALSE(form.editArguments(KeyValueEdit::update(9, {"ignored", "row"})));
    // Four rows give three arguments. Row 2 has neither key nor value and is skipped, a key alone
    // keeps its missing value, and a value alone is passed under an empty key.
    EXPECT_EQ(form.intent()->arguments,
              (std::vector<ShortcutArgument>{{"room", "kitchen"}, {"dry", std::nullopt}, {"", "orphan"}}));
    // The later rows move up, so "dry" is now row 0.
    form.editArguments(KeyValueEdit::remove(0));
    EXPECT_FALSE(form.editArguments(KeyValueEdit::remove(7)));
    // The count covers rows, including the empty one, while the intent would pass just two
    // arguments.
    EXPECT_EQ(form.arguments().size(), 3u);
    EXPECT_EQ(form.intent()->arguments.front(), (ShortcutArgument{"dry", std::nullopt}));
    // Emptied fields are absent texts, and an empty text is as good as none.
    form.editArguments(KeyValueEdit::update(0, {"", ""}));
    // Row 0 was "dry"; emptied, it is skipped like the row never filled in, and only the orphan
    // value is left.
    EXPECT_EQ(form.intent()->arguments, (std::vector<ShortcutArgument>{{"", "orphan"}}));
}

TEST(AddSiriShortcutForm, EditingStartsFromTheStoredShortcut) {
    // The stored phrase differs from the script's name, so the checks below show that it is kept
    // and not replaced by "Plants".
    AddSiriShortcutForm form(VoiceShortcut{"ID", "water", {"Plants", {{"room", "hall"}, {"dry", std::nullopt}}}});
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.editedIdentifier(), std::optional<std::string>("ID"));
    EXPECT_EQ(form.phrase(), "water");
    EXPECT_EQ(form.fileName(), std::optional<std::string>("Plants"));
    // The stored arguments become editable rows and come back from the intent unchanged, including
    // the one without a value, so saving without edits loses nothing.
    EXPECT_EQ(form.arguments().pairs(), (std::vector<KeyValuePair>{{"room", "hall"}, {"dry", std::nullopt}}));
    EXPECT_EQ(form.intent()->arguments, (std::vector<ShortcutArgument>{{"room", "hall"}, {"dry", std::nullopt}}));
    // A form opened for a script has that script picked but counts as an addition, since no stored
    // shortcut stands behind it.
    EXPECT_FALSE(AddSiriShortcutForm::forScript("Plants").isEditing());
}

}  // namespace
}  // namespace velmora

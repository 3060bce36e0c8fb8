// The app settings screens' decisions, headless: the settings screen's rows by the
// routes the app gives it, the support e-mail, the file bookmarks' sections and
// removal, the quick action picker's rows, and the licences and About texts.

#include "Velmora/settings/model/AboutTexts.h"
#include "Velmora/settings/model/AppSettingsSections.h"
#include "Velmora/settings/model/ApplicationShortcutItemPickerRows.h"
#include "Velmora/settings/model/FileBookmarkSections.h"
#include "Velmora/settings/model/LicenseGroups.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

using Row = AppSettingsRow;

// Flattens the sections into one list in display order. The section boundaries are lost here, so a
// test that cares where a section starts or ends has to compare the headers too.
std::vector<Row> rowsOf(const std::vector<AppSettingsSection>& sections) {
    std::vector<Row> rows;
    for (const auto& section : sections)
        for (const auto& row : section.rows) rows.push_back(row.row);
    return rows;
}

// The twelve rows that appear when the app supplies a route for them. Five others are not listed
// because they appear with no route at all: syncScriptOrder, supportEmail, onlineDocumentation,
// forum and privacyPolicy. That is why the full screen below has seventeen rows.
const std::set<Row> kEveryRoute{Row::documentation, Row::siriShortcuts, Row::notifications, Row::quickActions,
                                Row::theme,         Row::appIconStyle,  Row::editorSettings, Row::fileBookmarks,
                                Row::tipJar,        Row::whatsNew,      Row::about,          Row::licenses};

// Compares rows and headers as ordered lists, so a row that moves fails as surely as one that is
// missing. Dropping the documentation route, for example, takes "Getting Started" away, while "Run
// Scripts" stays as long as siriShortcuts or quickActions is routed.
TEST(AppSettingsSections, RowsFollowTheRoutesTheAppGives) {
    struct Case {
        const char* name;
        std::set<Row> routed;
        std::vector<Row> rows;
        // One entry per section, with an empty string for a section that has no header. The length
        // of the list therefore also fixes how many sections there are: seven, five and three in
        // the cases below.
        std::vector<std::string> headers;
    };
    const std::vector<Case> cases{
        {"every screen",
         kEveryRoute,
         {Row::documentation, Row::siriShortcuts, Row::notifications, Row::quickActions, Row::theme, Row::appIconStyle,
          Row::editorSettings, Row::syncScriptOrder, Row::fileBookmarks, Row::tipJar, Row::supportEmail,
          Row::onlineDocumentation, Row::forum, Row::whatsNew, Row::about, Row::privacyPolicy, Row::licenses},
         {"Getting Started", "Run Scripts", "Appearance", "", "", "", ""}},
        // The rows whose screens other features build stay out, and a section left with
        // no rows goes with its header.
        {"no theme, icon, editor or notifications",
         {Row::siriShortcuts, Row::quickActions, Row::fileBookmarks, Row::about, Row::licenses},
         {Row::siriShortcuts, Row::quickActions, Row::syncScriptOrder, Row::fileBookmarks, Row::supportEmail,
          Row::onlineDocumentation, Row::forum, Row::about, Row::privacyPolicy, Row::licenses},
         {"Run Scripts", "Appearance", "", "", ""}},
        {"no routes at all",
         {},
         {Row::syncScriptOrder, Row::supportEmail, Row::onlineDocumentation, Row::forum, Row::privacyPolicy},
         {"Appearance", "", ""}},
    };
    for (const auto& c : cases) {
        // The EXPECT macros do not stop the loop, so the trace is what tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        AppSettingsState state;
        // Just the routes are set. The theme, icon style and mail fields keep their defaults,
        // since they bear on the rows' details and not on which rows are listed.
        state.routed = c.routed;
        const auto sections = AppSettingsSections::sections(state);
        EXPECT_EQ(rowsOf(sections), c.rows);
        std::vector<std::string> headers;
        for (const auto& section : sections) headers.push_back(section.header);
        EXPECT_EQ(headers, c.headers);
    }
}

// The mail expectations depend on canSendMail alone: the dark theme appears with and without a
// mail program, and the address shows just in the cases without one.
TEST(AppSettingsSections, DetailsShowTheThemeTheIconStyleAndTheAddressWithoutAMailProgram) {
    struct Case {
        Theme theme;
        AppIconStyle style;
        bool canSendMail;
        std::string themeDetail, styleDetail, emailDetail;
        // Checked against both the selectable and the disclosure flag of the e-mail row, which
        // have to change together: a row that cannot be tapped shows no disclosure either.
        bool emailSelectable;
    };
    const std::vector<Case> cases{
        {Theme::system, AppIconStyle::blue, true, "System", "Blue", "", true},
        {Theme::light, AppIconStyle::light, true, "Light", "Light", "", true},
        {Theme::dark, AppIconStyle::sixColors, false, "Dark", "Six Colors", "support@velmora.app", false},
        {Theme::dark, AppIconStyle::rainbow, false, "Dark", "Rainbow", "support@velmora.app", false},
        {Theme::dark, AppIconStyle::dark, true, "Dark", "Dark", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.themeDetail + "/" + c.styleDetail);
        // Positional initialisation: routes, theme, icon style, mail. Reordering the fields of
        // AppSettingsState would break this line. The full set of routes is needed because the
        // theme and icon rows are looked up below.
        AppSettingsState state{kEveryRoute, c.theme, c.style, c.canSendMail};
        // Indexes the rows by identity so that the checks do not depend on position. A row missing
        // from the sections makes at() throw, which fails the test instead of reading a default
        // row.
        std::map<Row, AppSettingsRowState> rows;
        for (const auto& section : AppSettingsSections::sections(state))
            for (const auto& row : section.rows) rows.emplace(row.row, row);
        EXPECT_EQ(rows.at(Row::theme).detail, c.themeDetail);
        EXPECT_EQ(rows.at(Row::appIconStyle).detail, c.styleDetail);
        EXPECT_EQ(rows.at(Row::supportEmail).detail, c.emailDetail);
        EXPECT_EQ(rows.at(Row::supportEmail).selectable, c.emailSelectable);
        EXPECT_EQ(rows.at(Row::supportEmail).disclosure, c.emailSelectable);
        // The sync row has no screen behind it to disclose, whatever the theme, icon style or mail
        // setting.
        EXPECT_FALSE(rows.at(Row::syncScriptOrder).disclosure);
    }
}

// Checks the draft's fields first, then the URI made from it, so a failure shows whether the draft
// or its encoding changed.
TEST(AppSettingsSections, TheSupportMailNamesVelmoraSupportAndCarriesNoSubject) {
    const MailDraft draft = AppSettingsSections::supportEmailDraft();
    // A single recipient string holding both the display name and the address in angle brackets,
    // not two separate fields.
    EXPECT_EQ(draft.to, std::vector<std::string>{"Velmora Support <support@velmora.app>"});
    EXPECT_TRUE(draft.cc.empty() && draft.bcc.empty() && draft.attachments.empty());
    // Subject and body must be absent, not empty strings: optional keeps the two apart, and an
    // empty string would fail here.
    EXPECT_EQ(draft.subject, std::nullopt);
    EXPECT_EQ(draft.body, std::nullopt);
    // As the mail program receives it: the name and the brackets escaped, nothing after.
    EXPECT_EQ(mailtoURI(draft), "mailto:Velmora%20Support%20%3Csupport@velmora.app%3E");
}

// The flag in WebPage tells the two kinds of opening apart: true for the app's own browser, false
// for the desktop's. Rows that open something other than a web page, such as the mail draft or the
// licences, must give no page.
TEST(AppSettingsSections, ThePrivacyPolicyOpensInTheAppsBrowserTheOtherPagesInTheDesktops) {
    using Page = AppSettingsSections::WebPage;
    struct Case {
        AppSettingsRow row;
        std::optional<Page> page;
    } cases[] = {
        {AppSettingsRow::privacyPolicy, Page{"https://velmora.app/privacy-policy", true}},
        {AppSettingsRow::onlineDocumentation, Page{"https://velmora.app/docs", false}},
        {AppSettingsRow::forum, Page{"https://velmora.app/forum", false}},
        {AppSettingsRow::supportEmail, std::nullopt},
        {AppSettingsRow::licenses, std::nullopt},
    };
    // The row is printed as its enum number, because a scoped enum has no stream output of its
    // own.
    for (const auto& c : cases) EXPECT_EQ(AppSettingsSections::webPage(c.row), c.page) << int(c.row);
}

// Passing std::nullopt as the info makes a bookmark that did not resolve; its name and source are
// then all that is left to show.
ResolvedBookmark resolved(std::string name, FileBookmarkSource source, std::optional<ResolvedBookmark::Info> info) {
    return ResolvedBookmark{std::move(name), source, std::move(info)};
}

// Takes the directory flag before the two optional names so that tests can leave the names out;
// the aggregate itself has the flag last. With both names absent, a cell has nothing but the path
// to take its text from.
ResolvedBookmark::Info info(std::string path, bool directory, std::optional<std::string> localized = {},
                            std::optional<std::string> fileName = {}) {
    return ResolvedBookmark::Info{path, std::move(localized), std::move(fileName), directory};
}

using Kind = FileBookmarkCellModel::Kind;
constexpr auto kApp = FileBookmarkSource::hostApp;
constexpr auto kSiri = FileBookmarkSource::siriIntent;

// For a bookmark that resolves, the info decides the row and the source does not matter. For a
// broken one the source decides: the app's becomes invalid and dimmed, the intent's becomes
// unknown at full opacity.
TEST(FileBookmarkSections, RowsSayWhatEachBookmarkResolvesTo) {
    struct Case {
        const char* name;
        ResolvedBookmark bookmark;
        Kind kind;
        // The text falls back in order: localized name, file name, last part of the path. For
        // /x/notes.txt that gives "Notes" when localized, "n.txt" when just that file name is
        // known, and "notes.txt" when neither is. A broken bookmark has no detail at all.
        std::optional<std::string> detail;
        std::string image;
        double opacity;
        // True for files and false for folders and broken bookmarks, so it cannot be derived from
        // whether the bookmark resolved.
        bool highlights;
    };
    const std::vector<Case> cases{
        {"a file with a localized name", resolved("a", kApp, info("/x/notes.txt", false, "Notes", "notes.txt")), Kind::file,
         "Notes", "bookmarks_file", 1.0, true},
        {"a file with only its name", resolved("a", kApp, info("/x/notes.txt", false, {}, "n.txt")), Kind::file, "n.txt",
         "bookmarks_file", 1.0, true},
        {"a file without either name", resolved("a", kSiri, info("/x/notes.txt", false)), Kind::file, "notes.txt",
         "bookmarks_file", 1.0, true},
        {"a folder", resolved("a", kApp, info("/x/Projects", true)), Kind::directory, "Projects", "bookmarks_folder", 1.0,
         false},
        {"the app's, broken", resolved("a", kApp, std::nullopt), Kind::invalid, std::nullopt, "bookmarks_invalid", 0.5,
         false},
        {"the intent's, broken", resolved("a", kSiri, std::nullopt), Kind::unknown, std::nullopt, "bookmarks_unknown", 1.0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = FileBookmarkCellModel::make(c.bookmark);
        EXPECT_EQ(cell.kind, c.kind);
        EXPECT_EQ(cell.detailText(), c.detail);
        EXPECT_EQ(cell.imageName(), c.image);
        // Exact comparison of doubles holds here because 1.0 and 0.5 have exact binary
        // representations.
        EXPECT_EQ(cell.opacity(), c.opacity);
        EXPECT_EQ(cell.highlights(), c.highlights);
    }
}

// Reduces sections to their source and cell names, keeping the order of both, so that one
// comparison covers grouping and sorting without needing equality on whole cells.
std::vector<std::pair<FileBookmarkSource, std::vector<std::string>>> shape(const std::vector<FileBookmarkSection>& sections) {
    std::vector<std::pair<FileBookmarkSource, std::vector<std::string>>> result;
    for (const auto& section : sections) {
        std::vector<std::string> names;
        for (const auto& cell : section.cellModels) names.push_back(cell.name);
        result.emplace_back(section.source, names);
    }
    return result;
}

// Sections depend on the source and not on the order of the input, and a source without bookmarks
// gets no section. Code point order puts capitals first: B (0x42), Z (0x5A), a (0x61), hence Beta,
// Zeta, alpha.
TEST(FileBookmarkSections, TheAppsSectionComesFirstAndNamesSortByCodePoint) {
    using Shape = std::vector<std::pair<FileBookmarkSource, std::vector<std::string>>>;
    struct Case {
        const char* name;
        std::vector<ResolvedBookmark> bookmarks;
        Shape sections;
    };
    // In the last case the raw bytes start with a plain e and would sort before f; compared in
    // composed form the name starts with U+00E9, which is above z (U+007A). The expected name
    // keeps its original bytes, so the composed form is for comparing and must not replace the
    // stored name.
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"only the intent's", {resolved("b", kSiri, std::nullopt), resolved("a", kSiri, std::nullopt)}, {{kSiri, {"a", "b"}}}},
        {"both, intent's listed first",
         {resolved("x", kSiri, std::nullopt), resolved("alpha", kApp, std::nullopt), resolved("Zeta", kApp, std::nullopt),
          resolved("Beta", kApp, std::nullopt)},
         {{kApp, {"Beta", "Zeta", "alpha"}}, {kSiri, {"x"}}}},
        // A decomposed é sorts where the composed one does: after z.
        {"canonical forms",
         {resolved("e\xCC\x81t\xC3\xA9", kApp, std::nullopt), resolved("z", kApp, std::nullopt),
          resolved("f", kApp, std::nullopt)},
         {{kApp, {"f", "z", "e\xCC\x81t\xC3\xA9"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(makeFileBookmarkSections(c.bookmarks)), c.sections);
    }
}

// Removal goes by name without a source, so the names used here are distinct across the two
// sections.
TEST(FileBookmarkSections, RemovingByNameTakesTheRowAndAnEmptiedSection) {
    // Built once and shared; each case works on its own copy, so removals do not carry over from
    // one case to the next.
    const auto sections = makeFileBookmarkSections({resolved("a", kApp, std::nullopt), resolved("b", kApp, std::nullopt),
                                                    resolved("s", kSiri, std::nullopt)});
    using Shape = std::vector<std::pair<FileBookmarkSource, std::vector<std::string>>>;
    struct Case {
        std::vector<std::string> removed;
        Shape left;
    };
    const std::vector<Case> cases{
        {{"a"}, {{kApp, {"b"}}, {kSiri, {"s"}}}},
        {{"s"}, {{kApp, {"a", "b"}}}},
        {{"a", "b"}, {{kSiri, {"s"}}}},
        {{"a", "b", "s"}, {}},
        // A name already gone (taken away by a reload first) changes nothing.
        {{"a", "a"}, {{kApp, {"b"}}, {kSiri, {"s"}}}},
        {{"nothing"}, {{kApp, {"a", "b"}}, {kSiri, {"s"}}}},
    };
    for (const auto& c : cases) {
        auto left = sections;
        // The function returns a new list, and each result feeds the next removal. For {"a", "a"}
        // the second call gets a list that no longer has the name and must return it unchanged.
        for (const auto& name : c.removed) left = removingFileBookmark(left, name);
        // front() needs a non-empty list, so every case has to remove at least one name.
        EXPECT_EQ(shape(left), c.left) << c.removed.size() << " removed, first " << c.removed.front();
    }
}

// Builds a script in memory; no file is written. The picker test expects fileName() to give back
// the bare name, so "One" stored as /scripts/One.js is listed as "One".
FileRepresentationPtr script(std::int64_t identifier, const std::string& name) {
    return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js",
                                                std::make_shared<FileVariables>());
}

// Makes a run-script quick action. Without an identifier the number flag is cleared as well, so
// that the two fields agree and the item stands for one whose identifier could not be read.
ShortcutItem item(const std::string& title, std::optional<std::int64_t> identifier) {
    ShortcutItem made{ApplicationShortcutItemManager::runScriptType(), title, std::nullopt, identifier, true};
    if (!identifier) made.documentIdentifierIsNumber = false;
    return made;
}

// Active rows follow the order of the items, available scripts the order of the script list. With
// items Three and One, the active rows are Three, One and what remains to offer is Two.
TEST(ApplicationShortcutItemPickerRows, QuickActionsAndTheScriptsWithoutOne) {
    const FileRepresentationList scripts{script(1, "One"), script(2, "Two"), script(3, "Three")};
    struct Case {
        const char* name;
        std::vector<ShortcutItem> items;
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> active;  // title, script shown
        std::vector<std::string> available;
        // Three items still leave room and four do not. The limit counts items and not scripts
        // found: in the last case three of the four name scripts that are gone, yet nothing more
        // can be added.
        bool canAdd;
    };
    const std::vector<Case> cases{
        {"none", {}, {}, {"One", "Two", "Three"}, true},
        {"in the desktop's order", {item("Three", 3), item("One", 1)}, {{"Three", 3}, {"One", 1}}, {"Two"}, true},
        // Without an identifier, or naming a script that is gone: listed, without a script.
        {"unreadable and stale",
         {item("Odd", std::nullopt), item("Gone", 9), item("Two", 2)},
         {{"Odd", std::nullopt}, {"Gone", std::nullopt}, {"Two", 2}},
         {"One", "Three"},
         true},
        {"four", {item("A", 7), item("B", 8), item("C", 9), item("One", 1)},
         {{"A", std::nullopt}, {"B", std::nullopt}, {"C", std::nullopt}, {"One", 1}}, {"Two", "Three"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> active;
        // Turns each shortcut into its title and script identifier, with nullopt for a null
        // script, so that stale items can be compared by value instead of by pointer.
        for (const auto& shortcut : ApplicationShortcutItemPickerRows::activeShortcuts(c.items, scripts))
            active.emplace_back(shortcut.shortcutItem.title,
                                shortcut.fileRepresentation ? std::optional(shortcut.fileRepresentation->documentIdentifier())
                                                            : std::nullopt);
        EXPECT_EQ(active, c.active);
        std::vector<std::string> available;
        for (const auto& file : ApplicationShortcutItemPickerRows::availableFileRepresentations(c.items, scripts))
            available.push_back(file->fileName());
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(ApplicationShortcutItemPickerRows::canAddShortcut(c.items), c.canAdd);
    }
}

// The list is exact, in names, grouping and order, so adding, dropping or moving a component means
// changing this test too.
TEST(LicenseGroups, EveryComponentWeShipWithItsPageAndLicence) {
    const auto groups = licenseGroups();
    std::vector<std::pair<std::string, std::vector<std::string>>> names;
    for (const auto& group : groups) {
        std::vector<std::string> rows;
        for (const auto& license : group.licenses) {
            rows.push_back(license.name);
            EXPECT_EQ(license.projectURL.rfind("https://", 0), 0u) << license.name;
            EXPECT_EQ(license.licenseURL.rfind("https://", 0), 0u) << license.name;
            // Catches an entry where the project page was given again in place of the licence
            // text.
            EXPECT_NE(license.projectURL, license.licenseURL) << license.name;
        }
        names.emplace_back(group.name, rows);
    }
    // The extra parentheses around the expected value keep the preprocessor from splitting the
    // macro argument at the commas inside it.
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                         {"Code Libraries", {"GtkSourceView", "Tern", "GdkPixbuf", "libsoup", "sf-symbols-typescript"}},
                         {"Fonts", {"Fira Code", "JetBrains Mono", "DejaVu", "Font Awesome Free", "Tabler Icons", "Inter"}},
                         {"Sounds", {"freedesktop sound theme"}}}));
}

// Covers the plain footer and its markup form. The markup must escape the credit while leaving the
// link it adds as real markup, so & becomes &amp; and < becomes &lt; but the a tag stays whole.
TEST(AboutTexts, TheFooterRepeatsTheVersionWithTheBuildAndLinksTheDevelopersOnce) {
    EXPECT_EQ(AboutTexts::nameAndVersion("Velmora", "1.2.0"), "Velmora 1.2.0");
    EXPECT_EQ(AboutTexts::footer("Velmora", "1.2.0", "45", "By the Velmora developers."),
              "Velmora 1.2.0 (45)\nBy the Velmora developers.");
    struct Case {
        const char* name;
        std::string appName, credit, markup;
    };
    // The second case has the phrase three times, once as the app name and twice in the credit,
    // and just the middle one may become a link. A credit without the phrase is shown escaped and
    // gets no link.
    const std::vector<Case> cases{
        {"the name in the credit", "Velmora", "Made with care by the Velmora developers.",
         "Velmora 1 (2)\nMade with care by the <a href=\"velmora:///developer\">Velmora developers</a>."},
        // Only in the credit, and only its first occurrence.
        {"the name twice", "Velmora developers", "Velmora developers & Velmora developers",
         "Velmora developers 1 (2)\n<a href=\"velmora:///developer\">Velmora developers</a> &amp; Velmora developers"},
        {"a translation without it", "Velmora", "Hecho <con> cari\xC3\xB1o.", "Velmora 1 (2)\nHecho &lt;con&gt; cari\xC3\xB1o."},
    };
    // Version 1 and build 2 are fixed for all cases, which is where the "1 (2)" in each expected
    // first line comes from.
    for (const auto& c : cases) EXPECT_EQ(AboutTexts::footerMarkup(c.appName, "1", "2", c.credit), c.markup) << c.name;
}

}  // namespace
}  // namespace velmora

/*
 * Checks the pure logic behind the script list: how wide the tiles are, what each grid position
 * holds, how names are searched and which keyboard commands exist. The scripts and the optional
 * search results together decide the shown tiles, with the hint tile added outside a search.
 * Typing further narrows the earlier results, while other changes search all the scripts again.
 * The records are built in memory by a small helper, so the tests need no script files on disk.
 */
#include "Velmora/scriptlist/model/ScriptGridSizer.h"
#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

// Builds a record from an identifier and a name. The name is put into a path, so fileName() has to
// strip the folder and the extension again: "Tools" becomes "/scripts/Tools.js" and reads back as
// "Tools". Two calls with the same identifier give distinct objects, which the index test relies
// on.
FileRepresentationPtr script(std::int64_t id, const std::string& name, const std::string& glyph = "magic",
                             const std::string& color = "blue")
{
    return std::make_shared<FileRepresentation>(id, std::nullopt, "/scripts/" + name + ".js",
                                                std::make_shared<FileVariables>(glyph, color, false,
                                                                                std::vector<ActionExtensionInput>{}));
}

// Turns records into names in list order, so comparing the result checks the order of the matches
// as well as the set.
std::vector<std::string> names(const FileRepresentationList& list)
{
    std::vector<std::string> result;
    for (const auto& s : list)
        result.push_back(s->fileName());
    return result;
}

TEST(ScriptGridSizer, ColumnsAndItemSizeFollowTheWidth)
{
    struct Case {
        const char* name;
        double width;
        int columns;
        double itemWidth;
    };
    // The column count is the width divided by 349, rounded to the nearest whole number and never
    // below 1. The insets take 32 from the width and each gap between columns takes 9, so three
    // columns lose 18 to two gaps. What remains is shared equally and rounded down. A width of 10
    // would leave -22, which becomes 0.
    const Case cases[] = {
        {"narrow phone", 320, 1, 288},           // 320 - 32
        {"exactly one column", 349, 1, 317},
        {"just below two", 523, 1, 491},         // 523/349 = 1.499
        {"half way rounds up", 523.5, 2, 241},   // floor((523.5 - 32 - 9) / 2)
        {"two columns", 700, 2, 329},            // floor((700 - 32 - 9) / 2) = 329.5 -> 329
        {"three columns", 1047, 3, 332},         // (1047 - 32 - 18) / 3 = 332.33
        {"zero width", 0, 1, 0},
        {"narrower than the insets", 10, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptGridSizer::columns(c.width), c.columns);
        const auto size = ScriptGridSizer::itemSize({c.width, 800}, ScriptGridSizer::contentInset());
        EXPECT_EQ(size.width, std::floor(c.itemWidth));
        EXPECT_EQ(size.height, 75);
    }
}

TEST(ScriptGridSizer, TilesGrowWithTheTextSizeButNeverShrink)
{
    // The height is 75 times the text scale, so 1.4 gives 105. A scale of 0.8 would give 60 but is
    // held at 75, and a scale that is not a number falls back to 75 too.
    EXPECT_EQ(ScriptGridSizer::itemSize({700, 800}, {}, 1.4).height, 105);
    EXPECT_EQ(ScriptGridSizer::itemSize({700, 800}, {}, 0.8).height, 75);
    EXPECT_EQ(ScriptGridSizer::itemSize({700, 800}, {}, std::numeric_limits<double>::quiet_NaN()).height, 75);
    // An infinite width has no sensible column count, so it falls back to one column.
    EXPECT_EQ(ScriptGridSizer::columns(std::numeric_limits<double>::infinity()), 1);
}

class ScriptListItemsTest : public ::testing::Test {
protected:
    FileRepresentationList scripts{script(1, "Weather"), script(2, "Calendar Peek"), script(3, "Tools")};
    // No value means that no search is active. An engaged but empty list means a search that
    // matched nothing, and the two lead to different tiles and texts.
    std::optional<FileRepresentationList> noSearch;
};

TEST_F(ScriptListItemsTest, TheHintTileFollowsTheScriptsOnlyOutsideASearch)
{
    ScriptListItems withHint(scripts, noSearch, true);
    EXPECT_EQ(withHint.count(), 4u);
    EXPECT_EQ(withHint.kind(2), ScriptListItemKind::script);
    EXPECT_EQ(withHint.kind(3), ScriptListItemKind::galleryHint);
    // The hint occupies index 3 but has no record behind it, so callers must check for null before
    // using the result.
    EXPECT_EQ(withHint.fileRepresentation(3), nullptr);
    EXPECT_EQ(withHint.fileRepresentation(1)->fileName(), "Calendar Peek");

    ScriptListItems closedHint(scripts, noSearch, false);
    EXPECT_EQ(closedHint.count(), 3u);
    // Without the hint, index 3 is past the end. That also gives null.
    EXPECT_EQ(closedHint.fileRepresentation(3), nullptr);

    std::optional<FileRepresentationList> results = FileRepresentationList{scripts[2]};
    ScriptListItems searching(scripts, results, true);
    EXPECT_EQ(searching.count(), 1u);
    // Index 1 lies just past the only result. It must not be taken for the hint, even though the
    // hint is switched on.
    EXPECT_EQ(searching.kind(1), ScriptListItemKind::script);
    EXPECT_EQ(searching.fileRepresentation(0)->fileName(), "Tools");

    std::optional<FileRepresentationList> noMatches = FileRepresentationList{};
    // The count stays 0 although the hint is switched on, because a search hides the hint.
    EXPECT_EQ(ScriptListItems(scripts, noMatches, true).count(), 0u);

    FileRepresentationList none;
    // With no scripts the hint moves up to index 0, so its position is the script count and not a
    // fixed number.
    ScriptListItems empty(none, noSearch, true);
    EXPECT_EQ(empty.count(), 1u);
    EXPECT_EQ(empty.kind(0), ScriptListItemKind::galleryHint);
}

// A search that matches nothing says so, even over an empty folder; an empty folder
// outside a search says the folder is empty unless the hint tile fills it.
TEST_F(ScriptListItemsTest, TheEmptyStateTellsANoMatchSearchFromAnEmptyFolder)
{
    FileRepresentationList none;
    std::optional<FileRepresentationList> noMatches = FileRepresentationList{};
    std::optional<FileRepresentationList> oneMatch = FileRepresentationList{scripts[0]};
    // The lists are held by reference, so they are declared before the table and must live as long
    // as its cases.
    struct Case {
        const char* name;
        const FileRepresentationList& scripts;
        const std::optional<FileRepresentationList>& search;
        bool hint;
        ScriptListEmptyState state;
    };
    const Case cases[] = {
        {"scripts, no search", scripts, noSearch, false, ScriptListEmptyState::none},
        {"a search with a match", scripts, oneMatch, true, ScriptListEmptyState::none},
        {"a search without a match", scripts, noMatches, true, ScriptListEmptyState::noResults},
        {"a search in an empty folder", none, noMatches, false, ScriptListEmptyState::noResults},
        {"an empty folder with the hint", none, noSearch, true, ScriptListEmptyState::none},
        {"an empty folder without the hint", none, noSearch, false, ScriptListEmptyState::noScripts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptListItems(c.scripts, c.search, c.hint).emptyState(), c.state);
    }
}

TEST_F(ScriptListItemsTest, IndexIsFoundByDocumentIdentifierAmongTheShownTiles)
{
    // Same identifier, other record (the watcher may have replaced it after a rename).
    auto renamed = script(2, "Renamed");
    EXPECT_EQ(ScriptListItems(scripts, noSearch, true).index(*renamed), 1u);
    // The results are in an order of their own, and the index counts positions in the shown list.
    std::optional<FileRepresentationList> results = FileRepresentationList{scripts[2], scripts[1]};
    EXPECT_EQ(ScriptListItems(scripts, results, true).index(*renamed), 1u);
    // Script 1 is in the folder but not among the results, so it has no tile and no index.
    EXPECT_EQ(ScriptListItems(scripts, results, true).index(*scripts[0]), std::nullopt);
}

TEST_F(ScriptListItemsTest, TileStatesDuringAndOutsideARun)
{
    ScriptListItems items(scripts, noSearch, true);
    struct Case {
        const char* name;
        std::size_t item;
        bool isRunning;
        std::optional<std::size_t> runningItem;
        bool busy;
        double alpha;
    };
    // During a run only the tile with the running index is busy: it shows the spinner, hides its
    // edit button and stays opaque. The others drop to 0.5. An inline run belongs to no tile, so
    // there is no running index and even the tiles without a spinner are dimmed.
    const Case cases[] = {
        {"idle", 0, false, std::nullopt, false, 1.0},
        {"the running tile", 1, true, 1, true, 1.0},
        {"another tile during the run", 0, true, 1, false, 0.5},
        {"every tile during an inline run", 2, true, std::nullopt, false, 0.5},
        // A stale tile index after the run ended must not keep a spinner.
        {"stale running index", 1, false, 1, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = items.tileState(c.item, c.isRunning, c.runningItem);
        EXPECT_EQ(state.activityIndicatorAnimating, c.busy);
        EXPECT_EQ(state.editButtonHidden, c.busy);
        EXPECT_EQ(state.alpha, c.alpha);
    }
    const auto tile = items.tileState(0, false, std::nullopt);
    EXPECT_EQ(tile.title, "Weather");
    EXPECT_EQ(tile.colorName, "blue");
    EXPECT_FALSE(tile.glyphUnicode.empty());

    // Index 3 is the hint tile. Its state has empty texts and no colour, so asking for it is
    // allowed and needs no script.
    const auto hint = items.tileState(3, false, std::nullopt);
    EXPECT_EQ(hint.title, "");
    EXPECT_EQ(hint.glyphUnicode, "");
    EXPECT_EQ(hint.colorName, std::nullopt);
}

TEST(ScriptListSearch, MatchesAnywhereInTheNameIgnoringCase)
{
    // The last two names cover letters beyond ASCII and a byte that is not valid UTF-8. Such a
    // byte must neither stop the search nor keep the rest of the name from matching.
    const FileRepresentationList all{script(1, "Weather"), script(2, "Calendar Peek"), script(3, "Tools"),
                                     script(4, "ÉCOLE timetable"), script(5, "broken \xff name")};
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // The expected names follow the order of the input list. "e" leaves out only "Tools", the one
    // name without that letter.
    const Case cases[] = {
        {"ENDA", {"Calendar Peek"}},
        {"e", {"Weather", "Calendar Peek", "ÉCOLE timetable", "broken \xff name"}},
        {"école", {"ÉCOLE timetable"}},
        {"js", {}},  // the extension is not part of the name
        {"zzz", {}},
        {" n", {"broken \xff name"}},
        // The Kelvin sign's lower case is an ASCII "k": ASCII names match it as other names do.
        {"\u212a", {"Calendar Peek", "broken \xff name"}},
        {"TOOLS", {"Tools"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(filterScripts(all, c.query)), c.expected);
    }
}

TEST(ScriptListSearch, ARefinementNarrowsThePreviousResultsAndANewQuerySearchesAll)
{
    const FileRepresentationList all{script(1, "Weather"), script(2, "Calendar Peek"), script(3, "Peek at Tools")};
    const FileRepresentationList empty;
    std::optional<FileRepresentationList> results;

    // "pe" then "pee": the second step filters only what the first kept.
    results = filterScripts(searchCandidates(all, results, false, empty), "pe");
    EXPECT_EQ(names(*results), (std::vector<std::string>{"Calendar Peek", "Peek at Tools"}));
    // A refinement sees only the previous results, so a script that was not among them
    // stays out even if it would match.
    std::optional<FileRepresentationList> partial = FileRepresentationList{all[2]};
    // "Calendar Peek" also contains "peek" but is missing from the partial results, so only the
    // third script comes back.
    EXPECT_EQ(names(filterScripts(searchCandidates(all, partial, true, empty), "peek")),
              std::vector<std::string>{"Peek at Tools"});
    // Deleting characters is not a refinement: all scripts are searched again.
    EXPECT_EQ(names(filterScripts(searchCandidates(all, partial, false, empty), "e")).size(), 3u);
    // A refinement before any results exist has no candidates.
    std::optional<FileRepresentationList> none;
    // The answer is the empty list and not a fallback to all the scripts.
    EXPECT_TRUE(searchCandidates(all, none, true, empty).empty());
}

TEST(ScriptListKeyCommands, FixedCommandsThenOpenAndRunForTheFirstNineScripts)
{
    struct Case {
        std::size_t scripts;
        std::size_t numbered;
    };
    // Twelve scripts show the limit: only nine get a digit, which gives 3 + 2 * 9 = 21 commands.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{12, 9}}) {
        SCOPED_TRACE(c.scripts);
        FileRepresentationList list;
        for (std::size_t i = 0; i < c.scripts; ++i)
            list.push_back(script(static_cast<std::int64_t>(i + 1), "Script " + std::to_string(i + 1)));
        const auto commands = scriptListKeyCommands(list);
        ASSERT_EQ(commands.size(), 3 + 2 * c.numbered);
        EXPECT_EQ(commands[0].accelerator(), "<Control>comma");
        EXPECT_EQ(commands[0].action, ScriptListKeyAction::presentSettings);
        EXPECT_EQ(commands[1].accelerator(), "<Control>n");
        EXPECT_EQ(commands[1].action, ScriptListKeyAction::addScript);
        EXPECT_EQ(commands[2].accelerator(), "<Control>f");
        EXPECT_EQ(commands[2].action, ScriptListKeyAction::activateSearch);
        for (std::size_t n = 1; n <= c.numbered; ++n) {
            // All the open commands come first, then all the run commands. With three scripts, n =
            // 1 finds open at index 3 and run at index 6; n = 3 finds them at 5 and 8.
            const auto& open = commands[2 + n];
            const auto& run = commands[2 + c.numbered + n];
            EXPECT_EQ(open.action, ScriptListKeyAction::presentScript);
            EXPECT_EQ(open.accelerator(), "<Control>" + std::to_string(n));
            EXPECT_EQ(open.title, localizedFormat(Localizable::scriptListOpenScriptKeyCommandTitleFormat(),
                                                  {"Script " + std::to_string(n)}));
            EXPECT_EQ(run.action, ScriptListKeyAction::runScript);
            EXPECT_EQ(run.accelerator(), "<Control><Alt>" + std::to_string(n));
            EXPECT_EQ(run.title, localizedFormat(Localizable::scriptListRunScriptKeyCommandTitleFormat(),
                                                 {"Script " + std::to_string(n)}));
            EXPECT_NE(open.title.find("Script " + std::to_string(n)), std::string::npos) << open.title;
            EXPECT_NE(open.title, run.title);
            // Digits count from 1 and list indices from 0, so the input "1" leads back to script
            // 0.
            EXPECT_EQ(scriptIndex(open.input), n - 1);
        }
    }
}

TEST(ScriptListKeyCommands, ScriptIndexOfAnInput)
{
    // The whole input has to be a positive number. "0" would fall before the first script, "2x"
    // has trailing text, and the long row of digits is too large to represent; each gives no
    // index.
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"1", 0}, {"9", 8}, {"0", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
        {"a", std::nullopt}, {"2x", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(scriptIndex(input), expected);
    }
}

}  // namespace
}  // namespace velmora

// The index format, its parser, the letter groups and the search over entries.

#include "Velmora/documentation/model/DocumentationIndex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace {

// Writes one index entry as JSON text. The title goes in unescaped, so it must hold no quotation
// mark or backslash. Further fields in extra must begin with a comma, since they follow
// isRootEntry directly.
std::string entry(const std::string& title, bool root = true, const std::string& extra = "") {
    return R"({"pageId": 1, "pageEntryId": 2, "title": ")" + title + R"(", "isRootEntry": )" + (root ? "true" : "false") +
           extra + "}";
}

std::vector<std::string> titles(const std::vector<DocumentationIndexEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.title);
    return out;
}

// Writes the groups as one line to compare, such as "A: apple avocado; B: Banana; ", with a space
// after the last semicolon. A group left without entries would still show its letter, so it can't
// go unnoticed.
std::string groupsText(const std::vector<DocumentationIndexEntryGroup>& groups) {
    std::string out;
    for (const auto& group : groups) {
        out += group.letter + ":";
        for (const auto& e : group.entries) out += " " + e.title;
        out += "; ";
    }
    return out;
}

// The first entry sets each field, with a negative number, a repeated tag and an unknown key. The
// second one mixes null values with absent keys.
TEST(DocumentationIndexFormat, DecodesEveryFieldAndTheirDefaults) {
    auto entries = decodeDocumentationIndex(R"([
      {"pageId": 12, "pageEntryId": -3, "title": "Alert", "subtitle": "Class", "summary": "Shows an alert.",
       "tags": ["dialog", "popup", "dialog"], "copyDecleration": "class Alert", "isRootEntry": true,
       "deprecation": {"version": "1.2", "message": "Use Dialog."}, "unknown": [1, 2]},
      {"pageId": 1, "pageEntryId": 2, "title": "bare", "subtitle": null, "tags": null, "deprecation": null}
    ])");
    ASSERT_EQ(entries.size(), 2u);
    const auto& full = entries[0];
    EXPECT_EQ(full.pageId, 12);
    EXPECT_EQ(full.pageEntryId, -3);
    EXPECT_EQ(full.subtitle, "Class");
    EXPECT_EQ(full.summary, "Shows an alert.");
    // The tags are a set, so the second "dialog" disappears.
    EXPECT_EQ(full.tags, (std::set<std::string>{"dialog", "popup"}));
    EXPECT_EQ(full.copyDecleration, "class Alert");
    EXPECT_TRUE(full.isRootEntry);
    EXPECT_EQ(full.deprecation, (DocumentationDeprecation{"1.2", "Use Dialog."}));
    const auto& bare = entries[1];
    // An explicit null, as for subtitle and deprecation, reads the same as a key that is absent,
    // as for summary and copyDecleration.
    EXPECT_FALSE(bare.subtitle || bare.summary || bare.copyDecleration || bare.deprecation);
    EXPECT_TRUE(bare.tags.empty());
    EXPECT_FALSE(bare.isRootEntry);
}

TEST(DocumentationIndexFormat, RefusesTheWholeFileForOneBadEntry) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The number beyond 64 bits is 2^64 - 1, which is above the signed maximum of
    // 9223372036854775807 and must be refused rather than wrapped. The deprecation case puts a
    // good entry first, to show that one bad entry later in the list still fails the whole text.
    const std::vector<Case> cases = {
        {"not JSON", "[{\"pageId\": 1,"},
        {"empty text", ""},
        {"top level object", "{}"},
        {"entry not an object", "[1]"},
        {"missing pageId", R"([{"pageEntryId": 1, "title": "A"}])"},
        {"missing title", R"([{"pageId": 1, "pageEntryId": 1}])"},
        {"null title", R"([{"pageId": 1, "pageEntryId": 1, "title": null}])"},
        {"pageId as string", R"([{"pageId": "1", "pageEntryId": 1, "title": "A"}])"},
        {"fractional pageId", R"([{"pageId": 1.5, "pageEntryId": 1, "title": "A"}])"},
        {"pageId beyond 64 bits", R"([{"pageId": 18446744073709551615, "pageEntryId": 1, "title": "A"}])"},
        {"isRootEntry as number", R"([{"pageId": 1, "pageEntryId": 1, "title": "A", "isRootEntry": 1}])"},
        {"tag not a string", R"([{"pageId": 1, "pageEntryId": 1, "title": "A", "tags": [1]}])"},
        {"deprecation without version", "[" + entry("A") + "," + entry("B", true, R"(, "deprecation": {"message": "m"})") + "]"},
        {"invalid UTF-8", std::string("[{\"pageId\": 1, \"pageEntryId\": 1, \"title\": \"\xff\"}]")},
    };
    for (const auto& c : cases) {
        try {
            decodeDocumentationIndex(c.text);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DocumentationIndexParserError& error) {
            // The error kind is the same for broken JSON and for a field of the wrong type. An
            // exception of another type would not be caught here and would fail the test.
            EXPECT_EQ(error.kind(), DocumentationIndexParserError::Kind::decodingError) << c.name;
            EXPECT_STRNE(error.what(), "") << c.name;
        }
    }
    // The counterpart of the refused deprecation: a version is required, while the message may be
    // left out.
    EXPECT_NO_THROW(decodeDocumentationIndex("[" + entry("A", true, R"(, "deprecation": {"version": "2"})") + "]"));
}

TEST(DocumentationIndexGroups, SortStablyByFoldedTitleAndGroupByFirstCharacter) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::string groups;
    };
    // Sorting compares folded titles, while the group letter is a capital. The underscore (0x5F)
    // comes before the folded "a" (0x61), so its group precedes A, although it would follow a
    // capital "A" (0x41). An accented letter forms its own group, whether written as one code
    // point or as a letter with a combining accent.
    const std::vector<Case> cases = {
        {"letters", {"apple", "Banana", "avocado"}, "A: apple avocado; B: Banana; "},
        {"equal folded titles keep file order", {"Data", "data"}, "D: Data data; "},
        {"swapped in the file, swapped in the group", {"data", "Data"}, "D: data Data; "},
        {"digits before letters", {"alert", "1st"}, "1: 1st; A: alert; "},
        {"underscore sorts after capitals, before letters", {"b", "_private", "a"}, "_: _private; A: a; B: b; "},
        {"accented first letter", {"éclair", "eagle"}, "E: eagle; É: éclair; "},
        {"decomposed accent groups with composed", {"e\u0301a", "éb"}, "É: e\u0301a éb; "},
        {"empty title is not listed", {"", "x"}, "X: x; "},
    };
    for (const auto& c : cases) {
        std::vector<DocumentationIndexEntry> entries;
        // The values are given by position: after the title come four empty fields, then
        // isRootEntry and the deprecation. A change to the order of the struct's fields must be
        // repeated here.
        for (const auto& title : c.titles) entries.push_back({1, 1, title, {}, {}, {}, {}, true, {}});
        EXPECT_EQ(groupsText(DocumentationIndexParser::makeGroups(entries)), c.groups) << c.name;
    }
}

TEST(DocumentationIndexParser, LoadsAllEntriesInFileOrderAndRootGroups) {
    auto dir = makeTempDir("docs-index");
    writeFile(dir / "index.json", "[" + entry("zeta") + "," + entry("member", false) + "," + entry("alpha") + "]");
    auto result = DocumentationIndexParser::load(dir);
    ASSERT_TRUE(std::holds_alternative<DocumentationIndexParserResult>(result));
    const auto& loaded = std::get<DocumentationIndexParserResult>(result);
    // The full list keeps the order of the file and includes the member. The groups below are
    // sorted and leave the member out, because it is not a root entry.
    EXPECT_EQ(titles(*loaded.allEntries), (std::vector<std::string>{"zeta", "member", "alpha"}));
    EXPECT_EQ(groupsText(loaded.rootGroups), "A: alpha; Z: zeta; ");

    // An index without entries is a valid result, not an error.
    writeFile(dir / "index.json", "[]");
    result = DocumentationIndexParser::load(dir);
    ASSERT_TRUE(std::holds_alternative<DocumentationIndexParserResult>(result));
    EXPECT_TRUE(std::get<DocumentationIndexParserResult>(result).allEntries->empty());
    EXPECT_TRUE(std::get<DocumentationIndexParserResult>(result).rootGroups.empty());
}

TEST(DocumentationIndexParser, ReportsEveryFailureAsFailedLoadingIndexWithItsCause) {
    using Kind = DocumentationIndexParserError::Kind;
    auto dir = makeTempDir("docs-index-fail");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Kind cause;
    };
    // The cases share one folder and depend on their order: the first removes the file, the second
    // puts a folder in its place, and the third clears that folder before writing. It needs
    // remove_all because a folder now has the file's name.
    const std::vector<Case> cases = {
        {"missing", [&] { std::filesystem::remove_all(dir / "index.json"); }, Kind::failedCreatingFileURL},
        {"a folder in its place", [&] { std::filesystem::create_directory(dir / "index.json"); }, Kind::failedCreatingFileURL},
        {"malformed", [&] { std::filesystem::remove_all(dir / "index.json"); writeFile(dir / "index.json", "[{"); }, Kind::decodingError},
    };
    for (const auto& c : cases) {
        c.prepare();
        auto result = DocumentationIndexParser::load(dir);
        ASSERT_TRUE(std::holds_alternative<DocumentationIndexParserError>(result)) << c.name;
        const auto& error = std::get<DocumentationIndexParserError>(result);
        // The outer kind says that loading failed and is the same in the three cases; causeKind
        // tells them apart.
        EXPECT_EQ(error.kind(), Kind::failedLoadingIndex) << c.name;
        EXPECT_EQ(error.causeKind(), c.cause) << c.name;
    }
}

TEST(DocumentationIndexParser, ParseCompletesOnceOffTheCallingThread) {
    auto dir = makeTempDir("docs-index-async");
    writeFile(dir / "index.json", "[" + entry("Alert") + "]");
    // Both values are written in the callback on another thread while this one reads them, so they
    // must be atomic.
    std::atomic<int> calls = 0;
    std::atomic<bool> onOtherThread = false;
    const auto caller = std::this_thread::get_id();
    {
        // The parser's scope ends right after parse is called, so delivery of the result must not
        // depend on the caller keeping the parser.
        DocumentationIndexParser parser(dir);
        parser.parse([&](DocumentationIndexParser::Result result) {
            // Set before the count goes up, so once the waiting loop sees a call, this value is
            // already there to be checked.
            onOtherThread = std::this_thread::get_id() != caller;
            if (std::holds_alternative<DocumentationIndexParserResult>(result)) ++calls;
        });
    }
    // Waits at most 500 times 10 ms, about 5 seconds. A failed result is not counted, so it ends
    // in a failed check of calls rather than an endless wait.
    for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onOtherThread);
}

TEST(DocumentationIndexGroups, RemovingDeprecatedEntriesDropsEmptiedGroups) {
    auto entries = decodeDocumentationIndex("[" + entry("a1") + "," + entry("a2", true, R"(, "deprecation": {"version": "1"})") + "," +
                                            entry("a3") + "," + entry("b1", true, R"(, "deprecation": {"version": "1"})") + "]");
    // Removing a2 leaves a1 and a3 in their order. b1 is alone in its group, so the B group goes
    // as well instead of staying empty.
    auto groups = removingDeprecatedEntries(DocumentationIndexParser::makeGroups(entries));
    EXPECT_EQ(groupsText(groups), "A: a1 a3; ");
}

TEST(DocumentationIndexSearch, MatchesTitleOrTagInFileOrder) {
    auto entries = decodeDocumentationIndex("[" + entry("Notification") + "," + entry("Alert", false, R"(, "tags": ["dialog"])") + "," +
                                            entry("alert.present", false, R"(, "subtitle": "dialog")") + "," +
                                            entry("OldAlert", true, R"(, "deprecation": {"version": "1"})") + "," +
                                            entry("Café") + "]");
    struct Case {
        const char* name;
        std::string query;
        bool showsDeprecated;
        std::vector<std::string> expected;
    };
    // Titles and queries must be brought to composed form before they are compared. In decomposed
    // form "cafe" would be the beginning of "Café" and would match it.
    const std::vector<Case> cases = {
        {"substring, case-insensitive, file order", "ALE", false, {"Alert", "alert.present"}},
        {"deprecated shown when asked", "ale", true, {"Alert", "alert.present", "OldAlert"}},
        {"tag match; subtitle is not searched", "dialog", false, {"Alert"}},
        {"empty query matches nothing", "", true, {}},
        {"decomposed query finds composed title", "cafe\u0301", false, {"Café"}},
        {"base letter alone does not match an accented one", "cafe", false, {}},
        {"nothing", "zzz", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(searchDocumentationIndex(c.query, c.showsDeprecated, entries)), c.expected) << c.name;
}

TEST(DocumentationIndexSearch, BridgeNameFindsFirstEntryOfThatTitleRootOrNot) {
    auto entries = decodeDocumentationIndex("[" + entry("image", false) + "," + entry("Image") + "]");
    // Both titles match without regard to case, and the earlier one wins even though it is not a
    // root entry.
    auto found = entryForBridgeName(entries, "IMAGE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "image");
    // The whole title must match here, unlike in the search, where a part is enough.
    EXPECT_FALSE(entryForBridgeName(entries, "imag"));
    EXPECT_FALSE(entryForBridgeName({}, "Image"));
}

}  // namespace

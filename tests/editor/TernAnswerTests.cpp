// Tern's answers turned into analyses of the editor's text: answers recorded from the
// bundle, and damaged ones that must fail with the right error, never crash.

#include "Velmora/editor/model/LineEditing.h"
#include "Velmora/editor/model/TernCodeAnalyzer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using test::makeTempDir;
using test::readFile;
using test::writeFile;

using Kind = TernAnalyzerError::Kind;

// Rebuilds the source as Tern sees it, with the editor's text between prefix and suffix. Offsets
// in an answer count from the start of this whole string, so the tests must pass it along with the
// answer.
std::u32string wrapped(std::string_view text) {
    return std::u32string(TernCodeAnalyzer::wrappedScriptPrefix) + toUtf32(text) +
           std::u32string(TernCodeAnalyzer::wrappedScriptSuffix);
}

// Keeps the order of the analysis, so a test can compare whole lists and then index into the
// completions.
std::vector<std::string> names(const TernAnalysis& analysis) {
    std::vector<std::string> result;
    for (const auto& c : analysis.completionsResult.completions) result.push_back(c.name);
    return result;
}

// Each fixture holds the editor's text, the bundle's answer for it and what the editor
// must make of it.
TEST(TernAnswer, RecordedAnswersBecomeAnalysesOfTheEditorsText) {
    for (const char* file : {"tern-answer-filemanager.json", "tern-answer-request.json", "tern-answer-local.json"}) {
        SCOPED_TRACE(file);
        auto fixture = nlohmann::json::parse(readFile(std::filesystem::path(VELMORA_TEST_FIXTURES_DIR) / file));
        auto analysis = TernCodeAnalyzer::analysisFromAnswer(fixture["answer"], wrapped(fixture["text"].get<std::string>()));
        // The fixture's `start` and `end` are places in the editor's text, with the prefix already
        // taken off, unlike the offsets inside its `answer`.
        EXPECT_EQ(analysis.completionsResult.start, fixture["start"].get<long>());
        EXPECT_EQ(analysis.completionsResult.end, fixture["end"].get<long>());
        auto got = names(analysis);
        // Only a subset is required: other names may be present, apart from the two ruled out
        // below.
        for (const auto& expected : fixture["includes"]) {
            EXPECT_NE(std::find(got.begin(), got.end(), expected.get<std::string>()), got.end())
                << "missing " << expected;
        }
        for (const auto& name : got) EXPECT_TRUE(name != "require" && name != "import");
    }
}

TEST(TernAnswer, OffsetsAreShiftedPastThePrefixAndNamesFiltered) {
    // The literal needs its own delimiter, because texts such as "fn(name: string)" contain a
    // parenthesis followed by a quote, which would end a plain raw string.
    auto answer = nlohmann::json::parse(R"json({"completionsResult": {"start": 25, "end": 28, "completions": [
        {"name": "require", "type": "fn(name: string)"},
        {"name": "log", "type": "fn(value: ?)", "doc": "Logs.", "origin": "velmora"},
        {"name": "import"},
        {"name": "logError", "type": 7, "doc": null}]}})json");
    auto analysis = TernCodeAnalyzer::analysisFromAnswer(answer, wrapped("x = 1; log"));
    // The prefix takes up 20 places, so 25 becomes 5 and 28 becomes 8.
    EXPECT_EQ(analysis.completionsResult.start, 5);
    EXPECT_EQ(analysis.completionsResult.end, 8);
    // `require` and `import` are dropped and the rest keeps its order. ASSERT, since the lines
    // below index the first two entries: 0 is `log`, 1 is `logError`.
    ASSERT_EQ(names(analysis), (std::vector<std::string>{"log", "logError"}));
    EXPECT_EQ(analysis.completionsResult.completions[0].origin, "velmora");
    // Values that are not texts count as absent.
    EXPECT_EQ(analysis.completionsResult.completions[1].type, std::nullopt);
    EXPECT_EQ(analysis.completionsResult.completions[1].doc, std::nullopt);
}

TEST(TernAnswer, DamagedAnswersFailWithTheirError) {
    struct Case {
        const char* label;
        const char* answer;
        Kind kind;
    };
    // Each answer has one thing wrong. Offset 20 is the first place after the prefix, so 20 to 20
    // is a valid empty range and the error must come from the other part. A start of 999 is
    // reported as `endUnavailable`, whereas -1 and a split character give `startUnavailable`.
    const std::vector<Case> cases = {
        {"no result", R"json({})json", Kind::completionsResultUnavailable},
        {"result not an object", R"json({"completionsResult": [1]})json", Kind::completionsResultUnavailable},
        {"no start", R"json({"completionsResult": {"end": 20, "completions": []}})json", Kind::startUnavailable},
        {"fractional start", R"json({"completionsResult": {"start": 20.5, "end": 20, "completions": []}})json", Kind::startUnavailable},
        {"text end", R"json({"completionsResult": {"start": 20, "end": "20", "completions": []}})json", Kind::endUnavailable},
        {"completions not a list", R"json({"completionsResult": {"start": 20, "end": 20, "completions": {}}})json", Kind::completionsUnavailable},
        {"completion not an object", R"json({"completionsResult": {"start": 20, "end": 20, "completions": [3]}})json", Kind::completionsUnavailable},
        {"nameless completion", R"json({"completionsResult": {"start": 20, "end": 20, "completions": [{"type": "number"}]}})json", Kind::completionNameUnavailable},
        {"end beyond the source", R"json({"completionsResult": {"start": 20, "end": 999, "completions": []}})json", Kind::endUnavailable},
        {"start beyond the source", R"json({"completionsResult": {"start": 999, "end": 20, "completions": []}})json", Kind::endUnavailable},
        {"negative start", R"json({"completionsResult": {"start": -1, "end": 20, "completions": []}})json", Kind::startUnavailable},
        // "e" followed by a combining acute accent: offset 22 splits the character.
        {"start inside a character", R"json({"completionsResult": {"start": 22, "end": 23, "completions": []}})json", Kind::startUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // The text is four code points: x at 20, e at 21, the accent at 22 and y at 23. Offset
            // 22 thus lies within the source but between a letter and its accent.
            TernCodeAnalyzer::analysisFromAnswer(nlohmann::json::parse(c.answer), wrapped("xe\u0301y"));
            // Reached only if nothing was thrown; without it an accepted answer would pass
            // unnoticed. An exception of another type isn't caught here and fails the test as
            // well.
            ADD_FAILURE() << "no error";
        } catch (const TernAnalyzerError& error) {
            EXPECT_EQ(error.kind, c.kind);
        }
    }
}

TEST(TernAnswer, TernIsAskedOnlyWhereANameCanStart) {
    struct Case {
        const char* label;
        // The text on either side of the insertion point; either may be empty at the edges of the
        // text.
        std::u32string before, after;
        // Length of the selection; 0 means a bare insertion point.
        size_t length;
        bool asks;
    };
    // The character before decides first: a letter or a point asks, while a space, a line break, a
    // closing bracket or the start of the text doesn't. After "x", which would otherwise ask, a
    // following brace or a selection of 3 still prevents it; a following line break doesn't.
    const std::vector<Case> cases = {
        {"after a name", U"t", U"", 0, true},
        {"after a point", U".", U"\n", 0, true},
        {"text start", U"", U"x", 0, false},
        {"after a parenthesis", U")", U"", 0, false},
        {"after a brace", U"}", U"", 0, false},
        {"after a space", U" ", U"", 0, false},
        {"after a line break", U"\n", U"", 0, false},
        {"before a brace", U"x", U"{", 0, false},
        {"with a selection", U"x", U"", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TernCodeAnalyzer::shouldAskTern(c.before, c.after, c.length), c.asks);
    }
}

}  // namespace
}  // namespace velmora

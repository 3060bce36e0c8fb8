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

// Calls the static functions of TernCodeAnalyzer directly, without creating an analyzer.
// analysisFromAnswer turns an answer into a checked analysis or throws a TernAnalyzerError,
// shouldAskTern decides from the cursor's surroundings whether a request is worthwhile, and
// replacementRange finds what a chosen completion replaces in the text as it is now. An answer's
// offsets count in the script with its prefix and suffix around it, those of an analysis in the
// editor's text alone. The tests therefore wrap the text before passing it on and expect offsets
// without the prefix.
std::u32string wrapped(std::string_view text) {
    return std::u32string(TernCodeAnalyzer::wrappedScriptPrefix) + toUtf32(text) +
           std::u32string(TernCodeAnalyzer::wrappedScriptSuffix);
}

// Keeps the order and any duplicates, so that a test can compare the whole list as well as look
// for one name.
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
        // The answer was given for the wrapped script, so the fixture's text is wrapped again
        // here; the fixture's start and end count in the unwrapped text.
        auto analysis = TernCodeAnalyzer::analysisFromAnswer(fixture["answer"], wrapped(fixture["text"].get<std::string>()));
        EXPECT_EQ(analysis.completionsResult.start, fixture["start"].get<long>());
        EXPECT_EQ(analysis.completionsResult.end, fixture["end"].get<long>());
        auto got = names(analysis);
        // The fixture names what must be offered, not all that is: further names in the answer do
        // not fail the test.
        for (const auto& expected : fixture["includes"]) {
            EXPECT_NE(std::find(got.begin(), got.end(), expected.get<std::string>()), got.end())
                << "missing " << expected;
        }
        // Checked over the whole result, since these two names must be dropped wherever they stand
        // in the answer.
        for (const auto& name : got) EXPECT_TRUE(name != "require" && name != "import");
    }
}

TEST(TernAnswer, OffsetsAreShiftedPastThePrefixAndNamesFiltered) {
    auto answer = nlohmann::json::parse(R"json({"completionsResult": {"start": 25, "end": 28, "completions": [
        {"name": "require", "type": "fn(name: string)"},
        {"name": "log", "type": "fn(value: ?)", "doc": "Logs.", "origin": "velmora"},
        {"name": "import"},
        {"name": "logError", "type": 7, "doc": null}]}})json");
    // The prefix takes up 20 characters, so the answer's 25 and 28 become 5 and 8.
    auto analysis = TernCodeAnalyzer::analysisFromAnswer(answer, wrapped("x = 1; log"));
    EXPECT_EQ(analysis.completionsResult.start, 5);
    EXPECT_EQ(analysis.completionsResult.end, 8);
    // Four completions go in and two come out, in the answer's order; logError stays although its
    // type and doc are unusable, because a name is all a completion must have.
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
    // Offset 20 is the first character after the prefix, so rows that damage something else use it
    // as a valid position. Numbers are not converted: 20.5 and the text "20" both count as
    // unavailable. The error need not name the field that looks damaged: a start of -1 gives
    // startUnavailable, but a start of 999 with an end of 20 gives endUnavailable.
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
            // Behind the prefix x stands at 20, e at 21, the accent at 22 and y at 23. So 21 and
            // 23 are borders between characters as a reader sees them, while 22 lies within one.
            TernCodeAnalyzer::analysisFromAnswer(nlohmann::json::parse(c.answer), wrapped("xe\u0301y"));
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const TernAnalyzerError& error) {
            EXPECT_EQ(error.kind, c.kind);
        }
    }
}

TEST(TernAnswer, TernIsAskedOnlyWhereANameCanStart) {
    struct Case {
        const char* label;
        std::u32string before, after;
        size_t length;
        bool asks;
    };
    // A line break after the cursor does not prevent the question, one before it does. A letter
    // before the cursor is enough in the first row, but not in the last, where three characters
    // are selected.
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

// An analysis answers for the text as it was when asked; keys typed before Tab or a
// click reach the text first. The completion goes over the word the cursor is in now,
// or nowhere when the word no longer leads to it.
TEST(TernAnswer, ACompletionGoesOverTheWordAsTypedSinceItsAnalysis) {
    struct Case {
        const char* label;
        std::string text;  // the editor's text now, "|" marking the cursor
        // Where the word began when the analysis was made, in characters from the start of the
        // whole text.
        long analysisStart;
        const char* name;
        // Start and end of what is replaced, the end not included: in "log(gree" the word covers 4
        // to 8.
        std::optional<std::pair<size_t, size_t>> range;
    };
    // The range begins at the analysis's start and runs to the end of the word, even past the
    // cursor: in "log(gr|eet)" the cursor is at 6 and the range ends at 9. What is typed must
    // begin the completion's name, whatever its case, so REQ leads to Request but x does not lead
    // to local. The emoji counts as one character, which puts "wea" at 5 to 8.
    const std::vector<Case> cases = {
        {"unchanged", "log(gree|", 4, "greeting", std::make_pair(4, 8)},
        {"one more letter typed", "log(greet|", 4, "greeting", std::make_pair(4, 9)},
        {"a letter taken back", "log(gr|", 4, "greeting", std::make_pair(4, 6)},
        {"the word ends after the cursor", "log(gr|eet)", 4, "greeting", std::make_pair(4, 9)},
        {"after a point, nothing typed before", "fm.|", 3, "local", std::make_pair(3, 3)},
        {"after a point, a letter since", "fm.l|", 3, "local", std::make_pair(3, 4)},
        {"letters in other case", "new REQ|", 4, "Request", std::make_pair(4, 7)},
        {"past astral characters", "\"😀\"; wea|", 5, "weather", std::make_pair(5, 8)},
        {"a letter the name does not go on with", "fm.x|", 3, "local", std::nullopt},
        {"the word was left", "log(gree)|", 4, "greeting", std::nullopt},
        {"a line break since", "gree\n|", 0, "greeting", std::nullopt},
        {"erased before the word", "lo|", 4, "greeting", std::nullopt},
        {"typed beyond the name", "log(greetings|", 4, "greeting", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row needs its "|": without one, find returns npos, npos + 1 wraps to 0 and the text
        // would be joined to itself.
        const size_t bar = c.text.find('|');
        const std::u32string text = toUtf32(c.text.substr(0, bar) + c.text.substr(bar + 1));
        // bar counts UTF-8 bytes and serves only to cut the string; the cursor must count
        // characters, so the part before the bar is converted and measured.
        const size_t cursor = toUtf32(c.text.substr(0, bar)).size();
        EXPECT_EQ(TernCodeAnalyzer::replacementRange(c.analysisStart, c.name, text, 0, cursor), c.range);
        // The same with only a part of the text at hand, from the analysis's start on.
        if (c.range && c.analysisStart > 0) {
            // The part begins one character before the word: for "log(gree" with start 4, base is
            // 3 and the part is "(gree". The start, the cursor and the expected range still count
            // from the start of the whole text; base tells where the part lies in it. The
            // condition above keeps a start of 0 from wrapping around in the subtraction.
            const size_t base = size_t(c.analysisStart) - 1;
            EXPECT_EQ(TernCodeAnalyzer::replacementRange(c.analysisStart, c.name, text.substr(base), base, cursor),
                      c.range);
        }
    }
}

}  // namespace
}  // namespace velmora

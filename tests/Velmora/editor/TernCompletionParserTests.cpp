// What a chosen completion inserts, and which ranges it then selects.

#include "Velmora/editor/model/LineEditing.h"
#include "Velmora/editor/model/TernCompletionParser.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Puts single completions through TernCompletionParser, whose parse makes the text to insert and
// the ranges to select, while parameterList and documentation make the two texts of a popup row.
// The completion's type decides between a bare name and a call, and a !prop_fn tag at the front of
// its doc asks for an arrow function instead. Both tests are tables, so a new form of type or tag
// needs a row rather than new code.
struct ParserCase {
    const char* label;
    TernCompletion completion;
    // Shows up only in arrow functions, as the content of the body's blank line, where the cursor
    // is to go.
    std::u32string indentation;
    std::string text;
    // Start and length in characters of the inserted text: in "f(a, b)" a is {2, 1} and b is {5,
    // 1}. A length of 0 marks a position with nothing to select.
    std::vector<TernInsertion::Placeholder> placeholders;
};

TEST(TernCompletionParser, TurnsCompletionsIntoInsertions) {
    // The arrow function's placeholder lies behind the indentation: "onChange = (event: string) =>
    // {" has 31 characters, the line break and two spaces make 34. Types are put in lower case
    // there, String becoming string. An optional parameter's placeholder includes its mark, so
    // "path?" has length 5. In "größe(maß, b)" maß is {6, 3}; counted in UTF-8 bytes it would be
    // {8, 4}.
    const std::vector<ParserCase> cases = {
        {"call with two parameters", {"f", "fn(a: number, b: string) -> bool", {}, {}}, U"  ", "f(a, b)", {{2, 1}, {5, 1}}},
        {"call without parameters", {"now", "fn()", {}, {}}, U"  ", "now()", {}},
        {"variable", {"count", "number", {}, {}}, U"  ", "count", {}},
        {"no type", {"thing", std::nullopt, {}, {}}, U"  ", "thing", {}},
        {"optional parameter keeps its mark", {"g", "fn(path?: string)", {}, {}}, U"  ", "g(path?)", {{2, 5}}},
        {"property function",
         {"onChange", "fn(event: String)", "!prop_fn Called when it changes", {}},
         U"  ",
         "onChange = (event: string) => {\n  \n}",
         {{34, 0}}},
        {"property function with a tab", {"onTap", "fn()", "!prop_fn", {}}, U"\t", "onTap = () => {\n\t\n}", {{17, 0}}},
        {"other tags give a call", {"h", "fn(x: number)", "!deprecated use k", {}}, U"  ", "h(x)", {{2, 1}}},
        {"documentation without tags gives a call", {"h", "fn(x: number)", "prop_fn", {}}, U"  ", "h(x)", {{2, 1}}},
        {"property function with a return type keeps the whole type",
         {"p", "fn(A) -> B", "!prop_fn", {}},
         U"  ",
         "p = (fn(a) -> b) => {\n  \n}",
         {{24, 0}}},
        {"return type is dropped", {"load", "fn(url: string) -> +Promise[:t=string]", {}, {}}, U"  ", "load(url)", {{5, 3}}},
        {"callback parameter", {"each", "fn(list: [?], callback: fn(item: ?, index: number))", {}, {}}, U"  ",
         "each(list, callback)", {{5, 4}, {11, 8}}},
        // What tern answers for `function make() { return function (x) {...} }`: the
        // list after "->" is the returned function's, and make takes nothing.
        {"function returning a function", {"make", "fn() -> fn(x: ?) -> number", {}, {}}, U"  ", "make()", {}},
        {"function returning a function with parameters", {"adder", "fn(a: number) -> fn(b: number) -> number", {}, {}},
         U"  ", "adder(a)", {{6, 1}}},
        // Commas and colons inside a parameter's own type separate nothing.
        {"object parameter", {"f", "fn(opts: {a: number, b: string}, cb: fn()) -> number", {}, {}}, U"  ",
         "f(opts, cb)", {{2, 4}, {8, 2}}},
        {"tuple parameter", {"g", "fn(p: [number, string], q?: bool)", {}, {}}, U"  ", "g(p, q?)", {{2, 1}, {5, 2}}},
        {"non-ASCII names count characters", {"größe", "fn(maß: number, b: string)", {}, {}}, U"  ", "größe(maß, b)", {{6, 3}, {11, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto insertion = TernCompletionParser::parse(c.completion, c.indentation);
        EXPECT_EQ(toUtf8(insertion.text), c.text);
        // Compares the order too: placeholders come from left to right, as the parameters do.
        EXPECT_EQ(insertion.placeholders, c.placeholders);
    }
}

// The completion popup's row: a function's parameters after its name, and its
// documentation without the tags meant for the editor.
TEST(TernCompletionParser, ShowsParametersAndDocumentationInTheCompletionList) {
    struct Case {
        const char* label;
        TernCompletion completion;
        std::string parameters;
        std::string documentation;
    };
    // A function without parameters still shows "()", which tells it from a variable. Nested types
    // are passed over as a whole: the comma inside {x: number, y: [number]} starts no new
    // parameter, and the e of the callback is not listed. Tags are dropped only at the front of
    // the documentation, one after another.
    const std::vector<Case> cases = {
        {"function", {"readString", "fn(filePath: string) -> string", "Reads a file.", {}}, "(filePath)", "Reads a file."},
        {"optional and nested parameters", {"f", "fn(a?: {x: number, y: [number]}, cb: fn(e: ?))", {}, {}}, "(a?, cb)", ""},
        {"no parameters", {"now", "fn() -> Date", {}, {}}, "()", ""},
        {"returned function's parameters are not its own", {"make", "fn(n: number) -> fn(x: string)", {}, {}}, "(n)", ""},
        {"variable", {"count", "number", "How many.", {}}, "", "How many."},
        {"no type", {"thing", std::nullopt, {}, {}}, "", ""},
        {"tags go, the text stays", {"onTap", "fn()", "!prop_fn !deprecated Called on a tap.", {}}, "()", "Called on a tap."},
        {"tags alone", {"onTap", "fn()", "!prop_fn", {}}, "()", ""},
        {"an exclamation inside the text stays", {"x", "string", "Wow! Really.", {}}, "", "Wow! Really."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // parameterList and documentation are each given the whole completion and checked
        // separately, so a row can fail in one and still report the other.
        EXPECT_EQ(TernCompletionParser::parameterList(c.completion), c.parameters);
        EXPECT_EQ(TernCompletionParser::documentation(c.completion), c.documentation);
    }
}

}  // namespace
}  // namespace velmora

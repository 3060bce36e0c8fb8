#pragma once
// Turns a completion the analyzer proposed into the text the editor inserts and the
// ranges it selects afterwards: a function becomes a call with one placeholder per
// parameter, a function property tagged "!prop_fn" an assignment of an arrow function
// with an empty body, anything else its bare name.

#include "Velmora/editor/model/TernCodeAnalyzer.h"

#include <string>
#include <vector>

namespace velmora {

struct TernInsertion {
    // Offsets and lengths count Unicode scalars from the start of `text`.
    struct Placeholder {
        size_t location = 0;
        size_t length = 0;
        bool operator==(const Placeholder&) const = default;
    };
    std::u32string text;
    std::vector<Placeholder> placeholders;
};

class TernCompletionParser {
public:
    static TernInsertion parse(const TernCompletion& completion, std::u32string_view indentation);
    // The parameter names of a function type ("fn(a: number, b?: string) -> bool" gives a, b?).
    static std::vector<std::u32string> parameterNames(std::u32string_view type);
    // What a list of completions shows after a function's name: its parameters,
    // "(a, b?)"; empty for a completion that is no function.
    static std::string parameterList(const TernCompletion& completion);
    // The completion's documentation without its leading tags ("!prop_fn"); empty when none.
    static std::string documentation(const TernCompletion& completion);
};

}  // namespace velmora

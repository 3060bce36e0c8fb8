#pragma once
// Positions in the script's own text. The engine sees a script inside a wrapper of the
// runtime's (a function around it, one line before it, its closing brace on a line after
// it) and calls of the runtime's own functions between the script and a bridge; what a
// user reads must name the script's lines, never the wrapper's or the runtime's.

#include "platform/GRef.h"

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Evaluates `wrapped` in `ctx`: the script's own `source` after one line of the runtime's,
// inside a function whose closing brace stands on a line of its own. While it compiles,
// wrappedSourceEnd(ctx) tells where the script ends. Answers what the evaluation gave
// (the wrapper function, which the wrapper leaves unnamed outside itself), null when
// it did not compile.
GRef<JSCValue> evaluateWrappedSource(JSCContext* ctx, const std::string& wrapped, const std::string& source);

// While evaluateWrappedSource compiles in `ctx`: the wrapper's closing line and the
// script's last line that is not blank, both as the engine counts lines. A syntax error
// the engine finds at or after that brace (the script ended inside a block, a call or an
// expression) belongs at the end of the script's last line. `wrapped` is the text being
// compiled: a syntax error met while script code calls into the runtime (a module's,
// compiled inside the importing script's importModule call) carries that caller's
// position, and the parser alone tells where in the text it is.
struct WrappedSourceEnd {
    unsigned closingLine, lastLine;
    std::string_view wrapped;
};
std::optional<WrappedSourceEnd> wrappedSourceEnd(JSCContext* ctx);

// The line, as the engine counts it in its evaluated text, of the innermost call frame
// that runs script code (not the runtime's own); none when no such frame is running.
std::optional<unsigned> innermostScriptLine(JSCContext* ctx);

}  // namespace velmora

#pragma once
// The prelude evaluated in every context before any user code: logging and
// `console`, Base64 through the Data bridge, the Object.keys/values hooks and the
// `exports` alias for module code.

#include <string>

typedef struct _JSCContext JSCContext;

namespace velmora {

struct ScriptWrapper {
    static const std::string& text();
    // Evaluates the text in `ctx` and makes its `console` the global object's too: the
    // text's constant is a binding of the global scope only, so `globalThis.console`
    // would otherwise still be the engine's own, which logs nowhere a user sees.
    static void evaluate(JSCContext* ctx);
};

}  // namespace velmora

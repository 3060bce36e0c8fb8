#pragma once
// The prelude evaluated in every context before any user code: logging and
// `console`, Base64 through the Data bridge, the Object.keys/values hooks and the
// `exports` alias for module code.

#include <string>

namespace velmora {

struct ScriptWrapper {
    static const std::string& text();
};

}  // namespace velmora

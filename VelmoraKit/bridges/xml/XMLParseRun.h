#pragma once
// A parse of an XML parser's text, whose events reach the script's callbacks.

#include "VelmoraKit/bridges/xml/XMLText.h"

namespace velmora::xml {

// Parses `text` and calls the callbacks in `callbacks` (an array in the order of
// XMLParserBridge::Callback, which the parser keeps current while it runs) in
// document order; `anyCallback` tells whether any of them is a function. `source` is
// the script's string whose characters `text` holds, or null to make it again when
// needed. Returns whether the document was well-formed.
bool runParse(JSCContext* ctx, JSCValue* callbacks, bool anyCallback, EngineString text, OwnedValue source);

}  // namespace velmora::xml

#pragma once
// The script class `Dictation`: asks the run context for a transcript of what the user
// says.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"

#include <string>

namespace velmora {

class DictationBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DictationBridge)
public:
    // Undefined or null dictates in the current locale; another non-string rejects.
    // A locale that is no text rejects; none means the current one.
    static Promise<std::string> start(OrReject<std::optional<std::string>> locale);

    static void declare(ClassBuilder<DictationBridge>& c) { c.staticMethod<&DictationBridge::start>("start", {"locale"}); }
};

}  // namespace velmora

#pragma once
// The script class `Speech`: speaks a text through the current run context.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"

#include <string>

namespace velmora {

class SpeechBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SpeechBridge)
public:
    // Without a current run context nothing is spoken; a context that refuses throws.
    static void speak(std::string text);

    static void declare(ClassBuilder<SpeechBridge>& c) { c.staticMethod<&SpeechBridge::speak>("speak", {"text"}); }
};

}  // namespace velmora

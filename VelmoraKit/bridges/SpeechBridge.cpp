/*
 * Hands the text to the current hooks; without them the call does nothing.
 */
#include "VelmoraKit/bridges/SpeechBridge.h"

#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

void SpeechBridge::speak(std::string text) {
    if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->speak(text);
}

VELMORA_INSTALL_BRIDGE(SpeechBridge)

}  // namespace velmora

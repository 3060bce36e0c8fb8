#pragma once
// Loading a bridge library ahead of its first use (see Bridge.h for bridge libraries).

#include <string>
#include <string_view>

namespace velmora {

// Loads the bridge library of a deferred global now, as a script's first read of the
// global would; its bridges register themselves as it loads. The loader's complaint,
// or empty when the library is loaded.
std::string loadBridgeLibraryOf(std::string_view jsName);

}  // namespace velmora

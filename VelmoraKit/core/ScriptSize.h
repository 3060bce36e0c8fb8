#pragma once
// The most bytes one script file may hold. A script is one person's text, a few hundred
// kilobytes at most; a larger file in the scripts folder (a sparse file of gigabytes, a
// disk image given a script's name) is no script, and reading it whole took the app's
// memory and its window with it. Whatever reads a script as a script (an import, an
// opened export file, the listing's header) refuses a larger one, unread.

#include <cstddef>
#include <string>

namespace velmora {

inline constexpr std::size_t maximumScriptSize = std::size_t(8) << 20;

// How the bound reads in a message: "8 MB".
inline std::string maximumScriptSizeText() { return std::to_string(maximumScriptSize >> 20) + " MB"; }

}  // namespace velmora

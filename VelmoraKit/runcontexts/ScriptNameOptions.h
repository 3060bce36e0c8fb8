#pragma once
// The names scripts are chosen by in the Shortcuts app.

#include <string>
#include <vector>

namespace velmora {

// The names (without extension) of the scripts in the scripts folder, in the user's
// order, read afresh on every call; throws when the folder cannot be listed.
std::vector<std::string> scriptFileNameOptions();

}  // namespace velmora

#pragma once
// The names scripts are chosen by in the Shortcuts app.

#include "VelmoraKit/storage/FileRepresentation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// The scripts of `folder` a run started by name can find, in the user's order: hidden
// ones (a name starting with ".") stay out, as they stay out of the app's list and of
// the lookup a run makes. Throws when the folder cannot be listed.
FileRepresentationList offeredScripts(const std::filesystem::path& folder);

// The names (without extension) of the offered scripts of the scripts folder, read
// afresh on every call; throws when the folder cannot be listed.
std::vector<std::string> scriptFileNameOptions();

}  // namespace velmora

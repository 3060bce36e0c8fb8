#pragma once
// What a run will see of its scripts before it starts: the script's source and the
// modules it imports by a literal name (`importModule("name")`), resolved as the run
// would resolve them. A process that must set something up before the first virtual
// machine, only for scripts that need it, asks here.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// Whether `identifier` stands as a whole word in `source` or in a module it imports by a
// literal name, at any depth (names resolve against `moduleDirectory`, then the scripts
// folders). A name built at run time cannot be followed; a module that cannot be found or
// read counts as naming nothing.
bool scriptNamesIdentifier(const std::string& source, const std::filesystem::path& moduleDirectory,
                           std::string_view identifier);

}  // namespace velmora

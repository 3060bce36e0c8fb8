#include "VelmoraKit/runcontexts/ScriptNameOptions.h"

#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

namespace velmora {

FileRepresentationList offeredScripts(const std::filesystem::path& folder) {
    FileRepresentationList offered;
    for (auto& representation : FileRepresentationLoader::loadFileRepresentations(folder)) {
        // A hidden script could be chosen but never run: the lookup skips it as "not found".
        if (isHiddenFromScriptList(representation->fileURL())) continue;
        offered.push_back(std::move(representation));
    }
    return offered;
}

std::vector<std::string> scriptFileNameOptions() {
    std::vector<std::string> names;
    for (const auto& representation : offeredScripts(ScriptDocumentLocator::preferredDirectoryURL()))
        names.push_back(representation->fileName());
    return names;
}

}  // namespace velmora

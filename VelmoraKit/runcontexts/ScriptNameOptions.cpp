#include "VelmoraKit/runcontexts/ScriptNameOptions.h"

#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

namespace velmora {

std::vector<std::string> scriptFileNameOptions() {
    std::vector<std::string> names;
    for (const auto& representation : FileRepresentationLoader::loadFileRepresentations(ScriptDocumentLocator::preferredDirectoryURL()))
        names.push_back(representation->fileName());
    return names;
}

}  // namespace velmora

// Module import finds stored scripts in the cloud scripts folder (when linked), then
// in the app group's, and strips their header of variables. Installed when this
// library loads, so every process that keeps scripts can import them.

#include "VelmoraKit/runtime/ModuleSources.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

namespace velmora {
namespace {

class StoredModuleSources final : public ModuleSources {
public:
    std::vector<std::filesystem::path> scriptFolders() const override {
        std::vector<std::filesystem::path> folders;
        if (auto cloud = ScriptDocumentLocator::iCloudDirectoryURL()) folders.push_back(*cloud);
        folders.push_back(ScriptDocumentLocator::appGroupDirectoryURL());
        return folders;
    }
    std::string scriptBody(const std::string& text) const override { return FileVariablesManager::scriptBody(text); }
};

const bool installed = [] {
    ModuleSources::setCurrent(std::make_shared<StoredModuleSources>());
    return true;
}();

}  // namespace
}  // namespace velmora

#pragma once
// What module import needs to know of the stored scripts, told to the runtime by the
// layer that keeps them: the folders a module name resolves against after the
// importing file's own folder, and how a stored file's text becomes the module's body.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class ModuleSources {
public:
    virtual ~ModuleSources() = default;
    // In the order they are searched; may throw when no scripts folder can be found.
    virtual std::vector<std::filesystem::path> scriptFolders() const = 0;
    // The script text without its header of variables.
    virtual std::string scriptBody(const std::string& text) const = 0;

    // The sources in use; none until the storage layer installs its own.
    static std::shared_ptr<const ModuleSources> current();
    static void setCurrent(std::shared_ptr<const ModuleSources> sources);
};

}  // namespace velmora

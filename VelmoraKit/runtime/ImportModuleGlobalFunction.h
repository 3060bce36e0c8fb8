#pragma once
// importModule(name): runs another script file as a module, once per run, in a
// context of its own, and returns what it put into module.exports.
//
// Names resolve, in order, as an absolute path; against the importing file's folder;
// against the cloud scripts folder (when linked); against the app group's scripts
// folder — each as given, with ".js" appended, and as a folder's "index.js". Relative
// names never resolve against the process's working directory.

#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ModuleCache;

class ImportModuleGlobalFunctionError : public LocalizedError {
public:
    enum class Kind { fileDoesNotExist, cannotImportCurrentModule, recursiveImport, fileTooLarge };
    static ImportModuleGlobalFunctionError fileDoesNotExist(const std::string& filePath) {
        return {Kind::fileDoesNotExist, "No file to import at " + filePath + "."};
    }
    static ImportModuleGlobalFunctionError cannotImportCurrentModule(const std::string& fileName) {
        return {Kind::cannotImportCurrentModule, "A module " + fileName + " cannot import itself."};
    }
    static ImportModuleGlobalFunctionError recursiveImport(const std::string& fileName, const std::string& attempted) {
        return {Kind::recursiveImport, "Recursive import. " + fileName + " cannot import " + attempted + "."};
    }
    // Refused unread, as every script larger than the bound is.
    static ImportModuleGlobalFunctionError fileTooLarge(const std::string& filePath) {
        return {Kind::fileTooLarge, "The module " + filePath + " is larger than the " + maximumScriptSizeText() +
                                        " a script may have."};
    }
    Kind kind() const { return kind_; }

private:
    ImportModuleGlobalFunctionError(Kind kind, const std::string& description) : LocalizedError(description), kind_(kind) {}
    Kind kind_;
};

class ImportModuleGlobalFunction : public std::enable_shared_from_this<ImportModuleGlobalFunction> {
public:
    ImportModuleGlobalFunction(std::filesystem::path moduleDirectoryURL, std::string fileName,
                               std::vector<std::filesystem::path> parentFileURLs, std::shared_ptr<ModuleCache> cache);
    // Empties the run's cache for every context that shares it.
    ~ImportModuleGlobalFunction();

    std::string name() const { return "importModule"; }
    // The native half of importModule; the installed importModule function rethrows,
    // in the importing code, any exception the module's code threw.
    OwnedValue makeFunction(JSCContext* ctx);

    // The module file for `name`, or fileDoesNotExist.
    std::filesystem::path resolve(const std::string& name) const;

private:
    OwnedValue importModule(JSCContext* ctx, JSCValue* nameValue);

    std::filesystem::path moduleDirectoryURL_;
    std::string fileName_;
    std::vector<std::filesystem::path> parentFileURLs_;
    std::weak_ptr<ModuleCache> cache_;
};

}  // namespace velmora

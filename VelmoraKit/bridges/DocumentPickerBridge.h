#pragma once
// The script class `DocumentPicker`: lets the user pick files or a folder, or where a
// file, string, image or data is exported. The run context shows the picker; the
// bridge settles the promise from its answer.

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class DocumentPickerBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static DocumentPickerBridgeError cannotCreateData() {
        return DocumentPickerBridgeError("Cannot create data to write on disk.");
    }
    // A name that would place the export file outside its folder.
    static DocumentPickerBridgeError invalidFileName(const std::string& name);
};

class DocumentPickerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DocumentPickerBridge)
public:
    // Types of another kind reject, as does a path that is no string.
    static Promise<std::vector<std::string>> open(OrReject<std::optional<std::vector<std::string>>> types);
    static Promise<std::optional<std::string>> openFile();
    static Promise<std::optional<std::string>> openFolder();
    static Promise<std::vector<std::string>> exportFile(OrReject<std::string> path);
    static Promise<std::vector<std::string>> exportString(std::string text, std::optional<std::string> name);
    static Promise<std::vector<std::string>> exportImage(std::shared_ptr<ImageBridge> image, std::optional<std::string> name);
    static Promise<std::vector<std::string>> exportData(std::shared_ptr<DataBridge> data, std::optional<std::string> name);

    // The folder export files are written to before the picker copies them: private to
    // this user, one per process, and emptied when a new run of the process first exports.
    static std::filesystem::path exportFolder();

    static void declare(ClassBuilder<DocumentPickerBridge>& c) {
        c.staticMethod<&DocumentPickerBridge::open>("open", {"types"})
            .staticMethod<&DocumentPickerBridge::openFile>("openFile")
            .staticMethod<&DocumentPickerBridge::openFolder>("openFolder")
            .staticMethod<&DocumentPickerBridge::exportFile>("export", {"path"})
            .staticMethod<&DocumentPickerBridge::exportString>("exportString", {"text", "name"})
            .staticMethod<&DocumentPickerBridge::exportImage>("exportImage", {"image", "name"})
            .staticMethod<&DocumentPickerBridge::exportData>("exportData", {"data", "name"});
    }
};

}  // namespace velmora

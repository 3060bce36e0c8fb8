#pragma once
// The script class `DocumentPicker`: lets the user pick files or a folder, or where a
// file, string, image or data is exported. The run context shows the picker; the
// bridge settles the promise from its answer.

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
    static Promise<std::vector<std::string>> open(JSCValue* types);
    static Promise<std::optional<std::string>> openFile();
    static Promise<std::optional<std::string>> openFolder();
    static Promise<std::vector<std::string>> exportFile(JSCValue* path);
    static Promise<std::vector<std::string>> exportString(JSCValue* string, JSCValue* name);
    static Promise<std::vector<std::string>> exportImage(JSCValue* image, JSCValue* name);
    static Promise<std::vector<std::string>> exportData(JSCValue* data, JSCValue* name);

    // The folder export files are written to before the picker copies them: private to
    // this user, one per process, and emptied when a new run of the process first exports.
    static std::filesystem::path exportFolder();

    static void declare(ClassBuilder<DocumentPickerBridge>& c) {
        c.staticMethod<&DocumentPickerBridge::open>("open", {"types?: [string]"})
            .staticMethod<&DocumentPickerBridge::openFile>("openFile")
            .staticMethod<&DocumentPickerBridge::openFolder>("openFolder")
            .staticMethod<&DocumentPickerBridge::exportFile>("export", {"path: string"})
            .staticMethod<&DocumentPickerBridge::exportString>("exportString", {"text: string", "name?: string"})
            .staticMethod<&DocumentPickerBridge::exportImage>("exportImage", {"image: @ImageBridge", "name?: string"})
            .staticMethod<&DocumentPickerBridge::exportData>("exportData", {"data: @DataBridge", "name?: string"});
    }
};

}  // namespace velmora

#pragma once
// Hands shared items from the share-sheet process to the app: `encode` writes them as
// ActionExtension/spec.json in the app group container beside copies of the images and
// files, `decode` reads them back in the same order.

#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/core/SerialWorkQueue.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct ScriptInputItemCoderError {
    enum class Kind {
        failedConvertingImagetoData,
        failedReadingFileData,
        failedReadingImage,
        fileError,      // a file operation failed; `description` says which
        dataCorrupted,  // the specification does not have the expected shape
    };
    Kind kind;
    std::string description;
};

class ScriptInputItemCoder;

class ScriptInputItemCoderDelegate {
public:
    virtual ~ScriptInputItemCoderDelegate() = default;
    virtual void scriptInputItemCoderDidEncode(ScriptInputItemCoder&) {}
    virtual void scriptInputItemCoderFailedEncoding(ScriptInputItemCoder&, const ScriptInputItemCoderError&) {}
    virtual void scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>&) {}
    virtual void scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError&) {}
};

class ScriptInputItemCoder : public std::enable_shared_from_this<ScriptInputItemCoder> {
public:
    static std::shared_ptr<ScriptInputItemCoder> create();

    // The folder both processes meet in: <app group>/ActionExtension.
    static std::filesystem::path folder();

    // False, with nothing reported, while the coder is busy.
    bool encode(std::vector<ScriptInputItem> items);
    // Ignored while the coder is busy.
    void decode();

    bool isCoding() const { return isCoding_.load(); }
    std::weak_ptr<ScriptInputItemCoderDelegate> delegate;

private:
    ScriptInputItemCoder() = default;
    std::atomic<bool> isCoding_{false};
    SerialWorkQueue queue_;
};

}  // namespace velmora

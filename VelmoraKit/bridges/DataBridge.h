#pragma once
// `Data`: an immutable run of bytes, made from text, Base64 or a file and read back
// as text, Base64 or byte values. Other bridges hand bytes to scripts as DataBridge
// instances (DataBridge::make) and read theirs from backingData().

#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class DataBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DataBridge)
public:
    explicit DataBridge(std::vector<uint8_t> bytes) : backingData_(std::move(bytes)) {}
    static std::shared_ptr<DataBridge> make(std::vector<uint8_t> bytes) {
        return std::make_shared<DataBridge>(std::move(bytes));
    }
    const std::vector<uint8_t>& backingData() const { return backingData_; }
    size_t nativeMemoryCost() const override { return backingData_.size(); }

    static void declare(ClassBuilder<DataBridge>& c);

    // The bytes as text in the encoding detected for them (UTF-8, UTF-16 with a byte
    // order mark, else Windows-1252); none when no encoding fits.
    std::optional<std::string> toRawString() const;
    // The same for bytes held as a string: UTF-8 text comes back as it went in, uncopied.
    static std::optional<std::string> rawString(std::string bytes);
    std::string toBase64String() const;
    std::vector<int64_t> getBytes() const;
    // None for text that cannot be encoded as UTF-8 without loss (a lone surrogate).
    static std::shared_ptr<DataBridge> fromString(CallContext& call, std::string text);
    static std::shared_ptr<DataBridge> fromFile(std::string path);
    // JPEG at the highest quality, or PNG, of an image; none when encoding fails.
    static std::shared_ptr<DataBridge> fromJPEG(std::shared_ptr<ImageBridge> image);
    static std::shared_ptr<DataBridge> fromPNG(std::shared_ptr<ImageBridge> image);
    // Strict Base64: standard alphabet, padded, nothing else (no line breaks).
    static std::shared_ptr<DataBridge> fromBase64String(std::string base64);

private:
    std::vector<uint8_t> backingData_;
};

}  // namespace velmora

#pragma once
// `Data`: an immutable run of bytes, made from text, Base64 or a file and read back
// as text, Base64 or byte values. Other bridges hand bytes to scripts as DataBridge
// instances (DataBridge::make) and read theirs from backingData().

#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/StrictText.h"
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
    // The most bytes a Data made from a script's text, Base64 or file holds, and so the
    // most one load (HTTP, file: or data:) may hold: room for any download a script means
    // to keep in memory (a 100 MB one is measured), far from what takes the desktop down
    // with the process. Conversions of larger data made elsewhere are refused too.
    static constexpr size_t kMaximumSize = size_t(512) << 20;
    // getBytes() makes a number of eight bytes and more for each byte: it lists at most
    // this many, an array of about the largest size above.
    static constexpr size_t kMaximumListedBytes = size_t(64) << 20;

    explicit DataBridge(std::vector<uint8_t> bytes) : backingData_(std::move(bytes)) {}
    static std::shared_ptr<DataBridge> make(std::vector<uint8_t> bytes) {
        return std::make_shared<DataBridge>(std::move(bytes));
    }
    const std::vector<uint8_t>& backingData() const { return backingData_; }
    size_t nativeMemoryCost() const override { return backingData_.size(); }

    static void declare(ClassBuilder<DataBridge>& c);

    // The bytes as text in the encoding detected for them (UTF-8, UTF-16 with a byte
    // order mark, else Windows-1252); none when no encoding fits. The conversions throw a
    // LocalizedError past the limits above, or when memory runs out.
    std::optional<std::string> toRawString() const;
    // The same for bytes held as a string: UTF-8 text comes back as it went in, uncopied.
    static std::optional<std::string> rawString(std::string bytes);
    std::string toBase64String() const;
    std::vector<int64_t> getBytes() const;
    // None for text that cannot be encoded as UTF-8 without loss (a lone surrogate).
    static std::shared_ptr<DataBridge> fromString(StrictText text);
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

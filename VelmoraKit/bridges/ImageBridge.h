#pragma once
// The script's Image: one platform image, never absent.

#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/widgets/CodableImage.h"
#include "platform/PlatformImage.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class DataBridge;

class ImageBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ImageBridge)
public:
    static std::shared_ptr<ImageBridge> make(platform::PlatformImage image);

    const platform::PlatformImage& backingImage() const { return backingImage_; }
    size_t nativeMemoryCost() const override;

    std::shared_ptr<SizeBridge> size() const;
    // Null when the file cannot be read or is no image.
    static std::optional<std::shared_ptr<ImageBridge>> fromFile(std::string path);
    // Null when the bytes are no image.
    static std::optional<std::shared_ptr<ImageBridge>> fromData(std::shared_ptr<DataBridge> data);

    static void declare(ClassBuilder<ImageBridge>& c);

private:
    explicit ImageBridge(platform::PlatformImage image) : backingImage_(std::move(image)) {}
    platform::PlatformImage backingImage_;
};

}  // namespace velmora

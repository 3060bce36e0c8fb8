/*
 * Wraps a platform image as the script's Image, loaded from a path or from bytes, and registers
 * the class. A failed load gives an empty result rather than an error. While statics are
 * initialised it also hands Arguments a function that wraps shared images the same way.
 */
#include "VelmoraKit/bridges/ImageBridge.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

std::shared_ptr<ImageBridge> ImageBridge::make(platform::PlatformImage image) {
    // The constructor is private, which std::make_shared could not call, hence the plain new.
    return std::shared_ptr<ImageBridge>(new ImageBridge(std::move(image)));
}

size_t ImageBridge::nativeMemoryCost() const {
    // Counts decoded pixels, not the size of the file: 100 by 100 pixels at 4 bytes each cost
    // 40000.
    GdkPixbuf* pixels = backingImage_.pixbuf();
    return pixels ? size_t(gdk_pixbuf_get_byte_length(pixels)) : 0;
}

// The size in points, which accounts for the image's scale.
std::shared_ptr<SizeBridge> ImageBridge::size() const {
    return SizeBridge::make(backingImage_.width(), backingImage_.height());
}

std::optional<std::shared_ptr<ImageBridge>> ImageBridge::fromFile(std::string path) {
    auto image = platform::PlatformImage::fromFile(path);
    if (!image) return std::nullopt;
    return make(*image);
}

std::optional<std::shared_ptr<ImageBridge>> ImageBridge::fromData(std::shared_ptr<DataBridge> data) {
    // A null Data gives a null Image, like bytes that cannot be decoded.
    if (!data) return std::nullopt;
    auto image = platform::PlatformImage::fromData(data->backingData());
    if (!image) return std::nullopt;
    return make(*image);
}

void ImageBridge::declare(ClassBuilder<ImageBridge>& c) {
    c.property<&ImageBridge::size>("size")
        .staticMethod<&ImageBridge::fromFile>("fromFile", {"path"})
        .staticMethod<&ImageBridge::fromData>("fromData", {"data"});
}

VELMORA_INSTALL_BRIDGE(ImageBridge)

namespace {
// args.images shows shared images as Image objects.
const bool imagesInArguments = [] {
    // The constant exists only so that its initialiser makes this call.
    Arguments::setImageWrapper(
        [](const platform::PlatformImage& image) -> std::shared_ptr<BridgeObject> { return ImageBridge::make(image); });
    return true;
}();
}  // namespace

}  // namespace velmora

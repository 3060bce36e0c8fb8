/*
 * Registers static members only and no constructor, so a script calls the class itself and the
 * class keeps no state between calls. The members that deliver images return a promise; asking for
 * the single newest image rejects it with a PhotosBridgeError when none can be read. Those that
 * remove or save return nothing and report a failure by throwing during the call.
 */
#pragma once
// The script class `Photos`: picking an image through the run context, and the newest
// photos and screenshots of the user's library (PhotoLibrary).

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <memory>
#include <vector>

namespace velmora {

// A forward declaration is enough, as the class is only named inside shared pointers here; the
// source file includes the full type to make images.
class ImageBridge;

// Each factory fixes the text for one kind of image; latestOne() picks between them by the kind it
// was asked for.
class PhotosBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static PhotosBridgeError photoNotFound() { return PhotosBridgeError("No photos was found."); }
    static PhotosBridgeError screenshotNotFound() { return PhotosBridgeError("No screenshots was found."); }
};

class PhotosBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PhotosBridge)
public:
    using Images = std::vector<std::shared_ptr<ImageBridge>>;

    static Promise<std::shared_ptr<ImageBridge>> fromLibrary();
    static Promise<std::shared_ptr<ImageBridge>> fromCamera();
    static Promise<std::shared_ptr<ImageBridge>> latestPhoto();
    static Promise<Images> latestPhotos(OrReject<int64_t> count);
    static Promise<std::shared_ptr<ImageBridge>> latestScreenshot();
    static Promise<Images> latestScreenshots(OrReject<int64_t> count);
    static void removeLatestPhoto();
    static void removeLatestPhotos(int64_t count);
    static void removeLatestScreenshot();
    static void removeLatestScreenshots(int64_t count);
    // The script does not learn the path of the new file, as nothing is returned.
    static void save(std::shared_ptr<ImageBridge> image);

    static void declare(ClassBuilder<PhotosBridge>& c) {
        // The names in braces stand in the order of the method's parameters.
        c.staticMethod<&PhotosBridge::fromLibrary>("fromLibrary")
            .staticMethod<&PhotosBridge::fromCamera>("fromCamera")
            .staticMethod<&PhotosBridge::latestPhoto>("latestPhoto")
            .staticMethod<&PhotosBridge::latestPhotos>("latestPhotos", {"count"})
            .staticMethod<&PhotosBridge::latestScreenshot>("latestScreenshot")
            .staticMethod<&PhotosBridge::latestScreenshots>("latestScreenshots", {"count"})
            .staticMethod<&PhotosBridge::removeLatestPhoto>("removeLatestPhoto")
            .staticMethod<&PhotosBridge::removeLatestPhotos>("removeLatestPhotos", {"count"})
            .staticMethod<&PhotosBridge::removeLatestScreenshot>("removeLatestScreenshot")
            .staticMethod<&PhotosBridge::removeLatestScreenshots>("removeLatestScreenshots", {"count"})
            .staticMethod<&PhotosBridge::save>("save", {"image"});
    }
};

}  // namespace velmora

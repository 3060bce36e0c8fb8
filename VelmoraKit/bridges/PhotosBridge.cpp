/*
 * Serves the `Photos` members in two ways. Picking from the library or the camera goes to the
 * hooks of the current call, and the promise settles when the picker reports back. The newest
 * photos and screenshots are read from PhotoLibrary during the call, and the members that remove
 * or save use it directly, without a promise.
 */
#include "VelmoraKit/bridges/PhotosBridge.h"

#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/PhotoLibrary.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

VELMORA_INSTALL_BRIDGE(PhotosBridge)

namespace {

using Kind = PhotoLibrary::Kind;

Promise<std::shared_ptr<ImageBridge>> pick(ImagePickerSource source) {
    Promise<std::shared_ptr<ImageBridge>> promise;
    // Without hooks nothing is presented and the promise is returned pending. The callback holds
    // its own copy of the promise, through which it settles the one returned here.
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentImagePicker(source, [promise](Result<PlatformImage> result) {
            if (result.isSuccess()) promise.resolve(ImageBridge::make(result.value()));
            else promise.reject(result.error());
        });
    return promise;
}

// Access to the library is always granted on this desktop: the work runs during the
// call and the promise is settled before it returns.
Promise<std::shared_ptr<ImageBridge>> latestOne(Kind kind) {
    Promise<std::shared_ptr<ImageBridge>> promise;
    // The list holds one image or none: none when the folder has no image file, or when the newest
    // one cannot be decoded.
    auto images = PhotoLibrary::loadImages(PhotoLibrary::latest(kind, 1));
    if (images.empty())
        promise.reject(kind == Kind::photo ? PhotosBridgeError::photoNotFound() : PhotosBridgeError::screenshotNotFound());
    else
        promise.resolve(ImageBridge::make(std::move(images.front())));
    return promise;
}

Promise<PhotosBridge::Images> latestMany(Kind kind, int64_t count) {
    Promise<PhotosBridge::Images> promise;
    PhotosBridge::Images result;
    // Unreadable files are left out, so a count of 5 may give fewer images. An empty list still
    // resolves, unlike in latestOne().
    for (auto& image : PhotoLibrary::loadImages(PhotoLibrary::latest(kind, count))) result.push_back(ImageBridge::make(std::move(image)));
    promise.resolve(std::move(result));
    return promise;
}

}  // namespace

Promise<std::shared_ptr<ImageBridge>> PhotosBridge::fromLibrary() { return pick(ImagePickerSource::photoLibrary); }
Promise<std::shared_ptr<ImageBridge>> PhotosBridge::fromCamera() { return pick(ImagePickerSource::camera); }
Promise<std::shared_ptr<ImageBridge>> PhotosBridge::latestPhoto() { return latestOne(Kind::photo); }
Promise<PhotosBridge::Images> PhotosBridge::latestPhotos(OrReject<int64_t> count) { return latestMany(Kind::photo, *count); }
Promise<std::shared_ptr<ImageBridge>> PhotosBridge::latestScreenshot() { return latestOne(Kind::screenshot); }
Promise<PhotosBridge::Images> PhotosBridge::latestScreenshots(OrReject<int64_t> count) { return latestMany(Kind::screenshot, *count); }

void PhotosBridge::removeLatestPhoto() { PhotoLibrary::remove(PhotoLibrary::latest(Kind::photo, 1)); }
// As latest() yields at least the newest file there is, a count of 0 still moves one photo to the
// trash.
void PhotosBridge::removeLatestPhotos(int64_t count) { PhotoLibrary::remove(PhotoLibrary::latest(Kind::photo, count)); }
void PhotosBridge::removeLatestScreenshot() { PhotoLibrary::remove(PhotoLibrary::latest(Kind::screenshot, 1)); }
void PhotosBridge::removeLatestScreenshots(int64_t count) {
    PhotoLibrary::remove(PhotoLibrary::latest(Kind::screenshot, count));
}

void PhotosBridge::save(std::shared_ptr<ImageBridge> image) { PhotoLibrary::save(image->backingImage()); }

}  // namespace velmora

/*
 * Collects attachments for a text message and hands the message to the run context's composer,
 * whose callback settles the promise. Images and data are stored as bytes with a type identifier,
 * but a file is stored only as a URI, so its content is not read here.
 */
#include "VelmoraKit/bridges/MessageBridge.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/MailBridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

VELMORA_INSTALL_BRIDGE(MessageBridge)

Promise<std::optional<std::string>> MessageBridge::send() {
    Promise<std::optional<std::string>> promise;
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;
    // `send` never throws: a refusal rejects the promise instead.
    try {
        // The second argument has no counterpart in this class, so it is passed empty. The
        // callback copies the promise because it may outlive this call.
        hooks->presentMessageCompose(recipients_, std::nullopt, body_, attachments_, [promise](std::exception_ptr error) {
            if (error) promise.reject(error);
            else promise.resolve(std::nullopt);
        });
    } catch (const std::exception& error) {
        promise.reject(error);
    }
    return promise;
}

void MessageBridge::addImageAttachment(std::shared_ptr<ImageBridge> image) {
    // PNG is only the fallback. Both formats get the same type identifier, so the file name is
    // what tells them apart.
    if (auto jpeg = image->backingImage().jpegData(1.0)) {
        attachments_.push_back(std::make_shared<MessageBridgeAttachment>(MessageBridgeAttachment::Data{std::move(*jpeg), "public.image", "image.jpg"}));
    } else if (auto png = image->backingImage().pngData()) {
        attachments_.push_back(std::make_shared<MessageBridgeAttachment>(MessageBridgeAttachment::Data{std::move(*png), "public.image", "image.png"}));
    } else {
        throw MessageBridgeError::unsupportedImageAttachment();
    }
}

void MessageBridge::addFileAttachment(std::string filePath) {
    // Neither the path nor the file is checked: the composer decides what it takes.
    GCharPtr absolute(g_canonicalize_filename(filePath.c_str(), nullptr));
    GCharPtr made(g_filename_to_uri(absolute.get(), nullptr, nullptr));
    // If the conversion fails, the path is used as the script gave it, without escaping.
    const std::string uri = made ? std::string(made.get()) : "file://" + filePath;
    attachments_.push_back(std::make_shared<MessageBridgeAttachment>(MessageBridgeAttachment::FileURL{uri}));
}

void MessageBridge::addDataAttachment(std::shared_ptr<DataBridge> data, std::string typeIdentifier, std::string filename) {
    attachments_.push_back(std::make_shared<MessageBridgeAttachment>(
        MessageBridgeAttachment::Data{data->backingData(), std::move(typeIdentifier), std::move(filename)}));
}

}  // namespace velmora

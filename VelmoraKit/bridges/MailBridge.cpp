/*
 * Turns attachments into bytes as they are added and hands the collected message to the run
 * context's mail composer. Problems with an image or a file are thrown from the add call, while a
 * failure to open the composer rejects the promise that send returns. Because files are read at
 * once, a file changed or deleted after it was added does not affect the mail.
 */
#include "VelmoraKit/bridges/MailBridge.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/FileDescriptor.h"

#include <glib.h>

#include <filesystem>

namespace velmora {

VELMORA_INSTALL_BRIDGE(MailBridge)

Promise<std::optional<std::string>> MailBridge::send() {
    Promise<std::optional<std::string>> promise;
    // The values as they are now: later changes do not reach an open composer.
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;
    // A context that refuses mail rejects the promise; the call itself does not throw.
    try {
        // The callback may run after send has returned, so it holds its own copy of the promise
        // and not a reference.
        hooks->presentMailCompose(toRecipients_, ccRecipients_, bccRecipients_, subject_, body_, isBodyHTML_, attachments_,
                                  preferredSendingEmailAddress_, [promise](std::exception_ptr error) {
                                      if (error) promise.reject(error);
                                      else promise.resolve(std::nullopt);
                                  });
    } catch (const std::exception& error) {
        promise.reject(error);
    }
    return promise;
}

void MailBridge::addImageAttachment(std::shared_ptr<ImageBridge> image) {
    // JPEG is tried first, at quality 1.0, and PNG only if that gives nothing. MIME type and file
    // name must match the branch that produced the bytes.
    if (auto jpeg = image->backingImage().jpegData(1.0)) {
        attachments_.push_back(std::make_shared<MailBridgeAttachment>(std::move(*jpeg), "image/jpeg", "image.jpg"));
    } else if (auto png = image->backingImage().pngData()) {
        attachments_.push_back(std::make_shared<MailBridgeAttachment>(std::move(*png), "image/png", "image.png"));
    } else {
        throw MailBridgeError::unsupportedImageAttachment();
    }
}

void MailBridge::addFileAttachment(std::string filePath) {
    // Only a regular file: a FIFO would block the run and a device would never end.
    std::string contents;
    // Whatever the reason for the failure, the script sees the same error.
    try {
        contents = platform::readWholeFile(filePath);
    } catch (const std::exception&) {
        throw MailBridgeError::cannotReadDataFromFileAttachment();
    }
    std::vector<uint8_t> bytes(contents.begin(), contents.end());
    // Only the last part of the path becomes the name: /tmp/docs/a.pdf is attached as a.pdf.
    attachments_.push_back(std::make_shared<MailBridgeAttachment>(std::move(bytes), mimeTypeForFile(filePath),
                                                                  std::filesystem::path(filePath).filename().string()));
}

void MailBridge::addDataAttachment(std::shared_ptr<DataBridge> data, std::string mimeType, std::string filename) {
    // Type and name are taken as the script gives them and are not compared with the bytes.
    attachments_.push_back(std::make_shared<MailBridgeAttachment>(data->backingData(), std::move(mimeType), std::move(filename)));
}

}  // namespace velmora

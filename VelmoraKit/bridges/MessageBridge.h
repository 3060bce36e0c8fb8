#pragma once
// The script class `Message`: a text message a script prepares and hands to the run
// context's composer.

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {


// Either bytes with a type identifier and a file name, or a file to attach.
class MessageBridgeAttachment {
public:
    struct Data {
        std::vector<uint8_t> data;
        std::string uti;
        std::string filename;
    };
    struct FileURL {
        std::string fileURL;
    };
    explicit MessageBridgeAttachment(std::variant<Data, FileURL> content) : content(std::move(content)) {}
    std::variant<Data, FileURL> content;
};

class MessageBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static MessageBridgeError unsupportedImageAttachment() {
        return MessageBridgeError("The image attachment cannot be added. Only JPEG and PNG images are supported.");
    }
};

class MessageBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(MessageBridge)
public:
    static std::shared_ptr<MessageBridge> make() { return std::make_shared<MessageBridge>(); }

    std::vector<std::string> recipients() const { return recipients_; }
    // A value of another type stores the empty list or text, without an error.
    void setRecipients(OrDefault<std::vector<std::string>> recipients) { recipients_ = std::move(recipients.value); }
    std::string body() const { return body_; }
    void setBody(OrDefault<std::string> body) { body_ = std::move(body.value); }

    // Resolves with null once the composer took the message.
    Promise<std::optional<std::string>> send();
    void addImageAttachment(std::shared_ptr<ImageBridge> image);
    void addFileAttachment(std::string filePath);
    void addDataAttachment(std::shared_ptr<DataBridge> data, std::string typeIdentifier, std::string filename);

    static void declare(ClassBuilder<MessageBridge>& c) {
        c.constructor<&MessageBridge::make>()
            .property<&MessageBridge::recipients, &MessageBridge::setRecipients>("recipients")
            .property<&MessageBridge::body, &MessageBridge::setBody>("body")
            .method<&MessageBridge::send>("send")
            .method<&MessageBridge::addImageAttachment>("addImageAttachment", {"image"})
            .method<&MessageBridge::addFileAttachment>("addFileAttachment", {"filePath"})
            .method<&MessageBridge::addDataAttachment>("addDataAttachment", {"data", "typeIdentifier", "filename"});
    }

private:
    std::vector<std::string> recipients_;
    std::string body_;
    std::vector<std::shared_ptr<MessageBridgeAttachment>> attachments_;
};

}  // namespace velmora

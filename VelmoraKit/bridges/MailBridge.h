/*
 * Declares the mail object that scripts fill in, the attachment record it collects and the errors
 * for attachments that cannot be added. Property setters replace a whole value, while the add
 * methods append to a list. Sending empties none of it, so a second send offers the same message
 * with its attachments again.
 */
#pragma once
// The script class `Mail`: an e-mail a script prepares and hands to the run context,
// which opens the desktop's composer. The bridge only collects the message and turns
// attachments into bytes with a MIME type and a file name.

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {


// One attachment, complete in itself: it holds the bytes and not the path or object they came
// from.
class MailBridgeAttachment {
public:
    // Arguments are taken by value and moved, so a caller that moves its bytes in avoids a copy.
    // Inside the parentheses each name means the parameter, not the member.
    MailBridgeAttachment(std::vector<uint8_t> data, std::string mimeType, std::string filename)
        : data(std::move(data)), mimeType(std::move(mimeType)), filename(std::move(filename)) {}
    // The whole content stays in memory for as long as the attachment exists.
    std::vector<uint8_t> data;
    std::string mimeType;
    // For a file this is the name without its folders; for images it is a fixed name, so two JPEG
    // images share one.
    std::string filename;
};

// Errors that the add methods throw; the text is written for the author of the script.
class MailBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    // Used when an image can be encoded neither as JPEG nor as PNG.
    static MailBridgeError unsupportedImageAttachment() {
        return MailBridgeError("The image attachment cannot be added. Only JPEG and PNG images are supported.");
    }
    // Stands for every kind of read failure, so the text does not name the cause.
    static MailBridgeError cannotReadDataFromFileAttachment() {
        return MailBridgeError("The file attachment cannot be added because the file data cannot be read.");
    }
};

// Holds the message between the script's calls. Setters do not check addresses or text; they only
// store them for send.
class MailBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(MailBridge)
public:
    // Serves as the script's constructor too, which therefore takes no arguments: a new mail
    // starts empty and as plain text.
    static std::shared_ptr<MailBridge> make() { return std::make_shared<MailBridge>(); }

    // A value of another type stores the empty list, text or false, without an error.
    std::vector<std::string> toRecipients() const { return toRecipients_; }
    void setToRecipients(OrDefault<std::vector<std::string>> recipients) { toRecipients_ = std::move(recipients.value); }
    std::vector<std::string> ccRecipients() const { return ccRecipients_; }
    void setCcRecipients(OrDefault<std::vector<std::string>> recipients) { ccRecipients_ = std::move(recipients.value); }
    std::vector<std::string> bccRecipients() const { return bccRecipients_; }
    void setBccRecipients(OrDefault<std::vector<std::string>> recipients) { bccRecipients_ = std::move(recipients.value); }
    std::string subject() const { return subject_; }
    void setSubject(OrDefault<std::string> subject) { subject_ = std::move(subject.value); }
    std::string body() const { return body_; }
    void setBody(OrDefault<std::string> body) { body_ = std::move(body.value); }
    bool isBodyHTML() const { return isBodyHTML_; }
    void setIsBodyHTML(Defaulted<bool> isHTML) { isBodyHTML_ = isHTML; }
    std::optional<std::string> preferredSendingEmailAddress() const { return preferredSendingEmailAddress_; }
    // Null is kept as null, so having no preferred sender stays distinct from an empty text.
    void setPreferredSendingEmailAddress(std::optional<std::string> address) { preferredSendingEmailAddress_ = std::move(address); }

    // Resolves with null once the composer took the message.
    Promise<std::optional<std::string>> send();
    void addImageAttachment(std::shared_ptr<ImageBridge> image);
    // Throws if the file cannot be read, and then adds nothing.
    void addFileAttachment(std::string filePath);
    void addDataAttachment(std::shared_ptr<DataBridge> data, std::string mimeType, std::string filename);

    // Gives the list itself, not a copy: the reference must not outlive this object, and adding an
    // attachment can invalidate iterators into it.
    const std::vector<std::shared_ptr<MailBridgeAttachment>>& attachments() const { return attachments_; }

    static void declare(ClassBuilder<MailBridge>& c) {
        // The names in braces follow the order of the C++ parameters. The false given for
        // isBodyHTML agrees with the member's initial value, so the two should change together.
        c.constructor<&MailBridge::make>()
            .property<&MailBridge::toRecipients, &MailBridge::setToRecipients>("toRecipients")
            .property<&MailBridge::ccRecipients, &MailBridge::setCcRecipients>("ccRecipients")
            .property<&MailBridge::bccRecipients, &MailBridge::setBccRecipients>("bccRecipients")
            .property<&MailBridge::subject, &MailBridge::setSubject>("subject")
            .property<&MailBridge::body, &MailBridge::setBody>("body")
            .property<&MailBridge::isBodyHTML, &MailBridge::setIsBodyHTML>("isBodyHTML", byDefault(false))
            .property<&MailBridge::preferredSendingEmailAddress, &MailBridge::setPreferredSendingEmailAddress>(
                "preferredSendingEmailAddress")
            .method<&MailBridge::send>("send")
            .method<&MailBridge::addImageAttachment>("addImageAttachment", {"image"})
            .method<&MailBridge::addFileAttachment>("addFileAttachment", {"filePath"})
            .method<&MailBridge::addDataAttachment>("addDataAttachment", {"data", "mimeType", "filename"});
    }

private:
    std::vector<std::string> toRecipients_, ccRecipients_, bccRecipients_;
    std::string subject_, body_;
    bool isBodyHTML_ = false;
    // Empty until the script names a sender.
    std::optional<std::string> preferredSendingEmailAddress_;
    // Shared pointers let the list be copied without copying the attachments' bytes.
    std::vector<std::shared_ptr<MailBridgeAttachment>> attachments_;
};

}  // namespace velmora

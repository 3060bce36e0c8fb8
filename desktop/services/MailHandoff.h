#pragma once
// Hands a prepared mail to the desktop's mail program: through `xdg-email` when it is
// installed, else through the default handler of mailto: URIs. Nothing passes through
// a shell: every value travels percent-encoded inside one mailto: URI, and attachments
// as files of a private folder named by `--attach`.

#include "VelmoraKit/runtime/LocalizedError.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct MailDraft {
    std::vector<std::string> to, cc, bcc;
    std::optional<std::string> subject, body;
    struct Attachment {
        std::vector<uint8_t> data;
        std::string filename;
    };
    std::vector<Attachment> attachments;
};

class AppExecutorHooksMailComposerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static AppExecutorHooksMailComposerError cancelled() { return AppExecutorHooksMailComposerError("Cancelled sending mail."); }
    // Nothing on this desktop takes a mail: named, so the user knows what to install.
    static AppExecutorHooksMailComposerError noMailProgram() {
        return AppExecutorHooksMailComposerError(
            "Sending mails is not supported on this device: there is no xdg-email (package xdg-utils) and no program "
            "that opens mailto: links.");
    }
    static AppExecutorHooksMailComposerError mailNotSupported() {
        return AppExecutorHooksMailComposerError(
            "Sending mails is not supported on this device. Make sure you have at least one e-mail account enabled in the "
            "system settings.");
    }
    static AppExecutorHooksMailComposerError failed() { return AppExecutorHooksMailComposerError("Failed sending mail."); }
};

// The mailto: URI of a draft (recipients, cc, bcc, subject, body; attachments as
// `attach` parameters with the given file URIs).
std::string mailtoURI(const MailDraft& draft, const std::vector<std::string>& attachmentURIs = {});
// A file name for an attachment that stays inside its folder.
std::string safeAttachmentName(const std::string& filename);

// Hands the draft over; `completion` runs once on the main loop: null when the mail
// program took it, else the mail composer's error.
void handOffMail(const MailDraft& draft, std::function<void(std::exception_ptr)> completion);

}  // namespace velmora

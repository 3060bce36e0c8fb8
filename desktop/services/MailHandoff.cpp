/*
 * Turns a draft into a mailto: URI and passes it to a mail program. handOffMail first writes the
 * attachments to a private folder, then starts xdg-email if it is found, and otherwise opens the
 * URI with the default mailto handler. The two routes take attachments differently: xdg-email gets
 * file paths as arguments, the handler gets file URIs inside the mailto: URI. Results reach the
 * caller through the completion, either posted by finishOnMain or called when the xdg-email
 * process ends.
 */
#include "desktop/services/MailHandoff.h"

#include "VelmoraKit/core/URLEncoding.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <filesystem>

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::string escaped(const std::string& text) { return url::percentEncode(text, url::componentAllowed); }

std::string joined(const std::vector<std::string>& addresses) {
    std::string result;
    // An address keeps its "@"; the "," between addresses is the list's own.
    static const std::string allowed = std::string(url::componentAllowed) + "@";
    for (const auto& address : addresses)
        result += (result.empty() ? "" : ",") + url::percentEncode(address, allowed);
    return result;
}

// A folder only this user can enter, for the attachments of one mail. Folders of
// earlier hand-offs older than a day are removed: the mail program has read them.
std::optional<fs::path> attachmentFolder() {
    // The error code passed to the calls below is ignored on purpose: clearing out old folders is
    // a side task, and failing at it must not stop the new mail.
    const fs::path root = fs::path(g_get_user_runtime_dir()) / "velmora-mail";
    g_mkdir_with_parents(root.c_str(), 0700);
    std::error_code ignored;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(root, ignored))
        if (now - entry.last_write_time(ignored) > std::chrono::hours(24)) fs::remove_all(entry.path(), ignored);
    // g_mkdtemp_full replaces the six X characters in place, so pattern holds the real folder name
    // afterwards and has to be a writable string.
    std::string pattern = (root / "mail-XXXXXX").string();
    if (!g_mkdtemp_full(pattern.data(), 0700)) return std::nullopt;
    return fs::path(pattern);
}

// Posting the call even when the outcome is already known means the completion does not run inside
// handOffMail, before the caller has gone on.
void finishOnMain(const std::function<void(std::exception_ptr)>& completion, std::exception_ptr error) {
    platform::MainQueue::async([completion, error] { completion(error); });
}

}  // namespace

// "a/b.pdf" becomes "a_b.pdf" and "../x" becomes ".._x". The special names are tested after the
// replacement; only an empty name, "." and ".." are replaced as a whole.
std::string safeAttachmentName(const std::string& filename) {
    std::string name = filename;
    for (char& c : name)
        if (c == '/') c = '_';
    if (name.empty() || name == "." || name == "..") name = "attachment";
    return name;
}

// Empty cc and bcc lists are left out, but a subject or body that is set and empty still gives
// "subject=" or "body=". Collecting the parameters first settles the separators: with a cc B and
// the subject Hi, a mail to A becomes "mailto:A?cc=B&subject=Hi".
std::string mailtoURI(const MailDraft& draft, const std::vector<std::string>& attachmentURIs) {
    std::string uri = "mailto:" + joined(draft.to);
    std::vector<std::string> parameters;
    if (!draft.cc.empty()) parameters.push_back("cc=" + joined(draft.cc));
    if (!draft.bcc.empty()) parameters.push_back("bcc=" + joined(draft.bcc));
    if (draft.subject) parameters.push_back("subject=" + escaped(*draft.subject));
    if (draft.body) parameters.push_back("body=" + escaped(*draft.body));
    for (const auto& attachment : attachmentURIs) parameters.push_back("attach=" + escaped(attachment));
    for (size_t i = 0; i < parameters.size(); ++i) uri += (i == 0 ? "?" : "&") + parameters[i];
    return uri;
}

void handOffMail(const MailDraft& draft, std::function<void(std::exception_ptr)> completion) {
    std::vector<std::string> attachmentPaths, attachmentURIs;
    if (!draft.attachments.empty()) {
        auto folder = attachmentFolder();
        if (!folder) return finishOnMain(completion, std::make_exception_ptr(AppExecutorHooksMailComposerError::failed()));
        for (size_t i = 0; i < draft.attachments.size(); ++i) {
            // Each in a folder of its own: two attachments may share a name.
            const fs::path dir = *folder / std::to_string(i);
            g_mkdir(dir.c_str(), 0700);
            const fs::path file = dir / safeAttachmentName(draft.attachments[i].filename);
            const auto& bytes = draft.attachments[i].data;
            // One attachment that cannot be written fails the whole hand-off, so no mail is opened
            // with a part missing. A folder that could not be created above shows up here too.
            if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(bytes.data()), gssize(bytes.size()), nullptr))
                return finishOnMain(completion, std::make_exception_ptr(AppExecutorHooksMailComposerError::failed()));
            attachmentPaths.push_back(file.string());
            GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
            attachmentURIs.push_back(uri ? uri.get() : file.string());
        }
    }

    if (GCharPtr program{g_find_program_in_path("xdg-email")}) {
        std::vector<std::string> arguments{program.get(), "--utf8"};
        for (const auto& path : attachmentPaths) {
            arguments.push_back("--attach");
            arguments.push_back(path);
        }
        arguments.push_back(mailtoURI(draft));  // starts with "mailto:", never read as an option
        // The pointers borrow from the strings in arguments, so they are collected once that
        // vector is complete; a later push_back could move the strings. The closing null marks the
        // end of the list.
        std::vector<const char*> argv;
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr);
        if (!process) {
            // The program is there but did not start: most often the draft is longer than
            // one command-line argument may be (128 KiB, a body of about 40 KB once
            // escaped). The mail was not sent; the desktop can still send mail.
            return finishOnMain(completion, std::make_exception_ptr(AppExecutorHooksMailComposerError::failed()));
        }
        // The C callback takes a single pointer, so the completion moves to the heap; the
        // callback's unique_ptr frees it after the call.
        auto* held = new std::function<void(std::exception_ptr)>(std::move(completion));
        g_subprocess_wait_async(
            process, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(std::exception_ptr)>> completion(static_cast<std::function<void(std::exception_ptr)>*>(data));
                // Takes over the reference that g_subprocess_newv returned, which is released when
                // the callback ends.
                GRef<GSubprocess> process = adoptGRef(G_SUBPROCESS(source));
                std::exception_ptr outcome;
                // The exit status is valid only for a process that exited normally, so one killed
                // by a signal is sorted out first and counts as failed.
                if (!g_subprocess_wait_finish(process.get(), result, nullptr) || !g_subprocess_get_if_exited(process.get())) {
                    outcome = std::make_exception_ptr(AppExecutorHooksMailComposerError::failed());
                } else {
                    // xdg-email exits with 3 when no mail program is set up.
                    switch (g_subprocess_get_exit_status(process.get())) {
                    case 0: break;
                    case 3: outcome = std::make_exception_ptr(AppExecutorHooksMailComposerError::mailNotSupported()); break;
                    default: outcome = std::make_exception_ptr(AppExecutorHooksMailComposerError::failed()); break;
                    }
                }
                (*completion)(outcome);
            },
            held);
        return;
    }

    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler) return finishOnMain(completion, std::make_exception_ptr(AppExecutorHooksMailComposerError::noMailProgram()));
    GRef<GAppInfo> app = adoptGRef(handler);
    // A one-element list on the stack: value initialisation leaves next and prev null. It borrows
    // the text of uri, which therefore has to be a variable that outlives the launch call.
    GList uris{};
    std::string uri = mailtoURI(draft, attachmentURIs);
    uris.data = uri.data();
    // True means that the handler was launched, not that the mail was sent.
    const bool launched = g_app_info_launch_uris(app.get(), &uris, nullptr, nullptr);
    finishOnMain(completion, launched ? nullptr : std::make_exception_ptr(AppExecutorHooksMailComposerError::failed()));
}

}  // namespace velmora

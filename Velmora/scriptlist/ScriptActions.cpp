/*
 * Carries out what the user can do to one script: rename it, delete it, duplicate it, or share it.
 * Rename and delete ask in an alert first, and all three file operations then run on the context's
 * operation queue, with their results handled on the main loop by way of enqueue. Records kept
 * elsewhere, such as notifications and the script order, are changed there only after the
 * operation succeeded, and the caller's completion function runs last. A rename, delete or
 * duplicate that fails is logged and shown in an alert. Sharing offers a sheet of actions that
 * save copies, copy the script's run link or pass it to a launcher app.
 */
#include "Velmora/scriptlist/ScriptActions.h"

#include "Velmora/scriptlist/model/DeleteScriptCleanup.h"
#include "Velmora/scriptlist/model/LaunchCenterProImportURL.h"
#include "Velmora/scriptlist/model/RenameScriptValidation.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/FileChooser.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "VelmoraKit/notifications/UserNotificationManager.h"
#include "VelmoraKit/storage/DocumentOperations.h"
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <giomm/appinfo.h>

#include <iostream>
#include <stdexcept>

namespace velmora {

namespace {

void showAlert(Gtk::Window& parent, const std::string& title, const std::string& message) {
    auto alert = ui::AlertWindow::create(title, message);
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(parent));
}

// A rename that did not happen is news the user acknowledges; nothing is left to cancel.
void showRenameFailure(Gtk::Window& parent, const RenameScriptValidation::AlertTexts& texts) {
    auto alert = ui::AlertWindow::create(texts.title, texts.message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::defaultAction,
                     std::function<void()>());
    alert->present(ui::topWindow(parent));
}

std::string describe(std::exception_ptr error) {
    try {
        // An exception_ptr can be read only by throwing it again. A null one falls through to the
        // general text below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "unknown error";
}

// Runs `operation` on the queue and `then` on the main loop after it finished.
void enqueue(const std::shared_ptr<platform::OperationQueue>& queue, const std::shared_ptr<platform::Operation>& operation,
             std::function<void()> then) {
    // The block is set before the operation is queued, or a quick operation could finish without
    // it. It may run off the main thread, so it does nothing but post `then`, which is free to
    // touch widgets.
    operation->setCompletionBlock([then = std::move(then)] { platform::MainQueue::async(then); });
    queue->addOperation(operation);
}

}  // namespace

// Copies in one blocking call and replaces a file already at the destination. The copy gets the
// default permissions of its new place instead of the source's. A failure is thrown as a
// runtime_error carrying GLib's message, which saveCopyAs shows to the user.
void saveCopy(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // g_file_new_for_path returns a reference the caller owns; adopt hands it to the GRef, which
    // would otherwise need a matching unref.
    GRef<GFile> from(g_file_new_for_path(source.c_str()), adopt);
    GRef<GFile> to(g_file_new_for_path(destination.c_str()), adopt);
    GErrorHolder error;
    if (!g_file_copy(from.get(), to.get(), GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_TARGET_DEFAULT_PERMS), nullptr,
                     nullptr, nullptr, error.out()))
        throw std::runtime_error(error.message());
}

namespace {

// Saves a copy of `source` where the user picks, suggesting `suggestedName`.
void saveCopyAs(Gtk::Widget& anchor, const std::filesystem::path& source, const std::string& suggestedName) {
    auto* window = dynamic_cast<Gtk::Window*>(anchor.get_root());
    ui::FileChooser::present(*window,
                             {.title = localized(Localizable::scriptSaveAsTitle()),
                              .action = Gtk::FileChooser::Action::SAVE,
                              .acceptLabel = localized(Localizable::appSaveButtonTitle()),
                              .cancelLabel = localized(Localizable::appCancelButtonTitle()),
                              .configure = [suggestedName](Gtk::FileChooser& chooser) { chooser.set_current_name(suggestedName); }},
                             [source, window](std::vector<std::string> paths) {
                                 // No path means that nothing was picked, so it ends without an
                                 // alert.
                                 if (paths.empty()) return;
                                 try {
                                     saveCopy(source, paths.front());
                                 } catch (const std::exception& error) {
                                     // The user picked a place and waits for a file there: say it is not there.
                                     std::cerr << "velmora: cannot save the copy: " << error.what() << '\n';
                                     showAlert(*window, localized(Localizable::scriptListFailedSavingCopyAlertTitle()), error.what());
                                 }
                             });
}

// Removes the pending notifications that run exactly the deleted script. The groups
// are read by the manager on the centre's work queue; the answer comes back on the main
// loop, where the identifiers are chosen and handed back to the work queue for removal.
class DeletedScriptNotificationsRemoval final : public UserNotificationManagerObserver {
public:
    static void start(const std::filesystem::path& fileURL, std::optional<std::int64_t> documentIdentifier) {
        // The constructor is private, which make_shared could not reach, so the object is created
        // with new here.
        auto removal = std::shared_ptr<DeletedScriptNotificationsRemoval>(
            new DeletedScriptNotificationsRemoval(fileURL, documentIdentifier));
        // The manager holds its observers weakly: the removal keeps itself (and with it the
        // manager) until the manager has answered.
        removal->self_ = removal;
        // Added before the refresh, so that the answer to it cannot be missed.
        removal->manager_->addObserver(removal);
        removal->manager_->refresh();
    }

    void userNotificationManagerDidUpdate(UserNotificationManager& manager,
                                          const std::vector<GroupedUserNotification>& notifications) override {
        // self_ is emptied once the first answer has been handled. An update that arrives between
        // that and the release of the object is ignored, so the removal is carried out once.
        if (!self_) return;
        std::vector<PendingNotificationGroup> groups;
        groups.reserve(notifications.size());
        for (const auto& notification : notifications)
            groups.push_back({notification.fileName, notification.notificationIdentifiers});
        // This is the second plan for the same deletion. The one in presentDeleteScript is made
        // with no groups, because the pending notifications have not been read by then; this one
        // has them and yields the identifiers to remove.
        const auto cleanup = DeleteScriptCleanup::plan(fileURL_, documentIdentifier_, groups);
        if (!cleanup.notificationIdentifiers.empty()) manager.removePendingNotifications(cleanup.notificationIdentifiers);
        // Released after the manager has finished telling its observers, which it does
        // while walking its own list.
        platform::MainQueue::async([self = std::move(self_)] {});
    }

private:
    DeletedScriptNotificationsRemoval(std::filesystem::path fileURL, std::optional<std::int64_t> documentIdentifier)
        : fileURL_(std::move(fileURL)), documentIdentifier_(documentIdentifier), manager_(UserNotificationManager::make()) {}

    std::filesystem::path fileURL_;
    // Empty when the file's attributes could not be read before the deletion.
    std::optional<std::int64_t> documentIdentifier_;
    std::shared_ptr<UserNotificationManager> manager_;
    // A deliberate cycle: set in start, it keeps the object alive with no outside owner, and
    // moving it out in userNotificationManagerDidUpdate breaks it. A new path that ends the
    // removal must empty it as well.
    std::shared_ptr<DeletedScriptNotificationsRemoval> self_;
};

// A selection typed over is deleted before its replacement is inserted, so an insert
// replaces nothing.
// A refused edit says why in the alert's message, or the field would just stay as it was
// (or empty, for a text set as a whole) with no word.
void refuseTooLongNames(GtkEditable* editable, const char* text, int length, int*, gpointer message) {
    // GTK gives the length in bytes, and -1 for text that ends at its null byte. With any other
    // length the text need not be terminated there, so exactly that many bytes are taken.
    const std::string replacement = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    // This handler runs before the default one that inserts, so the field still holds the text
    // without the insertion. The 0 passed below is the length being replaced.
    const std::string current = gtk_editable_get_text(editable);
    if (RenameScriptValidation::allowsEdit(current, 0, replacement)) return;
    // Stopping the emission keeps the default handler from running, and with it the insertion as a
    // whole: a long paste is refused, not cut to fit.
    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_label_set_text(GTK_LABEL(message), RenameScriptValidation::tooLongNotice(current, 0, replacement).c_str());
}

}  // namespace

// `renamed` receives the old and the new path, and is called only after the file has moved and the
// notifications and the order have followed. A cancelled, unchanged or failed rename does not call
// it.
void presentRenameScript(Gtk::Window& parent, const FileRepresentationPtr& script, const ScriptActionContext& context,
                         std::function<void(const std::filesystem::path&, const std::filesystem::path&)> renamed) {
    if (!script) return;
    auto alert = ui::AlertWindow::create(localized(Localizable::renameScriptAlertTitle()),
                                         localized(Localizable::renameScriptAlertMessage()));
    // The current name is filled in before the length check is connected, so a name already over
    // the limit is shown whole.
    auto& field = alert->addTextField(localized(Localizable::renameScriptAlertTextFieldPlaceholder()), script->shownName());
    ui::setAccessibleLabel(field, localized(Localizable::renameScriptAlertTextFieldPlaceholder()));
    // Names longer than the limit cannot be typed or pasted in. The field's maximum
    // length would not do: it cuts a longer name the script already has, which
    // confirming the alert unchanged would then rename the script to.
    g_signal_connect(gtk_editable_get_delegate(GTK_EDITABLE(field.gobj())), "insert-text",
                     G_CALLBACK(refuseTooLongNames), alert->messageLabel().gobj());
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel);
    // The alert's action and the queued rename both run after this function has returned and use
    // this raw pointer, so the window must outlive them.
    Gtk::Window* parentWindow = &parent;
    alert->addAction(localized(Localizable::renameScriptAlertConfirmButtonTitle()), ui::AlertWindow::Style::defaultAction,
                     [script, context, renamed, parentWindow](const std::vector<std::string>& texts) {
                         // The typed text is compared with the shown name, the same one the field
                         // started with, so that confirming it untouched can be told from a real
                         // change.
                         const auto decision =
                             RenameScriptValidation::decide(texts.empty() ? std::string() : texts[0], script->shownName());
                         if (decision.outcome == RenameScriptValidation::Outcome::nothing) return;
                         // The name becomes the last part of a path below. With a slash it would
                         // be more than one part: "a/b" for a script in /scripts would point to
                         // /scripts/a/b, inside another folder.
                         if (decision.outcome == RenameScriptValidation::Outcome::containsSlash) {
                             showRenameFailure(*parentWindow, RenameScriptValidation::slashAlert());
                             return;
                         }
                         if (decision.outcome == RenameScriptValidation::Outcome::containsDirectionControl) {
                             showRenameFailure(*parentWindow, RenameScriptValidation::directionControlAlert());
                             return;
                         }
                         // Read when the user confirms, not when the alert opens. Joining the new
                         // name to the parent path keeps the script in its folder.
                         const auto from = script->fileURL();
                         const auto to = from.parent_path() / decision.fileName;
                         auto operation = std::make_shared<RenameScriptDocumentOperation>(from, to);
                         // The operation is captured so that its result can still be read on the
                         // main loop after the queue is done with it.
                         enqueue(context.fileOperationQueue, operation, [operation, from, renamed, parentWindow] {
                             auto result = operation->result();
                             // What follows uses the path in the result, not `to`, because that is
                             // where the operation reports the file to be. Notifications go by the
                             // name without its extension: a move from /scripts/Old.js to
                             // /scripts/New.js is passed on as Old and New.
                             if (result.isSuccess()) {
                                 // Scheduled notifications that run or show the script follow
                                 // its new name.
                                 UserNotificationManager::make()->renameNotification(from.stem().string(),
                                                                                     result.value().stem().string());
                                 // The order synced through the cloud keeps places by name.
                                 FileRepresentationSorter::create()->resortRenamedFile(from, result.value());
                                 if (renamed) renamed(from, result.value());
                                 return;
                             }
                             // The general failure is the default. The error is thrown again only
                             // to learn its type, and just a RenameScriptDocumentOperationError of
                             // kind fileExists changes the alert; anything else is swallowed here
                             // and keeps the default.
                             auto kind = RenameScriptValidation::FailureKind::failedMovingFile;
                             try {
                                 std::rethrow_exception(result.error());
                             } catch (const RenameScriptDocumentOperationError& error) {
                                 if (error.kind() == RenameScriptDocumentOperationError::Kind::fileExists)
                                     kind = RenameScriptValidation::FailureKind::fileExists;
                             } catch (...) {
                             }
                             // The log gets the error's own text, while the alert gets the text
                             // chosen by kind.
                             std::cerr << "velmora: cannot rename the script: " << describe(result.error()) << '\n';
                             showRenameFailure(*parentWindow, RenameScriptValidation::failureAlert(kind));
                         });
                     });
    alert->present(ui::topWindow(parent));
}

// After the user confirms, the order is prepare, willDelete, the deletion on the queue, the
// clean-up, then deleted. Returning false from prepare stops it before anything has changed. If
// the deletion fails, willDelete has already run but deleted does not follow, so a caller must not
// count on the pair. Each of the three functions may be empty.
void presentDeleteScript(Gtk::Widget& anchor, const FileRepresentationPtr& script, const ScriptActionContext& context,
                         std::function<bool()> prepare, std::function<void()> willDelete, std::function<void()> deleted) {
    if (!script) return;
    auto* window = dynamic_cast<Gtk::Window*>(anchor.get_root());
    if (!window) return;
    // The path is copied when the alert opens, so the file deleted is the one the confirmation
    // message was made for.
    const auto fileURL = script->fileURL();
    auto alert = ui::AlertWindow::create(localized(Localizable::scriptListDeleteScriptDocumentConfirmationSheetTitle()),
                                         DeleteScriptCleanup::confirmationMessage(fileURL));
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel);
    alert->addAction(
        localized(Localizable::scriptListDeleteScriptDocumentConfirmationSheetConfirmButtonTitle()),
        ui::AlertWindow::Style::destructive, [fileURL, context, prepare, willDelete, deleted, window] {
            if (prepare && !prepare()) return;
            // The identifier must be read before the file is gone.
            std::optional<std::int64_t> identifier;
            // Unreadable attributes do not stop the deletion. The identifier just stays empty, and
            // the steps that need it are skipped later.
            try {
                identifier = fileAttributes(fileURL).documentIdentifier;
            } catch (const std::exception&) {
            }
            // No groups are passed, since reading pending notifications takes a round trip through
            // the manager; DeletedScriptNotificationsRemoval does that after the deletion.
            const auto cleanup = DeleteScriptCleanup::plan(fileURL, identifier, {});
            if (willDelete) willDelete();
            auto operation = std::make_shared<DeleteScriptDocumentOperation>(fileURL);
            enqueue(context.fileOperationQueue, operation, [operation, fileURL, cleanup, context, deleted, window] {
                auto result = operation->result();
                // Returning here leaves every record in place, as the script they belong to still
                // exists.
                if (!result.isSuccess()) {
                    std::cerr << "velmora: cannot delete the script: " << describe(result.error()) << '\n';
                    showAlert(*window, localized(Localizable::scriptListDeleteScriptDocumentConfirmationSheetTitle()),
                              describe(result.error()));
                    return;
                }
                // The watcher's entry, the donation and the recent name go at once; the
                // pending notifications go once the manager has read them, so that none
                // is left to run a script that no longer exists.
                for (auto step : cleanup.steps()) {
                    // Each step checks for what it needs and is otherwise passed over. Without an
                    // identifier, the watcher entry and the donated shortcut are left alone, while
                    // the suggested name, which goes by file name, and the pending notifications
                    // are still handled.
                    if (step == DeleteScriptCleanup::Step::removeWatcherEntry && cleanup.documentIdentifier && context.watcher)
                        context.watcher->removeFileRepresentation(*cleanup.documentIdentifier);
                    if (step == DeleteScriptCleanup::Step::deleteDonatedShortcut && cleanup.documentIdentifier &&
                        context.voiceShortcuts && context.voiceShortcuts->voiceShortcutsManager)
                        context.voiceShortcuts->voiceShortcutsManager->deleteDonatedRunScriptShortcut(*cleanup.documentIdentifier);
                    if (step == DeleteScriptCleanup::Step::removeSuggestedName && context.voiceShortcuts &&
                        context.voiceShortcuts->suggestedVoiceShortcutsManager)
                        context.voiceShortcuts->suggestedVoiceShortcutsManager->removeFileName(cleanup.fileName);
                    // This only starts the removal, which finishes later on its own, so `deleted`
                    // may be called while notifications are still pending.
                    if (step == DeleteScriptCleanup::Step::removePendingNotifications)
                        DeletedScriptNotificationsRemoval::start(fileURL, cleanup.documentIdentifier);
                }
                if (deleted) deleted();
            });
        });
    alert->present(ui::topWindow(*window));
}

// `done` receives the copy's representation and is called on the main loop, only when the copy was
// made.
void duplicateScript(Gtk::Window& parent, const std::filesystem::path& fileURL, const ScriptActionContext& context,
                     std::function<void(FileRepresentationPtr)> done) {
    auto operation = std::make_shared<DuplicateScriptDocumentOperation>(fileURL);
    Gtk::Window* window = &parent;
    enqueue(context.fileOperationQueue, operation, [operation, done, window] {
        auto result = operation->result();
        if (result.isSuccess()) {
            if (done) done(result.value());
            return;
        }
        std::cerr << "velmora: cannot duplicate the script: " << describe(result.error()) << '\n';
        // A name that reads as another is not copied: the user renames the script first.
        const bool refusedName = refusesScriptName(result.error());
        // Apart from a refused name, the alert gives one general message, and the particular
        // reason is found in the log alone.
        showAlert(*window, localized(Localizable::scriptListFailedDuplicatingScriptAlertTitle()),
                  refusedName ? RenameScriptValidation::directionControlAlert().message
                              : localized(Localizable::scriptListFailedDuplicatingScriptAlertMessage()));
    });
}

// True when some installed application is the default handler for "launch" links. The lookup gives
// a null pointer when there is none.
bool canOpenLaunchCenterPro() { return static_cast<bool>(Gio::AppInfo::get_default_for_uri_scheme("launch")); }

void addToLaunchCenterPro(const std::string& scriptName) {
    // The link that runs the script is wrapped in the launcher's import link. When that cannot be
    // built, nothing is opened.
    const auto link = launchCenterProImportURL(URLSchemeCreator::urlForRunningScript(scriptName), scriptName);
    if (!link) return;
    // The launcher app takes over; there is nothing to wait for here.
    g_app_info_launch_default_for_uri_async(link->c_str(), nullptr, nullptr, nullptr, nullptr);
}

// The actions hold a plain pointer to the anchor, and the export uses it again after its file is
// written, so the anchor must stay alive until then.
void presentShareSheet(Gtk::Widget& anchor, const std::filesystem::path& fileURL) {
    std::vector<ui::SheetAction> actions;
    Gtk::Widget* source = &anchor;
    // Without the folder and the last extension: /scripts/Weather.js gives "Weather", and
    // /scripts/a.b.js gives "a.b". The run link, the export file's name and the launcher entry are
    // all made from it.
    const std::string name = fileURL.stem().string();
    actions.push_back({localized(Localizable::scriptSaveAsTitle()), ui::AlertWindow::Style::defaultAction, [source, fileURL, name] {
                           auto coder = VelmoraFileCoder::create();
                           // The callback holds the coder, which keeps it alive until the result
                           // has arrived.
                           coder->encodeJavaScriptFile(fileURL, [coder, source, name](platform::Result<std::filesystem::path> file) {
                               if (!file.isSuccess()) {
                                   const std::string reason = describe(file.error());
                                   std::cerr << "velmora: cannot write the export file: " << reason << '\n';
                                   // The window is looked up only now, since the anchor may have
                                   // been taken out of it while the file was being written. With
                                   // no window left, the log is the only report.
                                   if (auto* window = dynamic_cast<Gtk::Window*>(source->get_root()))
                                       showAlert(*window, localized(Localizable::scriptListFailedSavingCopyAlertTitle()), reason);
                                   return;
                               }
                               // What is copied is the file the coder wrote, not the script
                               // itself; the user is asked for a place only once that file exists.
                               saveCopyAs(*source, file.value(), exportFileName(name));
                           });
                       }});
    // Saves the script file as it is, with no encoding step, and suggests its full name, such as
    // Weather.js.
    actions.push_back({localized(Localizable::applicationActivityShareJavaScriptFileTitle()),
                       ui::AlertWindow::Style::defaultAction,
                       [source, fileURL] { saveCopyAs(*source, fileURL, fileURL.filename().string()); }});
    // The link is made while the sheet is built and stored in the action, so choosing it only
    // fills the clipboard.
    actions.push_back({localized(Localizable::applicationActivityCopyURLSchemeTitle()), ui::AlertWindow::Style::defaultAction,
                       [source, url = URLSchemeCreator::urlForRunningScript(name)] { source->get_clipboard()->set_text(url); }});
    // Checked each time the sheet is built, so the action appears or goes as a handler is
    // installed or removed.
    if (canOpenLaunchCenterPro()) {
        actions.push_back({localized(Localizable::applicationActivityAddToLaunchCenterProTitle()),
                           ui::AlertWindow::Style::defaultAction, [name] { addToLaunchCenterPro(name); }});
    }
    ui::presentActionSheet(anchor, actions, {.accessibleName = localized(Localizable::scriptPreviewActionShareTitle())});
}

}  // namespace velmora

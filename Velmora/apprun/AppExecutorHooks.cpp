/*
 * Shows what a running script asks for (alerts, previews, pickers, dictation) over the window its
 * delegate names, and hands the outcome back through callbacks. The usual path is to ask window()
 * for a parent, throw when there is none, present a screen over the topmost window, then register
 * an isOpen/cancel pair with keepShown. dismissPresented uses that list to close what is still
 * open, after setting a flag in the shared ShownWindows state that makes window() answer null from
 * then on. Screens and their presentations refer to each other through shared cells that are
 * filled once both exist. Services set for the whole app supply the fallback URL opener and the
 * x-callback-url manager, so they have to be set before they are needed.
 */
#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/calendarui/CalendarInterfaceWindows.h"

#include "Velmora/apprun/DatePickerSheet.h"
#include "Velmora/apprun/DictationScreen.h"
#include "Velmora/apprun/PreviewScreens.h"
#include "Velmora/apprun/TablePreviewScreen.h"
#include "Velmora/apprun/model/PickerErrors.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/FileChooser.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/widgetpreview/WidgetPreviewScreen.h"
#include "VelmoraKit/bridges/MailBridge.h"
#include "VelmoraKit/bridges/PhotoLibrary.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/AlertBuilderModel.h"
#include "VelmoraKit/runcontexts/DeprecationWarning.h"
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"
#include "VelmoraKit/runtime/LifetimeManager.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/storage/SecurityScopedURLManager.h"
#include "desktop/services/MailHandoff.h"
#include "platform/GRef.h"
#include "platform/TypeIdentifiers.h"

#include <jsc/jsc.h>

namespace velmora {

namespace {

// Thrown straight out of the present call, before anything shows; the completion is not called in
// that case, so the caller has to handle the exception as well as the callback.
class NoPresentingScreen : public LocalizedError {
public:
    NoPresentingScreen() : LocalizedError("There is no screen to present on.") {}
};

// There is no default label, so a compiler that checks switches over enums can point out a style
// added later. Until it gets its own case, such a style takes the return after the switch and
// looks like a normal button.
ui::AlertWindow::Style windowStyle(AlertBuilderModel::ActionStyle style) {
    switch (style) {
    case AlertBuilderModel::ActionStyle::cancel: return ui::AlertWindow::Style::cancel;
    case AlertBuilderModel::ActionStyle::destructive: return ui::AlertWindow::Style::destructive;
    case AlertBuilderModel::ActionStyle::normal: break;
    }
    return ui::AlertWindow::Style::defaultAction;
}

// Alerts as the kit's modal AlertWindow; sheets as a popover menu anchored on the
// presenting window's content. A window or menu that goes without a button answers -1.
class AppAlertBuilder : public AlertBuilderModel, public std::enable_shared_from_this<AppAlertBuilder> {
public:
    // The builder gets a function that finds the window rather than a window pointer. One alert
    // can be shown several times, and the window may change or go between two of them.
    explicit AppAlertBuilder(std::function<Gtk::Window*()> presentationWindow)
        : AlertBuilderModel(localized(Localizable::appCancelButtonTitle()), true),
          presentationWindow_(std::move(presentationWindow)) {}

    // Closes what shows as Escape would and answers -1 at once, with the texts typed so far.
    void cancelShown() {
        // With no answer outstanding there is nobody to tell, so the call does nothing and can be
        // repeated.
        if (!pending()) return;
        auto alert = alert_.lock();
        // The texts have to be read before dismissShown closes the alert. A sheet, or an alert
        // already closed, yields an empty list.
        auto texts = alert && !alert->isClosed() ? alert->texts() : std::vector<std::string>{};
        // Dismissing first makes the window's own handlers stale, so the cancel on the next line
        // is the one answer the script gets, and it arrives before this returns.
        dismissShown();
        cancel(std::move(texts));
    }

protected:
    void show(const Presentation& presentation) override {
        Gtk::Window* parent = presentationWindow_();
        if (!parent) throw NoPresentingScreen();
        // Each show gets its own number, and its callbacks act only while that number is current.
        // For example, the first show captures 1; dismissing moves the counter to 2, so a button
        // handler or idle still holding 1 does nothing, and the next show captures 3.
        const uint64_t generation = ++generation_;
        // shared_from_this needs the builder to be owned by a shared_ptr, which createAlertBuilder
        // sees to. The handlers take it weakly so that a window or a queued idle does not prolong
        // the builder's life.
        std::weak_ptr<AppAlertBuilder> weakSelf = shared_from_this();
        // The menu needs a widget to hang from. A window with no child has none, so a sheet asked
        // for there is shown as an alert window instead.
        if (presentation.style == Style::sheet && parent->get_child()) {
            std::vector<ui::SheetAction> actions;
            for (size_t i = 0; i < presentation.buttons.size(); ++i) {
                actions.push_back({presentation.buttons[i].title, windowStyle(presentation.buttons[i].style), [weakSelf, generation, i] {
                                       // The index is the button's position in
                                       // presentation.buttons, so the menu has to keep that order
                                       // for answer() to name the button the user chose.
                                       if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->answer(i);
                                   }});
            }
            // The sheet says what the choice is for, and belongs to the whole window: it
            // points at the window's middle.
            ui::SheetOptions options{presentation.title.value_or(""), presentation.message.value_or(""),
                                     parent->get_title(), true};
            auto& popover = ui::presentActionSheet(*parent->get_child(), actions, options);
            popover.signal_closed().connect([weakSelf, generation] {
                // sheet_ is a plain pointer and must not outlast the menu. The generation test
                // keeps a menu that closes late from clearing the pointer to a newer one.
                if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->sheet_ = nullptr;
                // An item's action runs right after the menu closes; only a menu closed
                // without a choice is still unanswered on the next idle.
                Glib::signal_idle().connect_once([weakSelf, generation] {
                    // The generation is tested again because the script may have shown something
                    // else between the menu closing and this idle.
                    if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->cancel();
                });
            });
            sheet_ = &popover;
            return;
        }
        // A missing title or message becomes an empty string, here and for the placeholder and
        // text of each field.
        auto alert = ui::AlertWindow::create(presentation.title.value_or(""), presentation.message.value_or(""));
        for (const auto& field : presentation.fields) {
            if (field.isSecure) {
                alert->addSecureTextField(field.placeholder.value_or(""), field.text.value_or(""));
                continue;
            }
            auto& entry = alert->addTextField(field.placeholder.value_or(""), field.text.value_or(""));
            entry.set_input_hints(Gtk::InputHints::NO_SPELLCHECK);
        }
        for (size_t i = 0; i < presentation.buttons.size(); ++i) {
            alert->addAction(presentation.buttons[i].title, windowStyle(presentation.buttons[i].style),
                             [weakSelf, generation, i](const std::vector<std::string>& texts) {
                                 // The texts arrive with the button, in the order the fields were
                                 // added above; the script matches them to its fields by position.
                                 if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->answer(i, texts);
                             });
        }
        // The handler below sits on the alert's own window. A strong reference captured there
        // could make the alert and its window keep each other alive.
        std::weak_ptr<ui::AlertWindow> weakAlert = alert;
        // The visible property changes on showing as well as on hiding, so the handler has to tell
        // the two apart before it treats the change as a close.
        alert->window().property_visible().signal_changed().connect([weakSelf, weakAlert, generation] {
            auto alert = weakAlert.lock();
            if (!alert || alert->window().get_visible()) return;
            // Copied while the alert is still there; by the time the idle runs, the alert and its
            // entries may be gone.
            auto texts = alert->texts();
            // A button's handler runs right after the window hides; a window closed
            // without one is still unanswered on the next idle.
            Glib::signal_idle().connect_once([weakSelf, generation, texts] {
                if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->cancel(texts);
            });
        });
        alert_ = alert;
        alert->present(ui::topWindow(*parent));
    }

    // Takes down what shows without answering the script. Closing fires the same signals as a
    // close by the user, so the generation has to move on before the window or menu is touched;
    // otherwise their handlers would count this as a cancel. A caller that wants an answer gives
    // it itself, as cancelShown does.
    void dismissShown() override {
        ++generation_;  // the replaced screen's late answers are ignored
        if (auto alert = alert_.lock(); alert && !alert->isClosed()) alert->cancel();
        if (sheet_) sheet_->popdown();
        // The closed handler skips its own reset here, because the generation has already changed,
        // so the pointer is cleared by hand.
        sheet_ = nullptr;
    }

private:
    std::function<Gtk::Window*()> presentationWindow_;
    // Held weakly, so an expired pointer simply means there is no alert left to close.
    std::weak_ptr<ui::AlertWindow> alert_;
    // Not owned; null whenever no menu of the current generation is showing.
    Gtk::PopoverMenu* sheet_ = nullptr;
    // Raised by every show and every dismissal, and never lowered. The first show uses 1.
    uint64_t generation_ = 0;
};

}  // namespace

// Shared state rather than plain members of the hooks: alert builders hold it weakly and may
// outlive the hooks object. Once the hooks are gone the lock fails, and such a builder finds no
// window to show on.
struct AppExecutorHooks::ShownWindows {
    struct Shown {
        // Asked when the list is pruned and again just before cancelling, so it has to cope with
        // the window, or the object behind it, having gone already.
        std::function<bool()> isOpen;
        // Closes the window the way the user's cancel would, so the script gets its usual answer.
        std::function<void()> cancel;
    };
    std::vector<Shown> shown;
    // Goes from false to true in dismissPresented and is not put back: a run that has lost its
    // screen does not regain it.
    bool screenGivenUp = false;
};

// Null has several causes: the screen was given up, the delegate is gone, or the delegate has no
// window at the moment. The window is looked up afresh for each request, so callers should not
// store the pointer for later.
Gtk::Window* AppExecutorHooks::window() const {
    if (shown_->screenGivenUp) return nullptr;
    auto owner = delegate.lock();
    return owner ? owner->presentationWindow() : nullptr;
}

// Pruning comes before adding. With one open preview and two closed ones in the list, a new window
// leaves two entries: the open preview and the new one.
void AppExecutorHooks::keepShown(std::function<bool()> isOpen, std::function<void()> cancel) {
    // What went by itself is forgotten, so a run that shows alert after alert keeps a short list.
    std::erase_if(shown_->shown, [](const ShownWindows::Shown& shown) { return !shown.isOpen(); });
    shown_->shown.push_back({std::move(isOpen), std::move(cancel)});
}

void AppExecutorHooks::dismissPresented() {
    // Set before anything is cancelled. A cancel can run script code at once, and a script that
    // answers it by asking for another window must already find that there is none.
    shown_->screenGivenUp = true;
    // The list is moved into a local because those callbacks may add to shown_: createAlertBuilder
    // registers a builder without asking for a window. Adding to the vector being walked could
    // invalidate its iterators. Windows shown as A, B, C are cancelled as C, B, A, and isOpen is
    // asked again for each, since closing one may have closed another.
    auto shown = std::move(shown_->shown);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    shown_->shown.clear();
    // The newest on top first, as a user would close them.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->isOpen()) it->cancel();
}

CalendarInterfaceHandler& AppExecutorHooks::calendarInterface() {
    // One per run context, made when a script first asks; its windows go over the
    // delegate's window of the moment, and a request made while there is none shows
    // nothing.
    if (!calendarInterface_)
        calendarInterface_ = makeCalendarInterfaceHandler([delegate = delegate]() -> Gtk::Window* {
            auto owner = delegate.lock();
            return owner ? owner->presentationWindow() : nullptr;
        });
    return *calendarInterface_;
}

void AppExecutorHooks::presentPreview(const std::shared_ptr<CalendarEventItem>& event, bool fullscreen, Dismissed didDismiss) {
    calendarInterface().presentPreview(event, fullscreen, std::move(didDismiss));
}

void AppExecutorHooks::createEvent(const std::shared_ptr<EventStore>& store,
                                   std::function<void(std::shared_ptr<CalendarEventItem>)> completion) {
    calendarInterface().createEvent(store, std::move(completion));
}

void AppExecutorHooks::edit(const std::shared_ptr<CalendarEventItem>& event, const std::shared_ptr<EventStore>& store,
                            std::function<void(std::shared_ptr<CalendarEventItem>)> completion) {
    calendarInterface().edit(event, store, std::move(completion));
}

void AppExecutorHooks::pickCalendars(const std::shared_ptr<EventStore>& store, bool allowMultiple,
                                     std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)> completion) {
    calendarInterface().pickCalendars(store, allowMultiple, std::move(completion));
}

// Making a builder needs no window. The window is looked up when the alert is shown, so a missing
// screen is reported from show and not from here.
std::shared_ptr<ExecutorHooksAlertBuilder> AppExecutorHooks::createAlertBuilder() {
    // Weak in both directions: the list refers weakly to the builder and the builder weakly to the
    // list, so neither keeps the other alive.
    std::weak_ptr<ShownWindows> shownWindows = shown_;
    auto builder = std::make_shared<AppAlertBuilder>([shownWindows, delegate = delegate]() -> Gtk::Window* {
        auto shown = shownWindows.lock();
        auto owner = delegate.lock();
        // The same test as window(), written against the captured state because the hooks may no
        // longer exist when the alert is shown.
        return shown && !shown->screenGivenUp && owner ? owner->presentationWindow() : nullptr;
    });
    std::weak_ptr<AppAlertBuilder> weakBuilder = builder;
    // Kept while the alert lives: it may show again and again.
    keepShown(
        [weakBuilder] { return !weakBuilder.expired(); },
        [weakBuilder] {
            if (auto builder = weakBuilder.lock()) builder->cancelShown();
        });
    // The alert lives until the run ends even when the script drops it while it shows.
    if (JSCContext* ctx = js::currentContext())
        if (auto scope = RunScope::of(ctx)) scope->state<LifetimeManager>()->keepAlive(builder);
    // Where no current context or run scope was found, nothing here holds the builder strongly,
    // and it lives only as long as the caller keeps the returned pointer.
    return builder;
}

void AppExecutorHooks::presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // Runs queued by a selection or tap that dismissed, then the table's own callback.
    auto afterDismissal = std::make_shared<std::vector<std::function<void()>>>();
    // The screen needs a way to dismiss its presentation, yet the presentation can be made only
    // once the screen exists. The empty cell breaks that circle: the host captures it now and it
    // is filled after ui::present. It holds a weak pointer so that screen and presentation do not
    // own each other.
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    TablePreviewScreen::Host host{
        [presentation] {
            // Before the cell is filled, and after the presentation has gone, the lock gives null
            // and the dismissal does nothing.
            if (auto shown = presentation->lock()) shown->dismiss();
        },
        [afterDismissal](std::function<void()> work) { afterDismissal->push_back(std::move(work)); },
    };
    auto screen = std::make_shared<TablePreviewScreen>(table, std::move(host));
    std::weak_ptr<TablePreviewScreen> weakScreen = screen;
    // The script can keep the table and reload it long after the preview closed, so the table
    // refers to the screen weakly and such a reload changes nothing on display.
    table->didReload = [weakScreen] {
        if (auto screen = weakScreen.lock()) screen->reloadRows();
    };
    auto shown = ui::present(ui::topWindow(*parent), screen,
                             fullscreen ? ui::PresentationStyle::fullScreen : ui::PresentationStyle::sheet,
                             [afterDismissal, didDismiss] {
                                 // The queue is moved out before it runs, so a step that adds more
                                 // work touches the emptied queue and not the vector being walked.
                                 // If a tap dismissed the table and queued one function, that
                                 // function runs first and didDismiss after it.
                                 auto work = std::move(*afterDismissal);
                                 afterDismissal->clear();
                                 for (auto& step : work) step();
                                 dismiss(didDismiss);
                             });
    ui::setAccessibleLabel(shown->window(), localized(Localizable::previewTableTitle()));
    *presentation = shown;
    keepPresentation(shown);
}

namespace {

// Shows a preview screen over `parent`; the screen's Close dismisses the presentation,
// and `didDismiss` runs once after the window has gone.
template <typename MakeScreen>
std::shared_ptr<ui::Presentation> presentPreviewScreen(Gtk::Window& parent, bool fullscreen, ExecutorHooks::Dismissed didDismiss,
                                                       MakeScreen makeScreen) {
    // Filled only after ui::present returns, for the same reason as in the table preview: the
    // screen's dismiss action has to exist before the presentation it closes.
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    DismissPreview dismiss = [presentation] {
        if (auto shown = presentation->lock()) shown->dismiss();
    };
    // The factory is called here, before the function returns, and is not stored. That is why
    // callers may pass a lambda that captures their arguments by reference.
    auto screen = makeScreen(std::move(dismiss));
    auto shown = ui::present(ui::topWindow(parent), screen, fullscreen ? ui::PresentationStyle::fullScreen : ui::PresentationStyle::sheet,
                             [didDismiss] {
                                 // Calling an empty std::function throws, so a caller that does
                                 // not care about the dismissal can pass none.
                                 if (didDismiss) didDismiss();
                             });
    *presentation = shown;
    return shown;
}

// The run a picker was asked for, so what it picks stays reachable until that run ends.
std::weak_ptr<RunScope> currentRunScope() {
    // Returned weakly: a picker left open does not keep a finished run alive.
    if (JSCContext* ctx = js::currentContext()) return RunScope::of(ctx);
    return {};
}

}  // namespace

void AppExecutorHooks::presentPreview(const std::string& text, bool fullscreen, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    auto shown = presentPreviewScreen(*parent, fullscreen, std::move(didDismiss), [&](DismissPreview dismiss) {
        return std::make_shared<TextPreviewScreen>(text, std::move(dismiss));
    });
    ui::setAccessibleLabel(shown->window(), localized(Localizable::previewTextTitle()));
    keepPresentation(shown);
}

void AppExecutorHooks::presentPreview(const PlatformImage& image, bool fullscreen, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    auto shown = presentPreviewScreen(*parent, fullscreen, std::move(didDismiss), [&](DismissPreview dismiss) {
        return std::make_shared<ImagePreviewScreen>(image, std::move(dismiss));
    });
    ui::setAccessibleLabel(shown->window(), localized(Localizable::previewImageTitle()));
    keepPresentation(shown);
}

void AppExecutorHooks::presentPreview(const JSONPreviewEntity& json, bool fullscreen, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // The entity is copied onto the heap because the preview outlives this call, while the
    // caller's reference may not. The first screen gets both the shared pointer and a reference to
    // the node it shows, which at the top level is the root itself.
    auto root = std::make_shared<const JSONPreviewEntity>(json);
    auto shown = presentPreviewScreen(*parent, fullscreen, std::move(didDismiss), [&](DismissPreview dismiss) {
        return std::make_shared<JSONPreviewScreen>(root, *root, std::move(dismiss), localized(Localizable::jsonPreviewerRootTitle()));
    });
    // The window is named after the level shown, as its bar is: a screen reader then
    // says where a user who drilled in is.
    auto& window = shown->window();
    // The window is captured by plain reference, which relies on the navigation stack and the
    // window belonging to the same presentation.
    shown->navigationStack().setTopDidChange([&window](ui::Screen& top) { window.set_title(top.title()); });
    keepPresentation(shown);
}

void AppExecutorHooks::presentMailCompose(const std::optional<std::vector<std::string>>& toRecipients,
                                          const std::optional<std::vector<std::string>>& ccRecipients,
                                          const std::optional<std::vector<std::string>>& bccRecipients,
                                          const std::optional<std::string>& subject, const std::optional<std::string>& body,
                                          bool, const std::vector<std::shared_ptr<MailBridgeAttachment>>& attachments,
                                          const std::optional<std::string>&, ErrorCompletion completion) {
    // The desktop's mail program composes and sends; a mailto: hand-off carries neither
    // an HTML flag nor a sending address, so both are left to the program.
    MailDraft draft;
    // An absent recipient list and an empty one become the same empty list. Subject and body stay
    // optional, so for them absent and empty can still be told apart.
    draft.to = toRecipients.value_or(std::vector<std::string>{});
    draft.cc = ccRecipients.value_or(std::vector<std::string>{});
    draft.bcc = bccRecipients.value_or(std::vector<std::string>{});
    draft.subject = subject;
    draft.body = body;
    for (const auto& attachment : attachments)
        if (attachment) draft.attachments.push_back({attachment->data, attachment->filename});
    // No presentation window is asked for, so mail can be handed off even when the run has no
    // screen. The completion is copied into the lambda so that it is still there if the answer
    // comes after this call returns.
    handOffMail(draft, [completion](std::exception_ptr error) {
        if (completion) completion(error);
    });
}

// Answers before returning, and through the completion instead of an exception. The other
// parameters are unnamed because none of them is read.
void AppExecutorHooks::presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                                             const std::optional<std::string>&,
                                             const std::vector<std::shared_ptr<MessageBridgeAttachment>>&,
                                             ErrorCompletion completion) {
    // This desktop cannot send text messages.
    if (completion) completion(std::make_exception_ptr(AppExecutorHooksMessageComposerError::messageNotSupported()));
}

void AppExecutorHooks::presentImagePicker(ImagePickerSource source, std::function<void(Result<PlatformImage>)> completion) {
    // Tested before the window, so a camera request gets its failure through the completion even
    // when there is no screen to present on.
    if (source == ImagePickerSource::camera) {
        // No camera can be used here.
        if (completion) completion(Result<PlatformImage>::failure(AppExecutorHooksImagePickerError::imageUnavailable()));
        return;
    }
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    ui::FileChooser::present(
        *parent,
        {.title = localized(Localizable::filePickerChooseImageTitle()), .configure = [](Gtk::FileChooser& chooser) {
            auto images = Gtk::FileFilter::create();
            images->set_name(localized(Localizable::filePickerImagesFilterTitle()));
            // The formats' types one by one: GTK's add_pixbuf_formats() drops a copy of
            // every format's list of types each time it is called.
            GSListPtr<> formats(gdk_pixbuf_get_formats());  // the formats are the library's own
            // GSListPtr frees the list's nodes but not the formats they point to, which belong to
            // the library.
            for (GSList* item = formats.get(); item; item = item->next) {
                // This array is a fresh copy made for the caller and has to be freed, which
                // GStrvPtr does at the end of each turn. It ends with a null entry, where the loop
                // below stops.
                GStrvPtr types(gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(item->data)));
                for (char** type = types.get(); type && *type; ++type) images->add_mime_type(*type);
            }
            chooser.add_filter(images);
            const auto pictures = PhotoLibrary::picturesFolder();
            // A missing pictures folder is skipped, and the chooser then opens wherever it would
            // by default.
            if (g_file_test(pictures.c_str(), G_FILE_TEST_IS_DIR)) chooser.set_current_folder(Gio::File::create_for_path(pictures.string()));
        }},
        [completion](std::vector<std::string> paths) {
            if (!completion) return;
            // An empty list is how the chooser reports that the user cancelled. Testing for it
            // first is also what makes front() below valid.
            if (paths.empty()) return completion(Result<PlatformImage>::failure(AppExecutorHooksImagePickerError::cancelled()));
            auto image = PhotoLibrary::loadUpright(paths.front());
            // A file that was chosen but cannot be loaded is reported as unavailable, so a script
            // can tell it from a cancel.
            if (!image) return completion(Result<PlatformImage>::failure(AppExecutorHooksImagePickerError::imageUnavailable()));
            completion(Result<PlatformImage>::success(std::move(*image)));
        });
}

void AppExecutorHooks::presentDocumentPickerForOpeningFile(const std::vector<std::string>& types, bool allowsMultipleSelection,
                                                           std::function<void(Result<std::vector<std::string>>)> completion) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // Folders when a folder type is asked for; otherwise files of the asked types. The
    // general types (any item, data or content) and identifiers without a MIME type
    // leave the files unfiltered.
    bool folders = false, anyFile = false;
    std::vector<std::string> mimeTypes;
    // The tests run in this order for each type, and the flags outweigh the collected MIME types.
    // For ["public.png", "public.data"] the first may add image/png, but the second sets anyFile
    // and no filter is made. One folder type among several is enough to turn the whole request
    // into a folder choice.
    for (const auto& type : types) {
        if (platform::TypeIdentifiers::conformsTo(type, "public.folder")) folders = true;
        else if (type == "public.item" || type == "public.data" || type == "public.content") anyFile = true;
        else if (auto mime = platform::TypeIdentifiers::preferredMIMEType(type)) mimeTypes.push_back(*mime);
    }
    // Taken now, while the script's call is still on the stack; when the user answers, the current
    // context may be another one or none.
    auto scope = currentRunScope();
    ui::FileChooser::present(
        *parent,
        {.title = localized(folders ? Localizable::filePickerChooseFolderTitle() : Localizable::filePickerChooseDocumentTitle()),
         .action = folders ? Gtk::FileChooser::Action::SELECT_FOLDER : Gtk::FileChooser::Action::OPEN,
         .multiple = allowsMultipleSelection,
         .configure =
             [mimeTypes, anyFile, folders](Gtk::FileChooser& chooser) {
                 // A filter with no types in it would match no file at all, so an empty list has
                 // to leave the chooser unfiltered.
                 if (folders || anyFile || mimeTypes.empty()) return;
                 auto filter = Gtk::FileFilter::create();
                 filter->set_name(localized(Localizable::filePickerDocumentsFilterTitle()));
                 for (const auto& mime : mimeTypes) filter->add_mime_type(mime);
                 chooser.add_filter(filter);
             }},
        [completion, scope](std::vector<std::string> paths) {
            if (!completion) return;
            if (paths.empty())
                return completion(Result<std::vector<std::string>>::failure(AppExecutorHooksDocumentPickerError::cancelled()));
            // Stored before the completion runs, so the script can use the paths as soon as it
            // hears of them. If the run has ended nothing is stored, and the completion is still
            // called.
            if (auto run = scope.lock())
                for (const auto& path : paths) run->state<SecurityScopedURLManager>()->storeURL(path);
            completion(Result<std::vector<std::string>>::success(paths));
        });
}

void AppExecutorHooks::presentDocumentPickerForSavingFile(const std::string& fileURL,
                                                          std::function<void(Result<std::vector<std::string>>)> completion) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    auto source = Gio::File::create_for_uri(fileURL);
    if (fileURL.rfind("file:", 0) != 0) source = Gio::File::create_for_path(fileURL);
    auto scope = currentRunScope();
    ui::FileChooser::present(
        *parent,
        {.title = localized(Localizable::filePickerExportTitle()),
         .action = Gtk::FileChooser::Action::SAVE,
         .configure = [source](Gtk::FileChooser& chooser) { chooser.set_current_name(source->get_basename()); }},
        [completion, scope, source](std::vector<std::string> paths) {
            if (!completion) return;
            if (paths.empty())
                return completion(Result<std::vector<std::string>>::failure(AppExecutorHooksDocumentPickerError::cancelled()));
            // The chooser asked before replacing a file; the export is a copy, made off the
            // main loop's back so a large file does not freeze the windows.
            source->copy_async(
                Gio::File::create_for_path(paths.front()),
                [completion, scope, source, paths](Glib::RefPtr<Gio::AsyncResult>& result) {
                    // copy_finish throws what went wrong during the copy, such as a full disk. It
                    // is turned into a failed result here, since the call that opened the picker
                    // has long returned and could not catch it.
                    try {
                        source->copy_finish(result);
                    } catch (const Glib::Error& error) {
                        return completion(Result<std::vector<std::string>>::failure(LocalizedError(error.what())));
                    }
                    // The target is recorded only once the copy has succeeded, so a failed export
                    // leaves no entry behind.
                    if (auto run = scope.lock()) run->state<SecurityScopedURLManager>()->storeURL(paths.front());
                    completion(Result<std::vector<std::string>>::success(paths));
                },
                Gio::File::CopyFlags::OVERWRITE);
        });
}

void AppExecutorHooks::presentDatePicker(DateMode mode, std::optional<Date> minimumDate, std::optional<Date> maximumDate,
                                         int64_t minuteInterval, std::optional<Date> selectedDate,
                                         std::function<void(Result<Date>)> completion) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // Bounds, interval and preselected date go on unchanged, unset ones as empty optionals. The
    // sheet takes over the completion and answers it, also when it is closed through keepSheet.
    keepSheet(DatePickerSheet::presentDate(ui::topWindow(*parent), mode, minimumDate, maximumDate, minuteInterval,
                                           selectedDate, std::move(completion)));
}

void AppExecutorHooks::presentCountDownTimerPicker(double countDownDuration, int64_t minuteInterval,
                                                   std::function<void(Result<double>)> completion) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    keepSheet(DatePickerSheet::presentCountDown(ui::topWindow(*parent), countDownDuration, minuteInterval, std::move(completion)));
}

// A sheet counts as open until it is answered, not until its object is destroyed. Otherwise
// dismissPresented could cancel a sheet whose date has already been delivered.
void AppExecutorHooks::keepSheet(const std::shared_ptr<DatePickerSheet>& sheet) {
    std::weak_ptr<DatePickerSheet> weak = sheet;
    keepShown(
        [weak] {
            auto sheet = weak.lock();
            return sheet && !sheet->isAnswered();
        },
        [weak] {
            // Answers at once and not on a later idle, because dismissPresented promises that the
            // run has heard the cancel before it returns.
            if (auto sheet = weak.lock()) sheet->cancelAtOnce();
        });
}

// The list holds the presentation weakly and so never prolongs its life. One that is already
// dismissed counts as closed even while something else still refers to it.
void AppExecutorHooks::keepPresentation(const std::shared_ptr<ui::Presentation>& presentation) {
    std::weak_ptr<ui::Presentation> weak = presentation;
    keepShown(
        [weak] {
            auto shown = weak.lock();
            return shown && !shown->isDismissed();
        },
        [weak] {
            if (auto shown = weak.lock()) shown->dismiss();
        });
}

void AppExecutorHooks::dictate(const std::string& locale, std::function<void(Result<std::string>)> completion) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // Without a recognizer the outcome is known before anything is shown.
    if (!DictationManager::hasRecognizerFactory()) {
        // Reported through the completion and not thrown, unlike a missing window, which is tested
        // first and so takes precedence.
        if (completion) completion(Result<std::string>::failure(DictationManager::noRecognizer()));
        return;
    }
    auto screen = std::make_shared<DictationScreen>(locale);
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    // Empty until the screen has a result. The screen's completion writes it and the dismissal
    // handler reads it, so both share one cell.
    auto outcome = std::make_shared<std::optional<Result<std::string>>>();
    std::weak_ptr<DictationScreen> weakScreen = screen;
    // The screen's outcome closes it; the script hears it once the window has gone.
    screen->completion = [presentation, outcome](Result<std::string> result) {
        *outcome = std::move(result);
        if (auto shown = presentation->lock()) shown->dismiss();
    };
    // The handler holds the screen strongly: it may have to ask it for the transcript after the
    // window has gone.
    auto shown = ui::present(ui::topWindow(*parent), screen, ui::PresentationStyle::formSheet,
                                [screen, outcome, completion] {
                                    // Closed by the user before an outcome: the transcript so far.
                                    if (!*outcome) screen->closedWithoutOutcome();
                                    // Read only after the step above, because closing without an
                                    // outcome may just have filled the cell through the screen's
                                    // completion.
                                    if (completion && *outcome) completion(std::move(**outcome));
                                });
    *presentation = shown;
    keepPresentation(shown);
    // Started once the window shows.
    Glib::signal_idle().connect_once([weakScreen] {
        // The window can be closed again before the idle runs. If the screen has gone by then,
        // nothing is started.
        if (auto screen = weakScreen.lock()) screen->start();
    });
}

void AppExecutorHooks::presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // The screen keeps itself alive until it has been dismissed, however that happened.
    auto held = std::make_shared<std::shared_ptr<WidgetPreviewScreen>>();
    // This builds a deliberate cycle: the screen owns its callback, the callback owns the cell,
    // and the cell owns the screen. That keeps the screen alive with no other owner, and the reset
    // on dismissal is what breaks the cycle; without it the screen would never be freed.
    auto screen = std::make_shared<WidgetPreviewScreen>(
        WidgetPreview::DisplayContext::app, widget, family, [held, didDismiss] {
            // Let go of the screen after its signal has finished with it.
            Glib::signal_idle().connect_once([held] { held->reset(); });
            if (didDismiss) didDismiss();
        });
    *held = screen;
    screen->present(&ui::topWindow(*parent));
    // The list must not own the screen, or emptying the cell would no longer be enough to free it.
    std::weak_ptr<WidgetPreviewScreen> weak = screen;
    keepShown(
        [weak] {
            auto screen = weak.lock();
            return screen && !screen->preview().isClosed();
        },
        [weak] {
            if (auto screen = weak.lock()) screen->close();
        });
}

void AppExecutorHooks::speak(const std::string& text) {
    if (auto synthesizer = SpeechSynthesizer::shared()) synthesizer->speak(text);
}

void AppExecutorHooks::logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                                      const std::optional<std::string>& message) {
    logWarningMessage(deprecationWarning(apiName, deprecationVersion, message));
}

namespace {
// A local static is made on first use, so it does not depend on the order in which other globals
// are set up. Setter and readers share this one instance.
AppExecutorHooks::AppServices& appServices() {
    static AppExecutorHooks::AppServices services;
    return services;
}
}  // namespace

// Replaces both services together. Contexts that already exist keep the URL opener they took when
// they were made, whereas the x-callback-url manager is looked up on each call and changes for
// them too.
void AppExecutorHooks::setAppServices(AppServices services) { appServices() = std::move(services); }

// The fallback opener is read here, once, so the app has to set its services before it makes a
// context that relies on them; otherwise urlOpener() returns null.
AppExecutorHooks::AppExecutorHooks(std::shared_ptr<URLOpener> urlOpener)
    : shown_(std::make_shared<ShownWindows>()), urlOpener_(urlOpener ? std::move(urlOpener) : appServices().urlOpener) {}

void AppExecutorHooks::openXCallbackURL(const std::string& url,
                                        std::function<void(Result<std::map<std::string, std::string>>)> completion) {
    auto manager = appServices().xCallbackURLManager;
    // refuse does not return, so the manager is known to be set from here on.
    if (!manager) refuse(RunContextRequest::xCallbackURL);
    // Both answers may come much later (the other app calls back, or the user returns);
    // whichever comes settles the call, once.
    manager->queue(
        url, [completion](const std::map<std::string, std::string>& parameters) { completion(Result<std::map<std::string, std::string>>::success(parameters)); },
        [completion](const XCallbackURLManagerError& error) {
            // The manager's own error type is replaced by a runtime_error that carries its
            // description, so the script sees the text but not the original type.
            completion(Result<std::map<std::string, std::string>>::failure(std::runtime_error(error.description())));
        });
}

void AppExecutorHooks::completeScript() {
    // With the delegate gone no screen is waiting for the script, and its end passes silently.
    if (auto owner = delegate.lock()) owner->appExecutorHooksDidCompleteScript();
}

FeatureAllowance AppExecutorHooks::featureAllowanceForFileBookmarks() {
    // The same flag makes source() report an action extension, so it has to be set before the
    // script starts asking.
    if (runsInActionExtension) return FeatureAllowance::disallowed("File bookmarks cannot be used when a script from the Share Sheet.");
    return FeatureAllowance::allowed();
}

void AppExecutorHooks::refuse(RunContextRequest request) {
    // Indexed by the request's numeric value, so the order must match the enumerators of
    // RunContextRequest. Inserting a name in the middle would shift every later message to the
    // wrong request.
    static const char* const names[] = {
        "Quick Look", "Previewing text", "Previewing images", "Previewing JSON", "Previewing tables",
        "Previewing calendar events", "Previewing widgets", "Composing mails", "Composing messages", "Picking images",
        "Alerts", "The share sheet", "Opening documents", "Exporting documents", "Date picker", "Count-down picker",
        "Speech", "Creating calendar events", "Editing calendar events", "Picking calendars", "Dictation",
        "Opening websites", "Presenting HTML", "Presenting files in a web view", "Presenting URLs in a web view",
        "Presenting web views", "XCallbackURL",
    };
    const auto index = static_cast<size_t>(request);
    // The bound is tested before the table is read. Index 16 gives "Speech is not available in the
    // app yet."; index 27, one past the last name, falls back to "This request".
    const std::string name = index < std::size(names) ? names[index] : "This request";
    throw LocalizedError(name + " is not available in the app yet.");
}

}  // namespace velmora

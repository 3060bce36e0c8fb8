/*
 * Shows web pages, file previews and a share sheet in windows over a parent, and turns shared
 * values into entries the sheet can list, copy, save or open. A screen exists before ui::present
 * gets it, and its close function is set only afterwards, because it needs the presentation that
 * call returns. From then on a Close button runs close, close dismisses the presentation, and the
 * dismissal callback reports back to the caller. The share sheet adds one step: an activity stores
 * its outcome first and then closes, so the same dismissal path delivers it.
 */
#include "Velmora/web/WebPresentations.h"

#include "Velmora/ui/CloseButton.h"
#include "Velmora/ui/FileChooser.h"
#include "Velmora/web/WebViewScreen.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/ShareSheetBridge.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/ExternalRunContext.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "desktop/windows/ShownAsWritten.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <sstream>

namespace velmora::web {

namespace {

ui::PresentationStyle styleFor(bool fullscreen) {
    return fullscreen ? ui::PresentationStyle::fullScreen : ui::PresentationStyle::sheet;
}

// Wires a screen's Close button to its presentation; the screen's didDismiss runs once
// whichever way the window goes.
std::shared_ptr<ui::Presentation> presentController(Gtk::Window& parent, std::shared_ptr<WebViewScreen> screen, bool fullscreen) {
    // Held weakly because the presentation stores this callback while it shows the screen; a
    // strong pointer here could keep the screen alive after the window has gone.
    std::weak_ptr<WebViewScreen> weakScreen = screen;
    auto shown = ui::present(ui::topWindow(parent), screen, styleFor(fullscreen), [weakScreen] {
        if (auto screen = weakScreen.lock()) screen->didDismiss();
    });
    // The other direction is weak too: close lives in the screen, so a strong pointer would let
    // the screen own its presentation. Once the presentation is gone, close does nothing.
    std::weak_ptr<ui::Presentation> weakShown = shown;
    screen->close = [weakShown] {
        if (auto shown = weakShown.lock()) shown->dismiss();
    };
    return shown;
}

// --- Quick Look ----------------------------------------------------------------------------

// Close ends the preview; Share hands the file to the share sheet, whatever kind of
// file the preview shows.
class QuickLookScreen : public ui::Screen {
public:
    // Builds the whole preview up front and throws when the file cannot be read or shown, so a
    // failure surfaces before any window opens. The title is the bare file name:
    // "/tmp/a/report.pdf" gives "report.pdf".
    explicit QuickLookScreen(const std::string& path) : ui::Screen(std::filesystem::path(path).filename().string()) {
        // The button looks up close at click time, not now: whoever presents the screen sets it
        // after construction, and until then a click does nothing.
        ui::addCloseButton(*this, close_, [this] {
            if (close) close();
        });
        share_.set_icon_name("send-to-symbolic");
        ui::labelIconButton(share_, localized(Localizable::scriptPreviewActionShareTitle()));
        // The path is copied into the handler because the constructor's argument may be gone by
        // the time of a click. The sheet needs a window as parent, so a button without one ignores
        // the click, and the empty completion means nobody hears the outcome.
        share_.signal_clicked().connect([this, path] {
            if (auto* window = dynamic_cast<Gtk::Window*>(share_.get_root()))
                presentShareSheet(*window, NativeArray{NativeValue(std::shared_ptr<BridgeObject>(std::make_shared<ShareSheetFileItem>(path)))}, {});
        });
        addEndButton(share_);
        const std::string mime = mimeTypeForFile(path);
        // Searching backwards from position 0 makes this a prefix test: "image/png" matches, while
        // a type that has "image/" further in does not.
        if (mime.rfind("image/", 0) == 0) {
            auto picture = Gtk::make_managed<Gtk::Picture>(path);
            // GTK reports an unreadable or undecodable image only by leaving the picture without a
            // paintable, so this check turns that into an error instead of an empty window.
            if (!picture->get_paintable()) throw LocalizedError("The image cannot be read: " + path);
            picture->set_can_shrink(true);
            picture->set_hexpand(true);
            picture->set_vexpand(true);
            ui::setAccessibleLabel(*picture, title());
            box_.append(*picture);
        } else if (mime == "application/pdf") {
            GRef<WebKitWebView> webView(WEBKIT_WEB_VIEW(webkit_web_view_new()));
            GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
            webkit_web_view_load_uri(webView.get(), uri.get());
            gtk_widget_set_hexpand(GTK_WIDGET(webView.get()), TRUE);
            gtk_widget_set_vexpand(GTK_WIDGET(webView.get()), TRUE);
            // The box holds its own reference from here on, so the view survives when the local
            // webView goes out of scope at the end of this branch.
            gtk_box_append(GTK_BOX(box_.gobj()), GTK_WIDGET(webView.get()));
        } else {
            // Every type other than an image or a PDF is tried as text, and the status decides:
            // unreadable and notText each throw their own message.
            const auto preview = QuickLook::previewText(path);
            if (preview.status == QuickLook::PreviewText::Status::unreadable) throw LocalizedError("The file cannot be read: " + path);
            if (preview.status == QuickLook::PreviewText::Status::notText) throw LocalizedError("The file cannot be previewed: " + path);
            // The notice is appended before the scroller, so it stays above the text and does not
            // scroll away with it.
            if (preview.isCut()) {
                auto notice = Gtk::make_managed<Gtk::Label>(preview.cutNotice());
                notice->set_xalign(0);
                notice->set_margin(12);
                box_.append(*notice);
            }
            auto view = Gtk::make_managed<Gtk::TextView>();
            view->get_buffer()->set_text(shownText(preview.text));
            windows::showAsWritten(view->get_buffer()->gobj());
            view->set_editable(false);
            view->set_monospace(true);
            view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
            view->set_left_margin(12);
            view->set_top_margin(12);
            ui::setAccessibleLabel(*view, title());
            // The scroller takes the spare height and lets a long text scroll inside it; the view
            // alone would ask for the height of all its lines.
            auto scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            scroller->set_child(*view);
            scroller->set_vexpand(true);
            box_.append(*scroller);
        }
    }
    Gtk::Widget& view() override { return box_; }
    // Ends the presentation that shows the screen.
    std::function<void()> close;

private:
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Button close_, share_;
};

// --- Share sheet ---------------------------------------------------------------------------

class ShareSheetScreen : public ui::Screen {
public:
    // The list is described from items_, not from the parameter, which has already been moved from
    // at that point.
    ShareSheetScreen(NativeArray items, ShareCompletion completion)
        : ui::Screen(localized(Localizable::shareSheetTitle())), items_(std::move(items)), described_(shareItems(items_)), completion_(std::move(completion)) {
        box_.set_margin(16);
        box_.set_spacing(8);
        // Only exactly one item takes the singular text. An empty list takes the counted form with
        // 0, and the label at the end of the constructor then says there is nothing to share.
        auto* heading = Gtk::make_managed<Gtk::Label>(described_.size() == 1 ? localized(Localizable::shareSheetOneItem())
                                                                              : localizedFormat(Localizable::shareSheetItemsFormat(), {std::int64_t(described_.size())}));
        heading->set_xalign(0);
        heading->add_css_class("heading");
        box_.append(*heading);
        for (const auto& item : described_) {
            auto* label = Gtk::make_managed<Gtk::Label>(shareItemSummary(item.text));
            label->set_xalign(0);
            label->set_ellipsize(Pango::EllipsizeMode::END);
            label->set_max_width_chars(60);
            box_.append(*label);
        }
        // The offered activities depend on the items, so each button is made from the list
        // shareActivities returns. The handlers may capture this because the buttons live in box_,
        // a member of the screen.
        for (auto activity : shareActivities(described_)) {
            auto* button = Gtk::make_managed<Gtk::Button>(shareActivityTitle(activity));
            button->signal_clicked().connect([this, activity] { perform(activity); });
            box_.append(*button);
        }
        if (described_.empty()) box_.append(*Gtk::make_managed<Gtk::Label>(localized(Localizable::shareSheetNothingToShare())));
    }
    Gtk::Widget& view() override { return box_; }

    // Reports the outcome once the sheet has gone, so whatever the script shows next
    // is not stacked on a closing window; closed without an activity, it reports none.
    void didDismiss() {
        // Both members are emptied before the call, so a second didDismiss, or one started from
        // inside the completion, finds no completion and does nothing. After a finished Save As
        // the completion gets that activity's identifier and true; after a plain Close it gets no
        // identifier and false.
        auto outcome = std::exchange(outcome_, {std::nullopt, false});
        if (auto completion = std::exchange(completion_, nullptr)) completion(std::move(outcome.first), outcome.second);
    }
    std::function<void()> close;

private:
    // The outcome has to be stored before close runs, since closing leads to didDismiss, which
    // reads it; the other way round a completed activity could be reported as none. A sheet
    // without a close function reports straight away.
    void finish(ShareActivity activity, bool completed) {
        outcome_ = {std::string(shareActivityIdentifier(activity)), completed};
        if (close) close();
        else didDismiss();
    }

    // Copy finishes at once. Save As and Open With only start a dialog and return; finish runs
    // from the dialog's answer, and a cancelled dialog leaves the sheet open for another choice.
    void perform(ShareActivity activity) {
        switch (activity) {
        case ShareActivity::copy: {
            auto clipboard = view().get_clipboard();
            // An image takes precedence over the other items: for a text and an image shared
            // together, the picture is what goes to the clipboard, and copyItems is not called.
            if (auto image = firstImage()) {
                if (auto texture = textureOf(*image)) clipboard->set_texture(texture);
            } else {
                copyItems(*clipboard);
            }
            finish(activity, true);
            break;
        }
        case ShareActivity::saveAs: {
            auto* parent = window();
            const auto& item = described_.front();
            // The suggestion follows what save will write for the first item: a file
            // "/tmp/report.pdf" keeps "report.pdf", an image is written as PNG, and everything
            // else as plain text.
            const std::string suggested = item.kind == ShareItem::Kind::file    ? std::filesystem::path(item.text).filename().string()
                                          : item.kind == ShareItem::Kind::image ? "Image.png"
                                                                                : "Text.txt";
            // The chooser can answer after the sheet has been destroyed, so its callback holds the
            // screen weakly and gives up when the lock fails.
            std::weak_ptr<ui::Screen> weak = weak_from_this();
            ui::FileChooser::present(*parent,
                                     {.title = localized(Localizable::shareSheetSaveAsTitle()),
                                      .action = Gtk::FileChooser::Action::SAVE,
                                      .acceptLabel = localized(Localizable::appSaveButtonTitle()),
                                      .cancelLabel = localized(Localizable::appCancelButtonTitle()),
                                      .configure = [suggested](Gtk::FileChooser& chooser) { chooser.set_current_name(suggested); }},
                                     [weak, activity](std::vector<std::string> paths) {
                                         // weak_from_this yields a pointer to the base class; the
                                         // static cast is valid because this object is a
                                         // ShareSheetScreen.
                                         auto self = std::static_pointer_cast<ShareSheetScreen>(weak.lock());
                                         if (!self || paths.empty()) return;
                                         // The file is written before the sheet closes, and a
                                         // failed write still finishes the activity, with
                                         // completed false.
                                         self->finish(activity, self->save(paths.front()));
                                     });
            break;
        }
        case ShareActivity::openWith: {
            // g_file_new_for_path returns a reference the caller owns, so it is adopted rather
            // than counted again.
            GRef<GFile> file(g_file_new_for_path(described_.front().text.c_str()), adopt);
            auto* dialog = gtk_app_chooser_dialog_new(window() ? window()->gobj() : nullptr, GTK_DIALOG_MODAL, file.get());
            // Chosen is allocated for this connection and owned by it: the destroy notifier
            // deletes it when the signal handler goes away with the dialog.
            g_signal_connect_data(dialog, "response", G_CALLBACK(onAppChosen), new Chosen{this, file},
                                  [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags(0));
            gtk_widget_set_visible(dialog, TRUE);
            break;
        }
        }
    }

    // Text goes as text. Files go as files too, as the file manager copies them, so a
    // paste into a folder copies the file and a paste into a text field writes its path.
    void copyItems(Gdk::Clipboard& clipboard) const {
        // Built before the files are looked at because both outcomes offer it: alone when there
        // are no files, otherwise as the last of three formats.
        GRef<GdkContentProvider> text(gdk_content_provider_new_typed(G_TYPE_STRING, shareClipboardText(described_).c_str()), adopt);
        const auto files = shareClipboardFiles(described_);
        if (files.empty()) {
            gdk_clipboard_set_content(clipboard.gobj(), text.get());
            return;
        }
        GSList* list = nullptr;
        std::string copied = "copy";
        for (const auto& path : files) {
            // Prepending puts the newest file at the head, so list->data below is the file just
            // made. The list ends up backwards, /b before /a, and is reversed after the loop to
            // match the order in copied.
            list = g_slist_prepend(list, g_file_new_for_path(path.c_str()));
            copied += "\n" + std::string(GCharPtr(g_file_get_uri(G_FILE(list->data))).get());
        }
        list = g_slist_reverse(list);
        GdkFileList* fileList = gdk_file_list_new_from_list(list);
        // The file list holds its own references, so both the list nodes and the references made
        // in the loop are released here.
        g_slist_free_full(list, g_object_unref);
        GRef<GdkContentProvider> asFiles(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, fileList), adopt);
        // The provider keeps a copy of the boxed value, which is why the original can be freed
        // right after it was handed over.
        g_boxed_free(GDK_TYPE_FILE_LIST, fileList);
        GRef<GBytes> copiedBytes(g_bytes_new(copied.data(), copied.size()), adopt);
        GRef<GdkContentProvider> forFileManagers(gdk_content_provider_new_for_bytes("x-special/gnome-copied-files", copiedBytes.get()), adopt);
        // The files first: a receiver takes the first format it understands.
        GdkContentProvider* providers[] = {asFiles.release(), forFileManagers.release(), text.release()};
        // The union takes over the references in the array, hence the release calls above; keeping
        // them in their GRefs would drop each provider twice.
        GRef<GdkContentProvider> all(gdk_content_provider_new_union(providers, G_N_ELEMENTS(providers)), adopt);
        gdk_clipboard_set_content(clipboard.gobj(), all.get());
    }

    // What the app chooser's response handler needs: the sheet to report to, and the file, kept
    // alive for as long as the dialog may answer.
    struct Chosen {
        ShareSheetScreen* screen;
        GRef<GFile> file;
    };
    static void onAppChosen(GtkDialog* dialog, int response, gpointer data) {
        auto* chosen = static_cast<Chosen*>(data);
        // Stays false when no application is selected or the launch fails; the sheet then finishes
        // with the activity's identifier but completed false.
        bool opened = false;
        if (response == GTK_RESPONSE_OK) {
            GRef<GAppInfo> app(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)), adopt);
            // A one-element list on the stack is enough, since the launch only reads it during the
            // call. The file still belongs to chosen.
            GList files{chosen->file.get(), nullptr, nullptr};
            opened = app && g_app_info_launch(app.get(), &files, nullptr, nullptr);
        }
        // Copied out first because chosen is freed together with the dialog's signal connection
        // and must not be read after the dialog is destroyed.
        auto* screen = chosen->screen;
        gtk_window_destroy(GTK_WINDOW(dialog));
        // Any other response, such as Cancel, closes only the dialog and leaves the sheet as it
        // was.
        if (response == GTK_RESPONSE_OK) screen->finish(ShareActivity::openWith, opened);
    }

    // Searches the original items, because described_ keeps only a label for an image and not its
    // pixels. Returns null when there is none.
    std::shared_ptr<ImageBridge> firstImage() const {
        for (const auto& item : items_)
            if (item.is<std::shared_ptr<BridgeObject>>())
                if (auto image = std::dynamic_pointer_cast<ImageBridge>(item.get<std::shared_ptr<BridgeObject>>())) return image;
        return nullptr;
    }
    // Goes through PNG, encoding the image and letting GDK decode it again. An image with no PNG
    // data and one GDK rejects both give an empty pointer, so callers have to test the result.
    static Glib::RefPtr<Gdk::Texture> textureOf(const ImageBridge& image) {
        auto png = image.backingImage().pngData();
        if (!png) return {};
        auto bytes = Glib::Bytes::create(png->data(), png->size());
        try {
            return Gdk::Texture::create_from_bytes(bytes);
        } catch (const Glib::Error&) {
            return {};
        }
    }
    // Writes only the first item, so the list must not be empty. Returns whether the write
    // succeeded, which becomes the completed flag of the outcome.
    bool save(const std::string& destination) {
        const auto& item = described_.front();
        if (item.kind == ShareItem::Kind::file) return saveShareFileCopy(item.text, destination);
        if (item.kind == ShareItem::Kind::image) {
            // When the first entry is an image, the first image among the items is that same one,
            // as shareItems makes exactly one entry per item in the same order.
            auto image = firstImage();
            auto png = image ? image->backingImage().pngData() : std::nullopt;
            if (!png) return false;
            return saveShareBytes(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), destination);
        }
        return saveShareBytes(item.text, destination);
    }

    // Must stay declared before described_: members are initialised in declaration order, and
    // described_ is computed from this one.
    NativeArray items_;
    std::vector<ShareItem> described_;
    ShareCompletion completion_;
    // The starting value is the answer for a sheet closed without an activity; finish replaces it.
    std::pair<std::optional<std::string>, bool> outcome_{std::nullopt, false};
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
};

}  // namespace

namespace {
// Values with no JSON form (dates, native objects) inside a shared dictionary or array
// are written as null.
nlohmann::json shareableJSON(nlohmann::json value) {
    // A discarded value would be dumped as text that is not valid JSON, so it becomes null. An
    // array of 1 and a discarded value is written as [1,null].
    if (value.is_discarded()) return nullptr;
    // Objects and arrays are walked to any depth, each element being replaced by its converted
    // self; plain values come back unchanged.
    if (value.is_structured())
        for (auto& element : value) element = shareableJSON(std::move(element));
    return value;
}
}  // namespace

// Adds exactly one entry per item, in order, so positions in the result match positions in the
// input; saving an image relies on that. The text of an entry depends on its kind: the content
// itself, a file's path, or just a label.
std::vector<ShareItem> shareItems(const NativeArray& items) {
    std::vector<ShareItem> result;
    for (const auto& item : items) {
        if (item.is<std::string>()) {
            result.push_back({ShareItem::Kind::text, item.get<std::string>()});
        } else if (item.is<std::shared_ptr<BridgeObject>>()) {
            const auto& object = item.get<std::shared_ptr<BridgeObject>>();
            // For a file the text is its full path, which saving, opening and the suggested name
            // all use later. For an image it is only a label, and for other objects the class
            // name.
            if (auto file = std::dynamic_pointer_cast<ShareSheetFileItem>(object)) result.push_back({ShareItem::Kind::file, file->path});
            else if (std::dynamic_pointer_cast<ImageBridge>(object)) result.push_back({ShareItem::Kind::image, localized(Localizable::shareSheetImageItem())});
            else result.push_back({ShareItem::Kind::other, std::string(object->bridgeClassName())});
        } else if (item.is<double>()) {
            std::ostringstream text;
            // Stream formatting drops needless zeros: 3.0 is shared as "3" and 2.5 as "2.5".
            text << item.get<double>();
            result.push_back({ShareItem::Kind::text, text.str()});
        } else if (item.is<bool>()) {
            result.push_back({ShareItem::Kind::text, item.get<bool>() ? "true" : "false"});
        } else if (item.is<NativeDictionary>() || item.is<NativeArray>()) {
            // Shared as its JSON text, as a script would write it out.
            result.push_back({ShareItem::Kind::text, shareableJSON(jsonFromNativeValue(item)).dump()});
        } else {
            // Whatever matches none of the types above still gets an entry, with a generic label,
            // so the count in the heading stays right.
            result.push_back({ShareItem::Kind::other, localized(Localizable::shareSheetValueItem())});
        }
    }
    return result;
}

std::shared_ptr<ui::Presentation> presentWebsiteInApp(Gtk::Window& parent, const std::string& url, bool fullscreen,
                                                      std::function<void()> didDismiss) {
    if (auto error = validateSafariScheme(url)) throw *error;
    auto screen = WebViewScreen::withURL(url, nullptr, false, std::move(didDismiss));
    // Until the page reports a title the address stands in for it, and it is set before presenting
    // so the window opens with it.
    screen->setTitle(url);
    // The bar follows the page's title once it has one.
    std::weak_ptr<WebViewScreen> weak = screen;
    auto shown = presentController(parent, screen, fullscreen);
    std::weak_ptr<ui::Presentation> weakShown = shown;
    // The signal needs a plain pointer, so a weak pointer on the heap goes with the handler and is
    // deleted with the connection. Being weak, it lets the presentation end while the web view
    // still exists.
    g_signal_connect_data(screen->webView(), "notify::title",
                          G_CALLBACK(+[](WebKitWebView* webView, GParamSpec*, gpointer data) {
                              auto* weakShown = static_cast<std::weak_ptr<ui::Presentation>*>(data);
                              const char* title = webkit_web_view_get_title(webView);
                              // A missing or empty title is ignored, so the window keeps the last
                              // name it had, at first the URL.
                              if (auto shown = weakShown->lock(); shown && title && *title) shown->window().set_title(title);
                          }),
                          new std::weak_ptr<ui::Presentation>(weakShown),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ui::Presentation>*>(data); }, GConnectFlags(0));
    return shown;
}

void openWithDefaultApplication(const std::string& url) {
    // Returns at once, and with no callback passed the result of the launch is not reported to the
    // caller.
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

std::shared_ptr<ui::Presentation> presentWebViewScreen(Gtk::Window& parent, std::shared_ptr<WebViewScreen> screen, bool fullscreen,
                                                       const std::string& untitled) {
    // The window and its bar say which page shows, so a screen reader that lists the
    // app's windows names this one.
    auto title = [untitled](const WebViewScreen& controller) {
        // Asks the web view each time it runs, so the same function serves the first title and
        // later changes. A page without a title gives untitled.
        const std::string page = controller.pageTitle();
        return page.empty() ? untitled : page;
    };
    screen->setTitle(title(*screen));
    auto shown = presentController(parent, screen, fullscreen);
    std::weak_ptr<WebViewScreen> weakScreen = screen;
    std::weak_ptr<ui::Presentation> weakShown = shown;
    // The screen stores this function itself, so capturing the screen strongly would make it own
    // itself and never be freed.
    screen->pageTitleDidChange = [weakScreen, weakShown, title] {
        auto controller = weakScreen.lock();
        if (!controller) return;
        // The screen's title goes first because the window's title is then read back from it. With
        // the presentation gone, only the screen is updated.
        controller->setTitle(title(*controller));
        if (auto presentation = weakShown.lock()) presentation->window().set_title(controller->title());
    };
    return shown;
}

std::shared_ptr<ui::Presentation> presentQuickLook(Gtk::Window& parent, const std::string& fileURL, bool fullscreen,
                                                   std::function<void()> didDismiss) {
    GCharPtr path(g_filename_from_uri(fileURL.c_str(), nullptr, nullptr));
    if (!path) return presentWebsiteInApp(parent, fileURL, fullscreen, std::move(didDismiss));
    if (!QuickLook::canPreviewFile(path.get())) throw LocalizedError("The file cannot be previewed: " + std::string(path.get()));
    auto screen = std::make_shared<QuickLookScreen>(path.get());  // throws for a file it cannot read
    // The caller's callback goes straight to the presentation, as this screen has no dismissal
    // step of its own.
    auto shown = ui::present(ui::topWindow(parent), screen, styleFor(fullscreen), std::move(didDismiss));
    std::weak_ptr<ui::Presentation> weakShown = shown;
    screen->close = [weakShown] {
        if (auto presentation = weakShown.lock()) presentation->dismiss();
    };
    return shown;
}

std::shared_ptr<ui::Screen> makeQuickLookScreen(const std::string& fileURL) {
    GCharPtr path(g_filename_from_uri(fileURL.c_str(), nullptr, nullptr));
    // There is no browser fallback here as in presentQuickLook: a URL that is not a local file
    // throws, like a file that cannot be previewed. The caller shows the screen itself, and close
    // is left unset.
    if (!path || !QuickLook::canPreviewFile(path.get())) throw LocalizedError("The file cannot be previewed: " + fileURL);
    return std::make_shared<QuickLookScreen>(path.get());
}

std::shared_ptr<ui::Presentation> presentShareSheet(Gtk::Window& parent, const NativeArray& items, ShareCompletion completion) {
    auto screen = std::make_shared<ShareSheetScreen>(items, std::move(completion));
    std::weak_ptr<ShareSheetScreen> weak = screen;
    // The sheet's own didDismiss runs here rather than the completion directly, because the sheet
    // knows which activity, if any, was finished.
    auto shown = ui::present(ui::topWindow(parent), screen, ui::PresentationStyle::formSheet, [weak] {
        if (auto screen = weak.lock()) screen->didDismiss();
    });
    std::weak_ptr<ui::Presentation> weakShown = shown;
    screen->close = [weakShown] {
        if (auto shown = weakShown.lock()) shown->dismiss();
    };
    return shown;
}

}  // namespace velmora::web

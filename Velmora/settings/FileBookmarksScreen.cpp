/*
 * Shows the bookmarks as grouped rows or an empty page, and lets the user add, preview and remove
 * them. Work on the store runs as operations on operationQueue_, and what it yields comes back
 * through onMain to the main queue, where sections_ and the widgets are changed. Adding is a chain
 * of steps: the folder-or-file choice, the chooser, making the bookmark data, naming it, and a
 * save that ends in a reload. Operations hold the store by shared pointer and the screen by weak
 * pointer, as they may run after the screen has closed.
 */
#include "Velmora/settings/FileBookmarksScreen.h"

#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/web/WebPresentations.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "platform/MainQueue.h"
#include "platform/SecurityScope.h"
#include "desktop/windows/PopoverNames.h"

#include <iostream>

namespace velmora {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The empty string is reached only by a value outside the four kinds.
std::string iconNameOf(FileBookmarkCellModel::Kind kind) {
    switch (kind) {
        case FileBookmarkCellModel::Kind::file: return "text-x-generic-symbolic";
        case FileBookmarkCellModel::Kind::directory: return "folder-symbolic";
        case FileBookmarkCellModel::Kind::invalid: return "dialog-warning-symbolic";
        case FileBookmarkCellModel::Kind::unknown: return "dialog-question-symbolic";
    }
    return {};
}

// Runs `work` on the main queue while the screen behind `weak` is still there.
template <typename Work>
void onMain(std::weak_ptr<ui::Screen> weak, Work work) {
    // The weak pointer is locked when the work runs, not when it is queued: a screen closed in
    // between drops the work, and one still there is kept alive until the work returns. The cast
    // is unchecked, so `weak` must come from a FileBookmarksScreen. The lambda is mutable so that
    // the work can move out what it captured.
    platform::MainQueue::async([weak, work = std::move(work)]() mutable {
        if (auto self = std::static_pointer_cast<FileBookmarksScreen>(weak.lock())) work(*self);
    });
}

}  // namespace

// Builds both pages but loads nothing. Inside a constructor weak_from_this is still empty, so
// onMain would drop the result of a load started here; viewDidAppear starts the first one.
FileBookmarksScreen::FileBookmarksScreen() : ui::Screen(localized(Localizable::fileBookmarksTitle())) {
    add_ = ui::makeIconButton("list-add-symbolic", localized(Localizable::fileBookmarksEmptyAddButtonTitle()));
    add_->signal_clicked().connect([this] { pickBookmarkType(*add_); });
    addEndButton(*add_);

    empty_ = std::make_unique<ListEmptyView>();
    empty_->setShowsElaborateDescription(true);
    empty_->titleLabel().set_text(localized(Localizable::fileBookmarksEmptyTitle()));
    empty_->descriptionLabel().set_text(localized(Localizable::fileBookmarksEmptyDescription()));
    empty_->elaborateDescriptionLabel().set_text(localized(Localizable::fileBookmarksEmptyElaborateDescription()));
    empty_->setAddButtonTitle(localized(Localizable::fileBookmarksEmptyAddButtonTitle()));
    empty_->addButton().signal_clicked().connect([this] { pickBookmarkType(empty_->addButton()); });

    list_.set_margin_start(16);
    list_.set_margin_end(16);
    list_.set_margin_top(6);
    list_.set_margin_bottom(16);
    scroller_.set_child(list_);
    // With sideways scrolling off, the rows are fitted to the page's width, which is what makes
    // long names end in an ellipsis and long details wrap.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Titled pages: GTK names an untitled page after its type to a screen reader.
    pages_.add(scroller_, "list", localized(Localizable::fileBookmarksTitle()));
    pages_.add(*empty_, "empty", localized(Localizable::fileBookmarksEmptyTitle()));
    pages_.set_visible_child("list");
    pages_.set_vexpand(true);
    pages_.set_size_request(440, 480);
}

// The menu was attached with set_parent, so no container takes it off: it must be unparented
// before its row is destroyed. An open chooser is closed along with the screen it would report to.
FileBookmarksScreen::~FileBookmarksScreen() {
    if (menu_) menu_->unparent();
    if (chooser_) chooser_->close();
}


void FileBookmarksScreen::viewDidAppear() {
    // exchange returns the old value, so only the first appearance goes on to observe and load;
    // coming back to the screen neither observes twice nor reloads.
    if (std::exchange(loaded_, true)) return;
    // A bookmark the intent made while the app was in the background shows on return.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // The handler only posts to the main queue, so the reload starts there whichever thread
    // delivers the notification.
    becameActive_ = platform::NotificationCenter::defaultCenter().observe(
        applicationDidBecomeActiveNotification, nullptr, [weak](const platform::Notification&) {
            onMain(weak, [](FileBookmarksScreen& self) { self.reloadBookmarks(); });
        });
    reloadBookmarks();
}

// Reading, resolving and building the sections all happen in the operation, so slow file lookups
// do not hold up the window; only the finished sections cross to the main queue. A name that
// resolves to nothing at all is left out: three names with one empty result give two rows.
void FileBookmarksScreen::reloadBookmarks() {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto store = store_;
    operationQueue_->addOperation([weak, store] {
        store->refresh();
        std::vector<ResolvedBookmark> resolved;
        for (const auto& name : store->bookmarkNames())
            if (auto bookmark = store->resolveBookmark(name)) resolved.push_back(std::move(*bookmark));
        onMain(weak, [sections = makeFileBookmarkSections(resolved)](FileBookmarksScreen& self) mutable {
            self.setSections(std::move(sections));
        });
    });
}

// The one place that replaces sections_, so the rows and the page shown change together with the
// data. Call it on the main queue, since it touches widgets.
void FileBookmarksScreen::setSections(std::vector<FileBookmarkSection> sections) {
    sections_ = std::move(sections);
    // A stack's hidden pages stay in the accessibility tree: the empty state's texts go
    // with it while bookmarks are listed, or a screen reader reads both.
    if (sections_.empty()) empty_->set_visible(true);
    // A Gtk::Stack switches only to a child that is visible, so the empty page is made visible
    // before this line. It is hidden only after the switch to the list, or the stack would pick
    // another page by itself.
    pages_.set_visible_child(sections_.empty() ? "empty" : "list");
    if (!sections_.empty()) empty_->set_visible(false);
    showSections();
}

// Rebuilds the rows from sections_ instead of patching them, so each list's handlers match the
// cells it was made from. With no sections the box ends up empty, without the usage text.
void FileBookmarksScreen::showSections() {
    // A menu hangs from a row that is about to go.
    if (menu_) {
        menu_->unparent();
        // Unparenting can destroy the popover, and the destructor and showContextMenu both
        // unparent whatever menu_ points to, so the pointer must not outlive it.
        menu_ = nullptr;
    }
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    for (const auto& section : sections_) {
        list_.append(*sectionLabel(section.title(), true));
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        ui::setAccessibleLabel(*list, section.title());
        for (const auto& cell : section.cellModels) {
            auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
            line->set_margin(8);
            auto* image = Gtk::make_managed<Gtk::Image>();
            image->set_from_icon_name(iconNameOf(cell.kind));
            image->set_pixel_size(24);
            // The row itself carries the bookmark's name as its label, so the icon would only add
            // noise to a screen reader.
            ui::hideFromScreenReaders(*image);
            line->append(*image);
            auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            texts->set_valign(Gtk::Align::CENTER);
            auto* title = Gtk::make_managed<Gtk::Label>(cell.name);
            title->set_xalign(0);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            texts->append(*title);
            std::optional<std::string> detail = cell.detailText();
            // For an invalid bookmark this message takes the place of whatever detail the model
            // gives. A cell that still has no detail gets no second line.
            if (cell.kind == FileBookmarkCellModel::Kind::invalid) detail = localized(Localizable::fileBookmarksInvalidBookmarkMessage());
            if (detail) {
                auto* subtitle = Gtk::make_managed<Gtk::Label>(*detail);
                subtitle->set_xalign(0);
                subtitle->set_wrap(true);
                subtitle->add_css_class("dim-label");
                subtitle->add_css_class("caption");
                texts->append(*subtitle);
            }
            line->append(*texts);
            line->set_opacity(cell.opacity());
            row->set_child(*line);
            // GTK does not emit row_activated for a row that cannot be activated, so a click on
            // one that does not highlight opens no preview. Its context menu and Delete key still
            // work, as they hang on controllers of their own.
            row->set_activatable(cell.highlights());
            ui::setAccessibleLabel(*row, cell.name);
            // Copied because `cell` refers into sections_, which setSections replaces, while the
            // handlers below live as long as the row.
            const std::string name = cell.name;
            auto click = Gtk::GestureClick::create();
            click->set_button(GDK_BUTTON_SECONDARY);
            click->signal_pressed().connect([this, row, name](int, double x, double y) { showContextMenu(*row, name, x, y); });
            row->add_controller(click);
            auto keys = Gtk::EventControllerKey::create();
            keys->signal_key_pressed().connect(
                [this, name](guint key, guint, Gdk::ModifierType) {
                    // Returning false passes the key on, so arrows and Tab still move through the
                    // list. Both Delete keys and Backspace remove the bookmark at once, without a
                    // question.
                    if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete && key != GDK_KEY_BackSpace) return false;
                    removeBookmark(name);
                    return true;
                },
                false);
            row->add_controller(keys);
            list->append(*row);
        }
        // The copy keeps the row index and the cells in step even after sections_ has changed. The
        // index counts within this section's list, so 0 is the first bookmark of the section, not
        // of the screen.
        const auto cells = section.cellModels;
        list->signal_row_activated().connect([this, cells](Gtk::ListBoxRow* row) {
            // GTK gives -1 for a row that is no longer in a list; the cast turns that into a huge
            // number, which the bounds check rejects.
            const auto index = static_cast<std::size_t>(row->get_index());
            if (index < cells.size() && cells[index].highlights()) preview(cells[index]);
        });
        list_.append(*list);
        list_.append(*sectionLabel(section.footer(), false));
    }
    if (!sections_.empty()) list_.append(*sectionLabel(localized(Localizable::fileBookmarksUsageDescription()), false));
}

// Each opening makes a new action group, and inserting it under the same prefix replaces the row's
// earlier one. The menu finds "bookmark.remove" by looking up through its parents, so it has to
// hang from the row that holds the group.
void FileBookmarksScreen::showContextMenu(Gtk::Widget& row, const std::string& name, double x, double y) {
    auto actions = Gio::SimpleActionGroup::create();
    // The name taken now: the rows may change before the item is chosen.
    actions->add_action("remove", [this, name] { removeBookmark(name); });
    row.insert_action_group("bookmark", actions);
    auto model = Gio::Menu::create();
    model->append(localized(Localizable::fileBookmarksRemoveSwipeActionTitle()), "bookmark.remove");
    // The earlier menu may hang from another row. Only menu_ remembers it, so it has to be taken
    // off before the pointer is overwritten.
    if (menu_) menu_->unparent();
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
    menu_->set_parent(row);
    menu_->set_has_arrow(false);
    // The rectangle is measured in the parent row, as are the coordinates of the click on that
    // row: a press at 40.7, 12.2 makes the menu point at the pixel 40, 12.
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    windows::namePopover(GTK_POPOVER(menu_->gobj()), name);  // the menu of that bookmark
    menu_->popup();
}

// Does nothing for a cell without a url or while the screen has no window. Turning the path into a
// URI throws when the path is not absolute; that is logged like a failing preview, so neither
// escapes into the signal handler that called.
void FileBookmarksScreen::preview(const FileBookmarkCellModel& cell) {
    auto* window = this->window();
    if (!window || !cell.url) return;
    try {
        web::presentQuickLook(*window, Glib::filename_to_uri(cell.url->string()), false, {});
    } catch (const std::exception& error) {
        std::cerr << "velmora: cannot preview " << cell.url->string() << ": " << error.what() << '\n';
    }
}

// Edits the sections shown instead of reading the store again. sections_ is read when the work
// runs on the main queue, so of two quick removals, A then B, the second starts from a list
// already without A.
void FileBookmarksScreen::removeBookmark(const std::string& name) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto store = store_;
    operationQueue_->addOperation([weak, store, name] {
        store->removeBookmark(name);
        onMain(weak, [name](FileBookmarksScreen& self) { self.setSections(removingFileBookmark(self.sections_, name)); });
    });
}

void FileBookmarksScreen::pickBookmarkType(Gtk::Widget& anchor) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // Makes the handler for either choice: open(true) leads to a folder chooser, open(false) to a
    // file chooser. The question comes first because a GTK file chooser is opened for files or for
    // folders, not both.
    auto open = [weak](bool folder) {
        return [weak, folder] {
            if (auto self = std::static_pointer_cast<FileBookmarksScreen>(weak.lock())) self->openChooser(folder);
        };
    };
    ui::presentActionSheet(anchor, {{localized(Localizable::fileBookmarksTypePickerFolder()),
                                     ui::AlertWindow::Style::defaultAction, open(true)},
                                    {localized(Localizable::fileBookmarksTypePickerFile()),
                                     ui::AlertWindow::Style::defaultAction, open(false)},
                                    {localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel, {}}});
}

void FileBookmarksScreen::openChooser(bool folder) {
    auto* window = this->window();
    if (!window) return;
    const auto title = localized(folder ? Localizable::fileBookmarksTypePickerFolder() : Localizable::fileBookmarksTypePickerFile());
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // Held in chooser_ so that the destructor can close it while it is still open.
    chooser_ = ui::FileChooser::present(
        *window, {.title = title, .action = folder ? Gtk::FileChooser::Action::SELECT_FOLDER : Gtk::FileChooser::Action::OPEN, .multiple = true},
        [weak](std::vector<std::string> paths) {
            auto self = std::static_pointer_cast<FileBookmarksScreen>(weak.lock());
            if (!self) return;
            // The chooser has answered, so the destructor has nothing left to close. With no paths
            // the chain ends here and no bookmark is made.
            self->chooser_.reset();
            // Only the first of several is bookmarked.
            if (!paths.empty()) self->didPickDocument(paths.front());
        });
}

// Makes the bookmark data but does not save it under a name; that waits for the name alert. A
// BookmarkDataError leads to the file-not-found alert and other standard exceptions to the
// unknown-error one, so the specific handler has to come first.
void FileBookmarksScreen::didPickDocument(const std::filesystem::path& url) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto store = store_;
    operationQueue_->addOperation([weak, store, url] {
        BookmarkData data;
        try {
            data = store->createBookmark(url);
        } catch (const platform::BookmarkDataError&) {
            onMain(weak, [](FileBookmarksScreen& self) { self.presentErrorAlert(true); });
            return;
        } catch (const std::exception&) {
            onMain(weak, [](FileBookmarksScreen& self) { self.presentErrorAlert(false); });
            return;
        }
        // The capture is evaluated here, still inside the operation, so the store is asked for its
        // suggestion on the queue and not on the main queue.
        onMain(weak, [data, suggested = store->suggestedNameFromBookmark(data)](FileBookmarksScreen& self) {
            self.presentNameAlert(data, suggested);
        });
    });
}

// Cancel has no handler, so the data made from the pick is simply dropped and no name is stored.
// The data is taken by value because the Save handler needs it after this call has returned.
void FileBookmarksScreen::presentNameAlert(BookmarkData data, std::optional<std::string> suggestedName) {
    auto* window = this->window();
    if (!window) return;
    auto alert = ui::AlertWindow::create(localized(Localizable::fileBookmarksEnterNameAlertTitle()),
                                         localized(Localizable::fileBookmarksEnterNameAlertMessage()));
    alert->addTextField(localized(Localizable::fileBookmarksEnterNameAlertTextFieldPlaceholder()), suggestedName.value_or(""));
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel);
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto store = store_;
    auto queue = operationQueue_;
    // Save works from the captured store and queue, not through the screen; the weak pointer
    // serves only the alert or reload that follows.
    alert->addAction(localized(Localizable::appSaveButtonTitle()), ui::AlertWindow::Style::defaultAction,
                     [weak, store, queue, data, suggestedName](const std::vector<std::string>& texts) {
                         // Taken as typed: only an empty name stores nothing.
                         if (texts.empty() || texts.front().empty()) return;
                         const std::string name = texts.front();
                         queue->addOperation([weak, store, data, suggestedName, name] {
                             // The check and the write share one operation on a queue that runs
                             // one at a time, so no other operation of this screen can take the
                             // name between them.
                             if (store->bookmarkExists(name)) {
                                 onMain(weak, [data, suggestedName, name](FileBookmarksScreen& self) {
                                     self.presentNameExistsAlert(data, suggestedName, name);
                                 });
                                 return;
                             }
                             // The source marks the bookmark as the app's own, which decides its
                             // group in the list. The reload then shows it resolved like the
                             // others.
                             store->setBookmark(data, name, FileBookmarkSource::hostApp);
                             onMain(weak, [](FileBookmarksScreen& self) { self.reloadBookmarks(); });
                         });
                     });
    alert->present(ui::topWindow(*window));
}

// Nothing has been stored when this appears, and the data is passed along so the file need not be
// picked again. If "report" was suggested and the taken name "notes" was typed, the message speaks
// of "notes" and the next name field starts with "report".
void FileBookmarksScreen::presentNameExistsAlert(BookmarkData data, std::optional<std::string> suggestedName,
                                                 const std::string& name) {
    auto* window = this->window();
    if (!window) return;
    auto alert = ui::AlertWindow::create(
        localized(Localizable::fileBookmarksNameAlreadyExistsAlertTitle()),
        localizedFormat(Localizable::fileBookmarksNameAlreadyExistsAlertMessageFormat(), {name}));
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // Offered again with the first suggestion, not with the name that was taken.
    alert->addAction(localized(Localizable::fileBookmarksNameAlreadyExistsAlertChooseAnotherNameButtonTitle()),
                     ui::AlertWindow::Style::defaultAction, std::function<void()>([weak, data, suggestedName] {
                         if (auto self = std::static_pointer_cast<FileBookmarksScreen>(weak.lock()))
                             self->presentNameAlert(data, suggestedName);
                     }));
    alert->present(ui::topWindow(*window));
}

// The flag picks the title and the message together. The only action dismisses the alert; no name
// was stored, so adding starts over from the add button.
void FileBookmarksScreen::presentErrorAlert(bool fileNotFound) {
    auto* window = this->window();
    if (!window) return;
    auto alert = ui::AlertWindow::create(
        localized(fileNotFound ? Localizable::fileBookmarksFailedAddingBookmarkFileNotFoundErrorAlertTitle()
                               : Localizable::fileBookmarksFailedAddingBookmarkUnknownErrorAlertTitle()),
        localized(fileNotFound ? Localizable::fileBookmarksFailedAddingBookmarkFileNotFoundErrorAlertMessage()
                               : Localizable::fileBookmarksFailedAddingBookmarkUnknownErrorAlertMessage()));
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(*window));
}

}  // namespace velmora

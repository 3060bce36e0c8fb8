/*
 * Builds the browser's index screen and keeps its list in step with the parsed index, the search
 * and the settings. Results from the parser, the settings store and the search worker come back
 * over the main queue with a weak pointer to alive_, so one that arrives after the screen has gone
 * is dropped. They change model_ first, and reloadTable then rebuilds the rows from it, along with
 * the row table that activation and the copy menu read. A page to open at the start waits until
 * the index has loaded and the window is visible, whichever comes last.
 */
#include "Velmora/documentation/DocumentationScreen.h"

#include "Velmora/documentation/DocumentationCells.h"
#include "Velmora/documentation/DocumentationDetailsScreen.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"

#include "platform/MainQueue.h"

#include <iostream>

namespace velmora {

namespace {

// One handler shared by all the screens, built on first use. It is empty until the app sets it,
// and that emptiness is what supportsMultipleWindows reports.
DocumentationScreen::NewWindowHandler& newWindowHandler() {
    static DocumentationScreen::NewWindowHandler handler;
    return handler;
}

}  // namespace

// Runs the searches on the updater's worker thread: it keeps the list a refinement
// narrows, and hands every result to the main thread, where the screen (if still
// there) shows it.
class DocumentationScreen::SearchDelegate : public QueuedSearchResultsUpdatingDelegate {
public:
    explicit SearchDelegate(std::weak_ptr<DocumentationScreen*> screen) : screen_(std::move(screen)) {}
    DocumentationSearch search;
    std::atomic<bool> showsDeprecatedAPIs = false;

    // showsDeprecatedAPIs is atomic because settingsDidChange writes it on the main thread while a
    // search may be reading it here.
    void queuedSearchResultsUpdating(QueuedSearchResultsUpdating&, const std::string& query, bool isRefinement) override {
        deliver(search.search(query, isRefinement, showsDeprecatedAPIs));
    }
    void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating&) override {
        search.clear();
        deliver({});
    }

private:
    // Locking screen_ keeps only the small block with the raw pointer alive, not the screen
    // itself. The check and the use are therefore in one main-queue task, and the screen has to be
    // destroyed on that thread too.
    void deliver(std::vector<DocumentationIndexEntry> result) {
        platform::MainQueue::async([screen = screen_, result = std::move(result)]() mutable {
            auto alive = screen.lock();
            if (!alive) return;
            (*alive)->model_.setSearchResult(std::move(result));
            (*alive)->reloadTable();
        });
    }
    std::weak_ptr<DocumentationScreen*> screen_;
};

void dismissPresentationHolding(ui::Screen& screen) {
    auto* window = screen.window();
    auto* parent = window ? window->get_transient_for() : nullptr;
    if (!parent) return;
    // The presentation is looked up through the parent window, so its window is compared with this
    // one before dismissing; otherwise a different sheet shown over the same parent could be
    // closed.
    if (auto* shown = ui::presentedOn(*parent); shown && &shown->window() == window) shown->dismiss();
}

void DocumentationScreen::setNewWindowHandler(NewWindowHandler handler) { newWindowHandler() = std::move(handler); }

bool DocumentationScreen::supportsMultipleWindows() { return bool(newWindowHandler()); }

void DocumentationScreen::openNewWindow(const std::optional<std::string>& url) {
    if (auto& handler = newWindowHandler()) handler(url);
}

std::shared_ptr<DocumentationScreen> DocumentationScreen::create(CloseButton closeButton, bool allowOpeningInNewWindow,
                                                                                std::optional<InitialDisplay> initialDisplay,
                                                                                std::filesystem::path directory) {
    // The constructor is private, which rules out make_shared. Loading starts only after it, when
    // the widgets and alive_ that the callbacks rely on are complete.
    std::shared_ptr<DocumentationScreen> screen(
        new DocumentationScreen(closeButton, allowOpeningInNewWindow, std::move(initialDisplay), std::move(directory)));
    screen->viewDidLoad();
    return screen;
}

DocumentationScreen::DocumentationScreen(CloseButton closeButton, bool allowOpeningInNewWindow,
                                                         std::optional<InitialDisplay> initialDisplay, std::filesystem::path directory)
    : ui::Screen(localized(Localizable::documentationTitle())),
      closeButton_(closeButton),
      allowOpeningInNewWindow_(allowOpeningInNewWindow),
      initialDisplay_(std::move(initialDisplay)),
      parser_(std::move(directory)),
      queuedSearchResultsUpdating_(QueuedSearchResultsUpdating::create()),
      alive_(std::make_shared<DocumentationScreen*>(this)) {
    root_.add_css_class("documentation-index");
    // The search matches the pages' titles, not their texts: the field says so before a
    // search for words of a text finds nothing.
    searchEntry_.property_placeholder_text() = localized(Localizable::documentationSearchPlaceholder());
    ui::setAccessibleLabel(searchEntry_, localized(Localizable::documentationSearchKeyCommandTitle()));
    searchEntry_.set_hexpand(true);
    searchBar_.set_child(searchEntry_);
    searchBar_.connect_entry(searchEntry_);
    searchBar_.set_show_close_button(false);
    // Typing anywhere on the screen starts a search.
    searchBar_.set_key_capture_widget(root_);
    root_.append(searchBar_);

    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.add_css_class("documentation-list");
    ui::setAccessibleLabel(list_, localized(Localizable::documentationTitle()));
    // Said instead of an empty list when a search matches nothing.
    noResults_.set_label(localized(Localizable::documentationNoResultsTitle()));
    noResults_.add_css_class("dim-label");
    noResults_.add_css_class("title-2");
    noResults_.set_margin_top(40);
    // The list box offers its placeholder whenever it has no visible rows, which is also the case
    // before the index has loaded. The label's own visibility is therefore kept separately, and
    // reloadTable turns it on only when the model reports a search without results.
    noResults_.set_visible(false);
    list_.set_placeholder(noResults_);
    scroller_.set_child(list_);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    content_.append(scroller_);
    letterIndex_.add_css_class("documentation-letter-index");
    letterIndex_.set_valign(Gtk::Align::CENTER);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string title(1, letter);
        auto* button = Gtk::make_managed<Gtk::Button>(title);
        button->add_css_class("flat");
        // A click on a letter leaves the keyboard focus where it was, for example in the search
        // field.
        button->set_focus_on_click(false);
        ui::setAccessibleLabel(*button, localizedFormat(Localizable::documentationSectionIndexFormat(), {title}));
        button->signal_clicked().connect([this, title] { scrollToSection(title); });
        letterIndex_.append(*button);
    }
    content_.append(letterIndex_);
    root_.append(content_);

    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        const int index = row ? row->get_index() : -1;
        // The guide's row has no entry in rowEntries_, so it must be tested before the next check,
        // which ignores rows without one.
        if (index == 0 && guideRow_) return showPage(*guideRow_, std::nullopt);
        if (index < 0 || size_t(index) >= rowEntries_.size() || !rowEntries_[size_t(index)]) return;
        auto [section, item] = *rowEntries_[size_t(index)];
        if (auto entry = model_.entry(section, item)) showPage(*entry, std::nullopt);
    });
    // The rows' menu (right click or long press): Copy, for an entry with a declaration to copy.
    auto menuAt = [this](double y) {
        // The gestures are attached to list_, so y is already in the list's coordinates. Below the
        // last row there is no row, the index becomes -1 and no menu opens.
        auto* row = list_.get_row_at_y(int(y));
        const int index = row ? row->get_index() : -1;
        if (index < 0 || size_t(index) >= rowEntries_.size() || !rowEntries_[size_t(index)]) return;
        auto [section, item] = *rowEntries_[size_t(index)];
        auto entry = model_.entry(section, item);
        if (entry && entry->copyDecleration) presentCopyMenu(*row, *entry->copyDecleration);
    };
    auto menuClick = Gtk::GestureClick::create();
    menuClick->set_button(GDK_BUTTON_SECONDARY);
    menuClick->signal_pressed().connect([menuAt](int, double, double y) { menuAt(y); });
    list_.add_controller(menuClick);
    auto longPress = Gtk::GestureLongPress::create();
    longPress->signal_pressed().connect([menuAt](double, double y) { menuAt(y); });
    list_.add_controller(longPress);

    if (closeButton_ == CloseButton::dismiss) {
        closeButtonWidget_.set_label(localized(Localizable::appCloseButtonTitle()));
        closeButtonWidget_.add_css_class("suggested-action");
        closeButtonWidget_.signal_clicked().connect([this] { close(); });
        addStartButton(closeButtonWidget_);
    }
    searchButton_.set_icon_name("system-search-symbolic");
    ui::labelIconButton(searchButton_, localized(Localizable::documentationSearchKeyCommandTitle()));
    // Bound both ways, so the button also follows when typing or Escape opens or closes the bar.
    // searchModeChanged then needs to listen to the bar alone.
    Glib::Binding::bind_property(searchButton_.property_active(), searchBar_.property_search_mode_enabled(),
                                 Glib::Binding::Flags::BIDIRECTIONAL);
    addEndButton(searchButton_);
    // shared_from_this throws while no shared_ptr owns the screen, as is the case during
    // construction, so it is called inside the closure when the settings are made. The window
    // handler is also asked then, so one set after this screen was built still counts.
    moreButton_.makeSettings = [this] {
        auto settings = std::make_unique<DocumentationSettingsScreen>(false, allowOpeningInNewWindow_ && supportsMultipleWindows());
        settings->delegate = std::dynamic_pointer_cast<DocumentationScreen>(shared_from_this());
        return settings;
    };
    addEndButton(moreButton_);

    searchBar_.property_search_mode_enabled().signal_changed().connect([this] { searchModeChanged(); });
    searchEntry_.signal_search_changed().connect([this] { searchTextChanged(); });
    installShortcuts();
}

DocumentationScreen::~DocumentationScreen() {
    // Both sources are cut off before the members go. Tasks already waiting in the main queue find
    // alive_ expired and do nothing.
    settingsNotificationToken_.invalidate();
    queuedSearchResultsUpdating_->setDelegate({});
}

void DocumentationScreen::viewDidLoad() {
    showsDeprecatedAPIs_ = settingsStore_.showsDeprecatedAPIs();
    // The delegate has to exist before the subscription and the parse are started, because
    // settingsDidChange and indexDidLoad dereference it without a check. The setting is read
    // earlier still, so that the first notification has a value to compare with.
    searchDelegate_ = std::make_shared<SearchDelegate>(alive_);
    searchDelegate_->showsDeprecatedAPIs = showsDeprecatedAPIs_;
    queuedSearchResultsUpdating_->setDelegate(searchDelegate_);
    // Changes may come from any thread (or process): act on the main thread.
    settingsNotificationToken_ = settingsStore_.subscribeToChanges([weak = std::weak_ptr(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->settingsDidChange();
        });
    });
    parser_.parse([weak = std::weak_ptr(alive_)](DocumentationIndexParser::Result result) {
        platform::MainQueue::async([weak, result = std::move(result)]() mutable {
            if (auto alive = weak.lock()) (*alive)->indexDidLoad(std::move(result));
        });
    });
}

void DocumentationScreen::indexDidLoad(DocumentationIndexParser::Result result) {
    if (auto* error = std::get_if<DocumentationIndexParserError>(&result)) {
        std::cout << "velmora: cannot load the documentation index: " << error->what() << std::endl;
        // The alert goes where the user is once a presented browser has gone.
        Gtk::Window* window = this->window();
        // Chosen before close() is called, while the window still has its parent link. A
        // documentation window or a pushed screen shows the alert over its own window; without any
        // window the failure is only logged.
        Gtk::Window* parent = window && closeButton_ == CloseButton::dismiss && window->get_transient_for()
                                  ? window->get_transient_for()
                                  : window;
        if (closeButton_ == CloseButton::dismiss) close();
        if (!parent) return;
        auto alert = ui::AlertWindow::create(localized(Localizable::documentationFailedLoadingIndexAlertTitle()),
                                             localized(Localizable::documentationFailedLoadingIndexAlertMessage()));
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
        alert->present(ui::topWindow(*parent));
        return;
    }
    auto loaded = std::get<DocumentationIndexParserResult>(std::move(result));
    // The entries are handed to the search before loaded is moved into the model, since its
    // contents cannot be relied on after the move.
    searchDelegate_->search.setEntries(loaded.allEntries);
    model_.setParserResult(std::move(loaded));
    reloadContent();
    performInitialDisplayIfNeeded();
}

void DocumentationScreen::viewDidAppear() { performInitialDisplayIfNeeded(); }

void DocumentationScreen::settingsDidChange() {
    const bool shows = settingsStore_.showsDeprecatedAPIs();
    // A notification that leaves this setting as it was must not rebuild the list. When it did
    // change, the worker's copy is updated before the reload, so searches that start later use the
    // new value.
    if (shows == showsDeprecatedAPIs_) return;
    showsDeprecatedAPIs_ = shows;
    searchDelegate_->showsDeprecatedAPIs = shows;
    reloadContent();
}

void DocumentationScreen::reloadContent() {
    // No text means that search is off, while an open search with an empty field passes an empty
    // string. The model is told the two cases apart.
    std::optional<std::string> text;
    if (model_.isSearchActive()) text = std::string(searchEntry_.get_text());
    model_.reloadContent(showsDeprecatedAPIs_, text);
    // The next refinement narrows what is shown now.
    searchDelegate_->search.replaceResult(model_.searchResult());
    reloadTable();
}

// Rebuilds the rows and rowEntries_ together: one push goes with each append, so a row's index in
// the list is also its index in the vector. With the guide shown and a first section headed A that
// has two entries, the rows are guide, header, entry, entry, and rowEntries_ holds none, none, (0,
// 0), (0, 1). An append without its push would make later rows open the wrong entry.
void DocumentationScreen::reloadTable() {
    while (auto* row = list_.get_row_at_index(0)) list_.remove(*row);
    rowEntries_.clear();
    // These are plain pointers to the rows just removed, so they must not outlive them here.
    headerRows_.clear();
    guideRow_ = model_.guideEntry();
    if (guideRow_) {
        list_.append(*makeDocumentationIndexCell(documentationIndexRowContent(*guideRow_)));
        rowEntries_.push_back(std::nullopt);
    }
    for (size_t section = 0; section < model_.numberOfSections(); ++section) {
        if (auto header = model_.sectionHeader(section)) {
            auto* row = makeDocumentationIndexHeaderView(*header);
            list_.append(*row);
            rowEntries_.push_back(std::nullopt);
            headerRows_.emplace_back(*header, row);
        }
        for (size_t item = 0; item < model_.numberOfRows(section); ++item) {
            list_.append(*makeDocumentationIndexCell(documentationIndexRowContent(*model_.entry(section, item))));
            rowEntries_.push_back(std::make_pair(section, item));
        }
    }
    letterIndex_.set_visible(!model_.sectionIndexTitles().empty());
    noResults_.set_visible(model_.showsNoResults(searchEntry_.get_text()));
}

void DocumentationScreen::searchModeChanged() {
    const bool active = searchBar_.get_search_mode();
    // The model has to know the mode before reloadContent runs, which asks it whether the field's
    // text counts.
    model_.setSearchActive(active);
    if (active) {
        searchEntry_.grab_focus();
    } else {
        searchEntry_.set_text("");
    }
    reloadContent();
}

void DocumentationScreen::searchTextChanged() {
    // Text typed before the index has loaded starts no search, but it is not lost: indexDidLoad
    // calls reloadContent, which passes the field's text to the model.
    if (!model_.hasLoadedIndex()) return;
    const std::string text = searchEntry_.get_text();
    // An emptied field is sent as no query rather than as a search for an empty string.
    queuedSearchResultsUpdating_->updateSearchResults(text.empty() ? std::nullopt : std::optional(text));
}

void DocumentationScreen::performInitialDisplayIfNeeded() {
    // Called both when the index loads and when the screen appears, and the call that comes too
    // early simply returns. The stack is required because showPage would otherwise drop the
    // request silently.
    if (havePerformedInitialDisplay_ || !model_.hasLoadedIndex() || !initialDisplay_ || !navigationStack()) return;
    auto* window = this->window();
    if (!window || !window->get_visible()) return;
    // Set before the lookup, so a target that the index does not contain is not tried again at the
    // next appearance.
    havePerformedInitialDisplay_ = true;
    if (auto target = model_.initialDisplayTarget(*initialDisplay_)) showPage(target->entry, target->methodOrPropertyName);
}

void DocumentationScreen::showPage(const DocumentationIndexEntry& entry, std::optional<std::string> methodOrPropertyName) {
    auto* stack = navigationStack();
    if (!stack) return;
    std::optional<DocumentationDetailsScreen::InitialDisplay> display;
    if (methodOrPropertyName) display = DocumentationDetailsScreen::InitialDisplay{*methodOrPropertyName};
    // The page is read from the same directory as the index, because its ids are only meaningful
    // there. It gets a hide button only inside a presented browser.
    stack->push(DocumentationDetailsScreen::create(entry.title, entry.pageId, entry.pageEntryId,
                                                           closeButton_ == CloseButton::dismiss, allowOpeningInNewWindow_, display,
                                                           parser_.directory()));
}

void DocumentationScreen::scrollToSection(const std::string& letter) {
    const int section = model_.sectionForSectionIndexTitle(letter);
    if (section < 0) return;
    for (const auto& [title, row] : headerRows_) {
        if (title != letter) continue;
        double x = 0, y = 0;
        // The header's top in list coordinates serves as the scroll offset. The adjustment limits
        // it to its range, so a header near the end may stop below the top edge.
        if (row->translate_coordinates(list_, 0, 0, x, y)) scroller_.get_vadjustment()->set_value(y);
    }
}

void DocumentationScreen::presentCopyMenu(Gtk::Widget& row, const std::string& text) {
    // The text is captured by value, as the caller's entry is a local that is gone by the time
    // Copy is chosen.
    ui::presentActionSheet(row, {{localized(Localizable::staticMenuCopyTitle()), ui::AlertWindow::Style::defaultAction, [this, text] { root_.get_clipboard()->set_text(text); }}});
}

void DocumentationScreen::installShortcuts() {
    auto controller = Gtk::ShortcutController::create();
    // Managed scope hands the shortcuts to the enclosing window, so they work wherever the focus
    // is in it and not just inside root_.
    controller->set_scope(Gtk::ShortcutScope::MANAGED);
    auto add = [&](const char* trigger, std::function<void()> action) { ui::addShortcut(*controller, trigger, std::move(action)); };
    add("<Control>d", [this] { activateSearch(); });
    // A presented browser already closes on Escape; a window of its own closes here.
    if (closeButton_ == CloseButton::closeScene) add("Escape", [this] { close(); });
    root_.add_controller(controller);
}

void DocumentationScreen::close() {
    auto* window = this->window();
    if (!window) return;
    switch (closeButton_) {
    // A pushed screen owns neither the window nor a presentation, so there is nothing for it to
    // close.
    case CloseButton::none: return;
    case CloseButton::dismiss: dismissPresentationHolding(*this); return;
    case CloseButton::closeScene: window->close(); return;
    }
}

void DocumentationScreen::activateSearch() {
    searchBar_.set_search_mode(true);
    // Setting a mode that is already on raises no change signal, so searchModeChanged would not
    // bring the focus back to the field.
    searchEntry_.grab_focus();
}

void DocumentationScreen::openInNewWindow() {
    openNewWindow(std::nullopt);
    // A presented browser gives way to the new window, while one that is pushed or has its own
    // window stays open.
    if (closeButton_ == CloseButton::dismiss) close();
}

void DocumentationScreen::documentationSettingsScreen(DocumentationSettingsScreen&,
                                                                      DocumentationSettingsModel::ButtonCell button) {
    if (button != DocumentationSettingsModel::ButtonCell::openInNewWindow) return;
    // The action runs only after the menu has closed, by which time the screen may be gone, hence
    // the weak pointer.
    moreButton_.closeThen([weak = std::weak_ptr(alive_)] {
        if (auto alive = weak.lock()) (*alive)->openInNewWindow();
    });
}

}  // namespace velmora

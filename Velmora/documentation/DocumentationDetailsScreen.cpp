/*
 * Shows one documentation page as a list of rows and opens its nested entries as further screens
 * of the same kind. A page comes from the parser, or is handed over by the screen that opened it;
 * either way it reaches install() on the main loop, which fills the model, rebuilds the rows and
 * follows a requested initial entry. Two vectors run parallel to the list and map a row's index to
 * its entry and its copy text. Callbacks that can outlive the screen hold a weak reference to
 * `alive_` and do nothing once it has expired.
 */
#include "Velmora/documentation/DocumentationDetailsScreen.h"

#include "Velmora/documentation/DocumentationCells.h"
#include "Velmora/documentation/DocumentationScreen.h"
#include "Velmora/documentation/model/DocumentationHTML.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"

#include "platform/MainQueue.h"

#include <giomm/appinfo.h>

#include <iostream>

namespace velmora {

// Loads the page by its ids. The screen is returned before the page is there, with an empty list
// until obtain() delivers; if loading fails, failed() takes the screen off its stack again.
std::shared_ptr<DocumentationDetailsScreen> DocumentationDetailsScreen::create(
    const std::string& title, std::int64_t pageId, std::int64_t pageEntryId, bool showsHideButton, bool allowOpeningInNewWindow,
    std::optional<InitialDisplay> initialDisplay, std::filesystem::path directory) {
    std::shared_ptr<DocumentationDetailsScreen> screen(new DocumentationDetailsScreen(
        title, showsHideButton, allowOpeningInNewWindow, std::move(initialDisplay), std::move(directory)));
    screen->obtain(pageId, pageEntryId);
    return screen;
}

// Shows a page that is already at hand, such as a nested entry, without using the parser. The
// queued block holds the screen strongly, so it stays alive until its page is installed.
std::shared_ptr<DocumentationDetailsScreen> DocumentationDetailsScreen::create(
    const std::string& title, DocumentationDetails details, bool showsHideButton, bool allowOpeningInNewWindow,
    std::optional<InitialDisplay> initialDisplay, std::filesystem::path directory) {
    std::shared_ptr<DocumentationDetailsScreen> screen(new DocumentationDetailsScreen(
        title, showsHideButton, allowOpeningInNewWindow, std::move(initialDisplay), std::move(directory)));
    // Installed from the main loop, as a loaded page would be: the opener pushes first.
    platform::MainQueue::async([screen, details = std::move(details)]() mutable {
        // Has to come before install(): the rows are built in there and read `descriptionMarkup_`,
        // and `details` is moved from by the call.
        if (details.description) screen->descriptionMarkup_ = documentationMarkupFromHTML(*details.description);
        screen->install(std::move(details));
    });
    return screen;
}

// `parser_` copies the directory before `directory_` moves it away. Members are initialized in the
// order of their declaration, so `parser_` has to stay declared ahead of `directory_`, or it would
// get an emptied path.
DocumentationDetailsScreen::DocumentationDetailsScreen(const std::string& title, bool showsHideButton,
                                                                       bool allowOpeningInNewWindow,
                                                                       std::optional<InitialDisplay> initialDisplay,
                                                                       std::filesystem::path directory)
    : ui::Screen(title),
      parser_(directory),
      directory_(std::move(directory)),
      showsHideButton_(showsHideButton),
      allowOpeningInNewWindow_(allowOpeningInNewWindow),
      initialDisplay_(std::move(initialDisplay)),
      alive_(std::make_shared<DocumentationDetailsScreen*>(this)) {
    // The bar's title fades in once the header, which shows the name, has scrolled away.
    titleLabel_.set_text(title);
    titleLabel_.add_css_class("title");
    // Opacity is used rather than visibility, so the title keeps its place in the bar while it
    // can't be seen.
    titleLabel_.set_opacity(0);
    setTitleWidget(&titleLabel_);
    // The settings are built when asked for, not here: shared_from_this() works only once a
    // shared_ptr owns the screen, which is not yet so inside the constructor. The second argument
    // is true only if this screen allows a new window and the application supports several.
    moreButton_.makeSettings = [this] {
        auto settings = std::make_unique<DocumentationSettingsScreen>(true, allowOpeningInNewWindow_ &&
                                                                                        DocumentationScreen::supportsMultipleWindows());
        settings->delegate = std::dynamic_pointer_cast<DocumentationDetailsScreen>(shared_from_this());
        return settings;
    };
    addEndButton(moreButton_);
    if (showsHideButton_) {
        hideButton_.set_icon_name("go-down-symbolic");
        ui::labelIconButton(hideButton_, localized(Localizable::documentationDetailsHideKeyCommandTitle()));
        hideButton_.signal_clicked().connect([this] { close(); });
        addEndButton(hideButton_);
    }

    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.add_css_class("documentation-details");
    list_.set_margin_bottom(15);
    ui::setAccessibleLabel(list_, title);
    // Headings, footers, info rows and the page header have a null entry in `rowDetails_`, so
    // activating one does nothing. The bounds check covers an index with no entry in the vector.
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        const int index = row ? row->get_index() : -1;
        if (index >= 0 && size_t(index) < rowDetails_.size() && rowDetails_[size_t(index)]) push(*rowDetails_[size_t(index)]);
    });
    // The rows' menu (right click or long press): Copy, for a row with a declaration to copy.
    auto menuAt = [this](double y) {
        // The gestures sit on the list, not on each row, so they survive a rebuild of the rows;
        // the row is looked up from the y position at the time of the click. Below the last row
        // there is none, and no menu opens.
        auto* row = list_.get_row_at_y(int(y));
        const int index = row ? row->get_index() : -1;
        if (index >= 0 && size_t(index) < rowCopyTexts_.size() && rowCopyTexts_[size_t(index)])
            presentCopyMenu(*row, *rowCopyTexts_[size_t(index)]);
    };
    auto menuClick = Gtk::GestureClick::create();
    menuClick->set_button(GDK_BUTTON_SECONDARY);
    menuClick->signal_pressed().connect([menuAt](int, double, double y) { menuAt(y); });
    list_.add_controller(menuClick);
    auto longPress = Gtk::GestureLongPress::create();
    longPress->signal_pressed().connect([menuAt](double, double y) { menuAt(y); });
    list_.add_controller(longPress);
    scroller_.set_child(list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.get_vadjustment()->signal_value_changed().connect([this] {
        titleLabel_.set_opacity(DocumentationDetailsModel::showsTitle(scroller_.get_vadjustment()->get_value()) ? 1 : 0);
    });

    // The change is handled in a later turn of the main loop, and the screen may be gone by then.
    // That is why the weak reference is locked inside the queued block and not when the
    // notification arrives.
    settingsNotificationToken_ = settingsStore_.subscribeToChanges([weak = std::weak_ptr(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->updateActiveDocumentationDetails();
        });
    });
}

// Ends the settings subscription. A block that was queued before this finds `alive_` expired and
// returns.
DocumentationDetailsScreen::~DocumentationDetailsScreen() { settingsNotificationToken_.invalidate(); }

// Runs in two steps: the parser's callback converts the description on its own thread, then a
// block on the main loop touches the screen. Only the weak reference, the result and the markup
// cross over, so nothing of the screen is used off the main thread.
void DocumentationDetailsScreen::obtain(std::int64_t pageId, std::int64_t pageEntryId) {
    parser_.parse(pageId, pageEntryId, [weak = std::weak_ptr(alive_)](DocumentationPageParser::Result result) {
        // The description is converted here, off the main thread, once per page.
        std::optional<std::string> markup;
        // The markup is made from the page while `result` still holds it; the block below moves
        // `result` away. An error, or a page without a description, leaves the markup empty.
        if (auto* page = std::get_if<DocumentationDetails>(&result); page && page->description)
            markup = documentationMarkupFromHTML(*page->description);
        platform::MainQueue::async([weak, result = std::move(result), markup = std::move(markup)]() mutable {
            auto alive = weak.lock();
            if (!alive) return;
            // A failed load ends here, so the std::get below is reached only when the result holds
            // a page.
            if (auto* error = std::get_if<DocumentationPageParserError>(&result)) return (*alive)->failed(*error);
            (*alive)->descriptionMarkup_ = std::move(markup);
            (*alive)->install(std::get<DocumentationDetails>(std::move(result)));
        });
    });
}

// The order matters: the table is built from the model, and the initial entry is searched for in
// it. The setting for deprecated entries is read afresh here and again at each settings change.
void DocumentationDetailsScreen::install(DocumentationDetails page) {
    model_.install(std::move(page), settingsStore_.showsDeprecatedAPIs());
    reloadTable();
    performInitialDisplay();
}

void DocumentationDetailsScreen::failed(const DocumentationPageParserError& error) {
    std::cout << "velmora: cannot load the documentation page: " << error.what() << std::endl;
    // The window is fetched before the pop, since afterwards this screen is no longer on the stack
    // and may not find it. `keep` holds the screen alive in case the stack had the last reference.
    Gtk::Window* window = this->window();
    auto keep = shared_from_this();
    // Pops only if this screen is on top; otherwise the pop would remove a different page that was
    // opened meanwhile.
    if (auto* stack = navigationStack(); stack && &stack->top() == this) stack->pop();
    if (!window) return;
    auto alert = ui::AlertWindow::create(localized(Localizable::documentationDetailsFailedLoadingDetailsAlertTitle()),
                                         localized(Localizable::documentationDetailsFailedLoadingDetailsAlertMessage()));
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(*window));
}

// Rebuilds the rows from the model without running the initial display again, so a changed setting
// doesn't push the requested entry a second time.
void DocumentationDetailsScreen::updateActiveDocumentationDetails() {
    model_.updateActive(settingsStore_.showsDeprecatedAPIs());
    reloadTable();
}

// Builds the whole list anew. The pointers in `rowDetails_` come from `model_`, so each change to
// the model has to be followed by this call before a row can be activated.
void DocumentationDetailsScreen::reloadTable() {
    while (auto* row = list_.get_row_at_index(0)) list_.remove(*row);
    rowDetails_.clear();
    rowCopyTexts_.clear();
    // Every row has to go through here, as this keeps the list and both vectors in step. A section
    // with a title, two nested entries and a footer, placed first, takes indexes 0 to 3 with
    // details null, first, second, null; activating row 2 then opens the second entry.
    auto append = [this](Gtk::ListBoxRow* row, const DocumentationDetails* details, std::optional<std::string> copy) {
        list_.append(*row);
        rowDetails_.push_back(details);
        rowCopyTexts_.push_back(std::move(copy));
    };
    const size_t sections = model_.numberOfSections();
    for (size_t section = 0; section < sections; ++section) {
        if (auto title = model_.sectionTitle(section)) append(makeDocumentationDetailsSectionHeaderView(*title), nullptr, std::nullopt);
        for (size_t item = 0; item < model_.numberOfRows(section); ++item) {
            switch (model_.rowKind(section)) {
            case DocumentationDetailsModel::RowKind::header: {
                // The callback is stored in the row's gestures, so it holds the screen weakly and
                // asks the model for the copy text at the time of the click. The row gets no copy
                // text in `rowCopyTexts_`: its menu opens from the declaration box, not from the
                // list's own gestures.
                std::weak_ptr<DocumentationDetailsScreen*> weak = alive_;
                append(makeDocumentationDetailsHeaderCell(documentationHeaderContent(*model_.active()), descriptionMarkup_,
                                                          [weak](Gtk::Widget& anchor) {
                                                              auto alive = weak.lock();
                                                              if (!alive || !(*alive)->model_.active()) return;
                                                              if (auto copy = (*alive)->model_.active()->copyDecleration)
                                                                  (*alive)->presentCopyMenu(anchor, *copy);
                                                          }),
                       nullptr, std::nullopt);
                break;
            }
            case DocumentationDetailsModel::RowKind::info:
                append(makeDocumentationDetailsInfoCell(*model_.info(section, item)), nullptr, model_.rowCopyText(section, item));
                break;
            case DocumentationDetailsModel::RowKind::nestedDetails: {
                // The same entry gives the row its content and is kept as the target to push when
                // the row is activated.
                const auto* entry = model_.nestedDetails(section, item);
                append(makeDocumentationDetailsNestedDetailsCell(documentationNestedRowContent(*entry)), entry,
                       model_.rowCopyText(section, item));
                break;
            }
            }
        }
        if (model_.footerHeight(section) > 0) append(makeDocumentationDetailsSectionFooterView(), nullptr, std::nullopt);
    }
}

// Runs after a page is installed. If the screen has already appeared, the entry is pushed at once;
// if not, a copy waits for viewDidAppear(). Without a matching method or property the page simply
// stays as it is.
void DocumentationDetailsScreen::performInitialDisplay() {
    if (!initialDisplay_ || !model_.active()) return;
    const auto* target = model_.initialDisplayTarget(initialDisplay_->methodOrPropertyName);
    if (!target) {
        detailsForInitialDisplay_.reset();
    } else if (!haveViewAppeared_) {
        detailsForInitialDisplay_ = *target;
    } else {
        push(*target);
    }
}

// Only the first appearance with a window counts. If the page arrives later than that,
// `haveViewAppeared_` makes performInitialDisplay() push the entry itself, so it is opened in
// either order of events.
void DocumentationDetailsScreen::viewDidAppear() {
    if (!haveViewAppeared_ && window()) {
        haveViewAppeared_ = true;
        if (detailsForInitialDisplay_) {
            auto target = std::move(*detailsForInitialDisplay_);
            // Cleared before the push, so coming back to this page doesn't open the entry once
            // more.
            detailsForInitialDisplay_.reset();
            push(target);
        }
    }
}

// `entry` usually lies inside this screen's model; create() takes it by value, so the new screen
// has its own copy and doesn't depend on this one's. It gets no initial display, which would make
// it jump on to a further entry.
void DocumentationDetailsScreen::push(const DocumentationDetails& entry) {
    auto* stack = navigationStack();
    if (!stack) return;
    stack->push(create(entry.shortName, entry, showsHideButton_, allowOpeningInNewWindow_, std::nullopt, directory_));
}

// The text is captured by value, so the action copies what the row showed when the menu opened,
// even if the rows are rebuilt while it is up.
void DocumentationDetailsScreen::presentCopyMenu(Gtk::Widget& anchor, const std::string& text) {
    ui::presentActionSheet(anchor, {{localized(Localizable::staticMenuCopyTitle()), ui::AlertWindow::Style::defaultAction, [this, text] { scroller_.get_clipboard()->set_text(text); }}});
}

void DocumentationDetailsScreen::close() { dismissPresentationHolding(*this); }

void DocumentationDetailsScreen::shareURL() {
    // Before a page is loaded there is no link to share, and the request is dropped silently.
    if (!model_.active()) return;
    const std::string url = model_.active()->url;
    // The desktop's share sheet: copy the link, or open it in the browser.
    ui::presentActionSheet(moreButton_, {{localized(Localizable::documentationDetailsCopyLinkTitle()), ui::AlertWindow::Style::defaultAction,
                                          [this, url] { scroller_.get_clipboard()->set_text(url); }},
                                         {localized(Localizable::documentationDetailsOpenInBrowserTitle()), ui::AlertWindow::Style::defaultAction, [url] {
                                              try {
                                                  // Throws a Glib::Error if the link can't be opened;
                                                  // it is caught here and only logged, with no alert
                                                  // to the user.
                                                  Gio::AppInfo::launch_default_for_uri(url);
                                              } catch (const Glib::Error& error) {
                                                  std::cerr << "velmora: cannot open " << url << ": " << error.what() << '\n';
                                              }
                                          }}});
}

// Works without a loaded page too: the new window then gets no link. The link is read before this
// screen closes.
void DocumentationDetailsScreen::openInNewWindow() {
    DocumentationScreen::openNewWindow(model_.active() ? std::optional(model_.active()->url) : std::nullopt);
    close();
}

void DocumentationDetailsScreen::documentationSettingsScreen(DocumentationSettingsScreen&,
                                                                             DocumentationSettingsModel::ButtonCell button) {
    // The chosen action is handed to the button's closeThen() rather than run here, and the screen
    // is looked up again when it runs. Any button other than share opens a new window, so a new
    // kind of button needs its own case.
    moreButton_.closeThen([weak = std::weak_ptr(alive_), button] {
        auto alive = weak.lock();
        if (!alive) return;
        if (button == DocumentationSettingsModel::ButtonCell::share)
            (*alive)->shareURL();
        else
            (*alive)->openInNewWindow();
    });
}

}  // namespace velmora

#pragma once
// The documentation browser's first screen: the index's classes in letter sections
// with a letter index beside them, and a search over every entry (classes, methods,
// properties). Activating an entry opens its page. Given an initial display (from a
// documentation link) it opens that page by itself once the index has loaded and the
// screen is on show.
//
// Three ways to show it: presented over a window (`CloseButton::dismiss`: Close and
// Escape dismiss it), as the content of a documentation window of its own
// (`closeScene`: the window's own close button in its title bar, beside Back on a
// pushed page, and Escape close the window; the screen adds no second Close), or
// pushed on another stack (`none`).

#include "Velmora/documentation/DocumentationSettingsScreen.h"
#include "Velmora/documentation/model/DocumentationIndexModel.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"

#include "platform/NotificationCenter.h"

namespace velmora {

// Dismisses the modal presentation whose window shows `screen`; nothing when the screen
// is not presented (a documentation window, a stack of the main window).
void dismissPresentationHolding(ui::Screen& screen);

class DocumentationScreen : public ui::Screen, public DocumentationSettingsScreenDelegate {
public:
    enum class CloseButton { none, dismiss, closeScene };
    using InitialDisplay = DocumentationInitialDisplay;

    static std::shared_ptr<DocumentationScreen> create(CloseButton closeButton, bool allowOpeningInNewWindow,
                                                               std::optional<InitialDisplay> initialDisplay,
                                                               std::filesystem::path directory = documentationDirectory());
    ~DocumentationScreen() override;

    Gtk::Widget& view() override { return root_; }
    void viewDidAppear() override;

    // How the app opens a documentation window: with a page's link, or none for the
    // index. Set once by the app; without it no screen offers a new window.
    using NewWindowHandler = std::function<void(const std::optional<std::string>& url)>;
    static void setNewWindowHandler(NewWindowHandler handler);
    static bool supportsMultipleWindows();
    static void openNewWindow(const std::optional<std::string>& url);

    CloseButton closeButton() const { return closeButton_; }
    const DocumentationIndexModel& model() const { return model_; }
    Gtk::SearchEntry& searchEntry() { return searchEntry_; }
    Gtk::ListBox& list() { return list_; }

    void close();
    void activateSearch();
    void openInNewWindow();

    // DocumentationSettingsScreenDelegate
    void documentationSettingsScreen(DocumentationSettingsScreen&, DocumentationSettingsModel::ButtonCell) override;

private:
    class SearchDelegate;
    DocumentationScreen(CloseButton closeButton, bool allowOpeningInNewWindow, std::optional<InitialDisplay> initialDisplay,
                                std::filesystem::path directory);
    void viewDidLoad();
    void indexDidLoad(DocumentationIndexParser::Result result);
    void reloadContent();
    void reloadTable();
    void settingsDidChange();
    void searchModeChanged();
    void searchTextChanged();
    void performInitialDisplayIfNeeded();
    void showPage(const DocumentationIndexEntry& entry, std::optional<std::string> methodOrPropertyName);
    void scrollToSection(const std::string& letter);
    void presentCopyMenu(Gtk::Widget& row, const std::string& text);
    void installShortcuts();

    CloseButton closeButton_;
    bool allowOpeningInNewWindow_;
    std::optional<InitialDisplay> initialDisplay_;
    bool havePerformedInitialDisplay_ = false;
    bool showsDeprecatedAPIs_ = false;
    DocumentationIndexParser parser_;
    DocumentationIndexModel model_;
    SettingsStore settingsStore_;
    platform::NotificationToken settingsNotificationToken_;
    std::shared_ptr<QueuedSearchResultsUpdating> queuedSearchResultsUpdating_;
    std::shared_ptr<SearchDelegate> searchDelegate_;
    // Late results of the parser and the searches find the screen through this.
    std::shared_ptr<DocumentationScreen*> alive_;

    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::SearchBar searchBar_;
    Gtk::SearchEntry searchEntry_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Label noResults_;
    Gtk::Box letterIndex_{Gtk::Orientation::VERTICAL};
    Gtk::Button closeButtonWidget_;
    Gtk::ToggleButton searchButton_;
    DocumentationMoreButton moreButton_;
    // Which entry each list row shows (header rows and the guide's row have none).
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> rowEntries_;
    // The guide listed in the first row, when it is shown.
    std::optional<DocumentationIndexEntry> guideRow_;
    std::vector<std::pair<std::string, Gtk::ListBoxRow*>> headerRows_;
};

}  // namespace velmora

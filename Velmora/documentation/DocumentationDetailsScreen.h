#pragma once
// One page of the documentation: a class, method or property with its header (name,
// declaration, description, deprecation), its info sections and the sections of its
// members, each of which opens its own page. The page is read from the documentation
// files, or handed over by the page that lists it.

#include "Velmora/documentation/DocumentationSettingsScreen.h"
#include "Velmora/documentation/model/DocumentationDetailsModel.h"
#include "Velmora/ui/Screen.h"

#include "platform/NotificationCenter.h"

namespace velmora {

class DocumentationDetailsScreen : public ui::Screen, public DocumentationSettingsScreenDelegate {
public:
    // The member of this page to open as soon as the page is known.
    struct InitialDisplay {
        std::string methodOrPropertyName;
    };

    static std::shared_ptr<DocumentationDetailsScreen> create(const std::string& title, std::int64_t pageId,
                                                                      std::int64_t pageEntryId, bool showsHideButton,
                                                                      bool allowOpeningInNewWindow,
                                                                      std::optional<InitialDisplay> initialDisplay,
                                                                      std::filesystem::path directory = documentationDirectory());
    static std::shared_ptr<DocumentationDetailsScreen> create(const std::string& title, DocumentationDetails details,
                                                                      bool showsHideButton, bool allowOpeningInNewWindow,
                                                                      std::optional<InitialDisplay> initialDisplay,
                                                                      std::filesystem::path directory = documentationDirectory());
    ~DocumentationDetailsScreen() override;

    Gtk::Widget& view() override { return scroller_; }
    void viewDidAppear() override;
    const DocumentationDetailsModel& model() const { return model_; }

    void close();
    void shareURL();
    void openInNewWindow();

    // DocumentationSettingsScreenDelegate
    void documentationSettingsScreen(DocumentationSettingsScreen&, DocumentationSettingsModel::ButtonCell) override;

private:
    DocumentationDetailsScreen(const std::string& title, bool showsHideButton, bool allowOpeningInNewWindow,
                                       std::optional<InitialDisplay> initialDisplay, std::filesystem::path directory);
    void obtain(std::int64_t pageId, std::int64_t pageEntryId);
    void install(DocumentationDetails page);
    void failed(const DocumentationPageParserError& error);
    void updateActiveDocumentationDetails();
    void reloadTable();
    void performInitialDisplay();
    void push(const DocumentationDetails& entry);
    void presentCopyMenu(Gtk::Widget& anchor, const std::string& text);

    DocumentationDetailsModel model_;
    DocumentationPageParser parser_;
    std::filesystem::path directory_;
    SettingsStore settingsStore_;
    platform::NotificationToken settingsNotificationToken_;
    bool showsHideButton_;
    bool allowOpeningInNewWindow_;
    std::optional<InitialDisplay> initialDisplay_;
    std::optional<DocumentationDetails> detailsForInitialDisplay_;
    std::optional<std::string> descriptionMarkup_;
    bool haveViewAppeared_ = false;
    std::shared_ptr<DocumentationDetailsScreen*> alive_;

    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Label titleLabel_;
    Gtk::Button hideButton_;
    DocumentationMoreButton moreButton_;
    // The nested entry each row opens (null for every other row).
    std::vector<const DocumentationDetails*> rowDetails_;
    std::vector<std::optional<std::string>> rowCopyTexts_;
};

}  // namespace velmora

#pragma once
// The main window's content and the app's one entry point for outside requests. It
// makes the services one main window needs (the file-operation queue, the scripts
// watcher, the import coordinator, quick actions, the search index), builds the tabs
// (scripts, gallery) and carries out what RootRouter decides.

#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"
#include "Velmora/gallery/GalleryScreen.h"
#include "Velmora/scriptlist/ScriptListScreen.h"
#include "Velmora/settings/SettingsScreen.h"
#include "desktop/services/ApplicationShortcutItemManager.h"
#include "Velmora/shell/model/RootRouter.h"
#include "desktop/services/SpotlightIndexer.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/core/URLOpener.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

namespace velmora {

class XCallbackURLManager;

class RootScreen : public RootActions,
                           public FileRepresentationWatcherObserver,
                           public ImportScriptCoordinatorDelegate,
                           public std::enable_shared_from_this<RootScreen> {
public:
    // Over the scripts listing, which may have started already (on `fileOperationQueue`,
    // which runs one operation at a time); it is started if it has not.
    static std::shared_ptr<RootScreen> create(Gtk::Window& window,
                                                      std::shared_ptr<platform::OperationQueue> fileOperationQueue,
                                                      std::shared_ptr<FileRepresentationWatcher> watcher);
    ~RootScreen() override;

    // Builds the tabs, imports the samples once, asks for What's New.
    void viewDidLoad();

    void handleURL(const std::string& url, const std::optional<platform::DeliveredNotification>& openedNotification = {}) {
        router_.handleURL(url, openedNotification);
    }
    void handleUserActivity(const UserActivity& activity) { router_.handleUserActivity(activity); }
    void handleShortcutItem(std::size_t index) { router_.handleShortcutItem(shortcuts_.item(index)); }
    // The window has drawn its first frame: What's New shows if it is due, and the
    // search index, held back until now so its icon rendering does not compete with the
    // first frame, catches up. Later calls do nothing.
    void windowDidDrawFirstFrame();
    void applicationDidBecomeActive();
    // The scripts of the folder as last listed.
    FileRepresentationList scripts() const { return watcher_->fileRepresentations(); }
    // Stops watching and waits for the file work under way.
    void shutdown();

    Gtk::Widget& view() { return tabs_; }
    Gtk::StackSwitcher& tabSwitcher() { return switcher_; }
    Gtk::Stack& tabs() { return tabs_; }
    ScriptListScreen& scriptList() { return *scriptList_; }
    ui::NavigationStack& scriptsStack() { return *scriptsStack_; }
    GalleryScreen& gallery() { return *gallery_; }
    // The app's URL opener for screens and runs: its own URLs go to the router directly.
    const std::shared_ptr<URLOpener>& urlOpener() const { return urlOpener_; }

    // RootActions
    void dismissPresentedOnScriptList(std::function<void()> then) override;
    void presentAlert(const std::string& title, const std::string& message, const std::string& okTitle) override;
    void importFile(const std::filesystem::path& file, bool javaScript) override;
    void performExternalAction(const ExternalAction& action) override;
    void runInlineCode(const ContinueUserActivityAction::SiriShortcutArguments& arguments) override;
    void handleXCallbackURL(const std::string& url) override;
    void openDocumentation(const std::string& url) override;
    void openGalleryScript(const std::string& shareURL) override;
    void openExternalURL(const std::string& url) override;
    void presentTipJar() override;
    void addScript() override;
    // The app's settings over the main window (the script list's gear and Ctrl+,).
    void presentSettings();
    // Where the settings' rows lead.
    SettingsRoutes settingsRoutes();

    // FileRepresentationWatcherObserver
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;
    // ImportScriptCoordinatorDelegate
    void importScriptCoordinatorDidImport(ImportScriptCoordinator&, const FileRepresentationPtr& file) override;
    void importScriptCoordinatorDidFail(ImportScriptCoordinator&, std::exception_ptr error) override;

private:
    RootScreen(Gtk::Window& window, std::shared_ptr<platform::OperationQueue> fileOperationQueue,
                       std::shared_ptr<FileRepresentationWatcher> watcher);
    void importSampleScripts();
    // Leaves only the shown tab in the accessibility tree.
    void hideOtherTabsFromAccessibility();
    void showWhatsNewIfNeeded();
    // Tells the user, once each, of the files the app's stores could not read and kept
    // aside (the settings, the synced values, the cookies, the notices themselves), by
    // this process or another, this session or an earlier one: one alert at a time, the
    // next when it is closed.
    void showKeptAsideNotices();
    void presentPlaceholder(const Glib::ustring& title, const Glib::ustring& text);

    Gtk::Window& window_;
    std::shared_ptr<platform::OperationQueue> fileOperationQueue_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    // Made with the watcher's first list in view: the suggestions follow it.
    std::shared_ptr<VoiceShortcutServices> voiceShortcuts_;
    // The scheduled notifications the screens list, edit and count.
    std::shared_ptr<UserNotificationManager> userNotificationManager_ = UserNotificationManager::make();
    std::shared_ptr<ImportScriptCoordinator> importCoordinator_;
    ApplicationShortcutItemManager shortcuts_;
    std::unique_ptr<SpotlightIndexer> spotlightIndexer_;
    bool holdsSearchIndex_ = true;
    std::optional<FileRepresentationList> heldSearchIndexList_;
    std::shared_ptr<URLOpener> urlOpener_;
    std::shared_ptr<XCallbackURLManager> xCallbackURLManager_;
    RootRouter router_{*this};

    Gtk::Stack tabs_;
    Gtk::StackSwitcher switcher_;
    std::shared_ptr<ScriptListScreen> scriptList_;
    std::unique_ptr<ui::NavigationStack> scriptsStack_;
    std::unique_ptr<ui::NavigationStack> galleryStack_;
    std::shared_ptr<GalleryScreen> gallery_;
    platform::NotificationToken keptAsideObservation_;
    platform::NotificationToken noticeRecordedObservation_;
    bool showsKeptAsideNotice_ = false;
};

}  // namespace velmora

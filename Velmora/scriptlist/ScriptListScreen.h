#pragma once
// The scripts tab: a grid of script tiles over the watcher's list, with search, the
// gallery hint, running in place, the context menu of each tile, reordering by drag
// and drop, and the requests from outside. What it decides lives in the plain models
// beside it (items and tile states, the run controller, the drop rules, the external
// action decisions); this class binds them to a Gtk::GridView whose tiles are recycled.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/apprun/ApplicationIdleTimer.h"
#include "Velmora/apprun/model/AppScriptRun.h"
#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/scriptlist/ScriptActions.h"
#include "Velmora/scriptlist/model/ExternalActionProcessor.h"
#include "Velmora/scriptlist/model/ScriptGridPlaces.h"
#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "Velmora/scriptlist/model/ScriptListRunController.h"
#include "Velmora/ui/Lists.h"
#include "Velmora/editor/RunLogView.h"
#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"
#include "VelmoraKit/runtime/RunRequest.h"
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <functional>
#include <mutex>
#include <set>

namespace velmora {

// A scrolled window that says when its width changes (after its allocation, on the main
// loop's next idle turn, so the handler may resize what it holds). GTK 4 has no
// allocation signal, and a tick callback would keep the frame clock running: an idle
// window would wake sixty times a second.
class WidthWatchingScroller : public Gtk::ScrolledWindow {
public:
    std::function<void(int)> onWidthChanged;
    ~WidthWatchingScroller() override { pending_.disconnect(); }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
        if (width == lastWidth_) return;
        lastWidth_ = width;
        pending_.disconnect();
        pending_ = Glib::signal_idle().connect([this] {
            if (onWidthChanged) onWidthChanged(lastWidth_);
            return false;
        });
    }

private:
    int lastWidth_ = -1;
    sigc::connection pending_;
};

class ScriptTile;
struct ScriptInitialBehavior;

struct ScriptListDependencies {
    std::shared_ptr<FileRepresentationWatcher> watcher;
    std::shared_ptr<platform::OperationQueue> fileOperationQueue;
    std::shared_ptr<URLOpener> urlOpener;
    std::function<void()> showGallery;  // the hint tile leads there
    std::shared_ptr<VoiceShortcutServices> voiceShortcuts;  // told of runs; none in tests that need none
    // What a script's settings open from the shortcut row (none: no row).
    std::function<void(ui::NavigationStack& stack, const FileRepresentationPtr& script)> openVoiceShortcuts;
    // Opens the app's settings (its gear button and Ctrl+,); none: no gear.
    std::function<void()> presentSettings;
    // The scheduled notifications a script's settings count and open (none: no row).
    std::shared_ptr<UserNotificationManager> userNotificationManager;
    std::function<void(ui::NavigationStack& stack, const FileRepresentationPtr& script)> openNotifications;
};

class ScriptListScreen : public ui::Screen,
                         public FileRepresentationWatcherObserver,
                         public QueuedSearchResultsUpdatingDelegate,
                         public AppScriptRunDelegate,
                         public AppExecutorHooksDelegate,
                         public ScriptInputItemCoderDelegate {
public:
    static std::shared_ptr<ScriptListScreen> create(ScriptListDependencies dependencies);
    ~ScriptListScreen() override;
    Gtk::Widget& view() override { return root_; }

    // Outside requests (the root's router hands them over).
    void processExternalAction(const ExternalAction& action);
    // What every outside request that acts on scripts does first: ends the list's running
    // state at once (a run still going stays, but no longer holds the list), closes the
    // windows over the list, those the runs of the list and of the script screen show (each
    // answering its run as Cancel does), and the script screen on its stack, then runs
    // `then`. Nothing happens when the script screen holds text it could not save.
    void dismissPresented(std::function<void()> then);
    // Inline source (a shortcut's): no tile, no document; modules come from the scripts folder.
    void runScript(const std::string& code, const RunArguments& arguments);
    void presentNewScript();
    // The app's settings, unless a script is running.
    void presentSettings();

    // `arguments` are what the script reads from `args`; a run from the home screen
    // (a launcher's link) is told so.
    void runScript(const FileRepresentationPtr& script, std::optional<std::size_t> tile, const RunArguments& arguments = {},
                   bool runsFromHomeScreen = false);
    void presentScript(const FileRepresentationPtr& script, const ScriptInitialBehavior& initial);
    bool isRunningScript() const { return run_.isRunningScript(); }
    // The drop handler: moves the script at `from` to the place `to` of the grid.
    bool dropTile(std::size_t from, std::optional<std::size_t> to);

    // FileRepresentationWatcherObserver
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;
    // QueuedSearchResultsUpdatingDelegate (on the updater's thread)
    void queuedSearchResultsUpdating(QueuedSearchResultsUpdating& updater, const std::string& query,
                                     bool isRefinement) override;
    void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating& updater) override;
    // AppScriptRunDelegate
    void appScriptRunDidLog(LogMessage::Level level, const std::string& line) override;
    void appScriptRunDidFinish(const std::optional<std::string>& errorMessage) override;
    // AppExecutorHooksDelegate
    Gtk::Window* presentationWindow() override;
    // ScriptInputItemCoderDelegate
    void scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>& items) override;
    void scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) override;

    Gtk::GridView& grid() { return *grid_; }
    Gtk::SearchEntry& searchEntry() { return searchEntry_; }
    std::size_t liveTileCount() const { return tiles_.size(); }
    std::size_t shownItemCount() const { return places_.count(); }
    // How many search results or clears the grid has shown (for measurements).
    std::size_t searchUpdates() const { return searchUpdates_; }

private:
    explicit ScriptListScreen(ScriptListDependencies dependencies);
    void setUp();
    ScriptListItems items() const;
    // Shows the watcher's list (and makes its key commands).
    void reload();
    // Shows the current search results, or every script and the hint: the grid's places
    // take the new scripts, and only tiles whose script changed are bound again.
    void applySearch();
    // Binds every tile again (a run's start and end change how tiles look).
    void refreshTiles();
    void bindTile(ScriptTile& tile, std::size_t place);
    void tileActivated(ScriptTile& tile);
    void showContextMenu(ScriptTile& tile, double x, double y);
    void closeGalleryHint();
    void activateSearch();
    // False when the key is not the list's to take (the list is not showing).
    bool keyCommand(const ScriptListKeyCommand& command);
    void tryExternalAction();
    bool canLeaveScriptScreen();
    void executeScript(const std::string& source, const ScriptFileInfo& fileInfo, std::uint64_t generation,
                       RunArguments arguments, bool runsFromHomeScreen);
    // An alert over the window for a script that could not be run because it could not be opened.
    void presentOpenFailure(const std::string& message);
    void finishRunningScript(std::uint64_t generation);
    void updateColumns(int width);
    std::optional<std::size_t> itemAt(double x, double y);
    ScriptActionContext actionContext() const;

    ScriptListDependencies dependencies_;
    FileRepresentationList scripts_;
    std::optional<FileRepresentationList> searchResults_;
    // What the last search step found, kept on the updater's side: a refinement narrows
    // these, not what the grid shows, which lags behind until the main loop takes the
    // results of the steps before.
    std::optional<FileRepresentationList> lastSearchResults_;
    bool showsGalleryHint_ = false;
    std::optional<ExternalAction> externalAction_;
    ScriptListRunController run_;
    std::optional<std::uint64_t> currentGeneration_;
    // Declared first: the run's executor uses it until its own end.
    std::unique_ptr<ApplicationIdleTimer> idleTimer_ = ApplicationIdleTimer::forRunningApplication();
    AppScriptRun scriptRun_{idleTimer_.get()};
    std::shared_ptr<AppExecutorHooks> hooks_;
    std::shared_ptr<QueuedSearchResultsUpdating> searchUpdater_;
    std::shared_ptr<ScriptInputItemCoder> inputItemCoder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::SearchBar searchBar_;
    Gtk::SearchEntry searchEntry_;
    Gtk::ToggleButton searchButton_;
    Gtk::Button addButton_;
    Gtk::Button settingsButton_;
    WidthWatchingScroller scroller_;
    // The grid's places: what items() shows, in its order. A keystroke changes what the
    // places hold and adds or removes places at the end only.
    ScriptGridPlaces places_;
    std::size_t searchUpdates_ = 0;
    Gtk::GridView* grid_ = nullptr;
    Gtk::Label empty_;
    // In place of the grid while there is no script: what to do to get one.
    ListEmptyView emptyScripts_;
    Gtk::Revealer logRevealer_;
    Gtk::Box logBox_{Gtk::Orientation::VERTICAL};
    Gtk::Box logHeader_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label logTitle_;
    Gtk::Button logClose_;
    // The last run's lines, each warning and error named as such (the list has no
    // colours of the editor's look to tell them apart), without timestamps.
    RunLogView logView_{localized(Localizable::scriptListLogViewTitle())};
    Glib::RefPtr<Gtk::ShortcutController> shortcutController_;
    std::vector<Glib::RefPtr<Gtk::Shortcut>> shortcuts_;
    Gtk::Window* shortcutsWindow_ = nullptr;
    sigc::connection shortcutsWindowGone_;
    // Guards the lists the search reads on its own thread; written on the main thread only.
    mutable std::mutex listMutex_;
    // Every tile, each held by one reference of the screen: those in the grid's cells,
    // and those without a parent that the grid let go and a new cell takes again.
    std::set<ScriptTile*> tiles_;
    std::optional<std::size_t> dragSource_;
    ScriptTile* dropTargetTile_ = nullptr;  // the tile a drop would land on, told to screen readers
    void markDropTarget(ScriptTile* tile);
    int columns_ = 0;
};

}  // namespace velmora

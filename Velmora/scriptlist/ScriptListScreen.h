#pragma once
// The scripts tab: a grid of script tiles over the watcher's list, with search, the
// gallery hint, running in place, the context menu of each tile, reordering by drag
// and drop, and the requests from outside. What it decides lives in the plain models
// beside it (items and tile states, the run controller, the drop rules, the external
// action decisions); this class binds them to a Gtk::GridView whose tiles are recycled.

#include "Velmora/runcontext/AppExecutorHooks.h"
#include "Velmora/scriptlist/ScriptActions.h"
#include "Velmora/scriptlist/model/ExternalActionProcessor.h"
#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "Velmora/scriptlist/model/ScriptListRunController.h"
#include "Velmora/ui/Lists.h"
#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <mutex>
#include <set>
#include <unordered_set>

namespace velmora {

class ScriptTile;

// One item of the grid: a script, or the gallery hint (no script).
struct ScriptGridEntry {
    FileRepresentationPtr script;
};

// What a run hands the script besides its source (its `args`).
struct ScriptRunInputs {
    std::vector<ScriptInputItem> inputItems;
    std::map<std::string, std::string> queryParameters;
    std::map<std::string, std::string> siriShortcutArguments;
    std::optional<std::vector<RunScriptIntentInputParameter>> shortcutParameters;
    std::optional<std::string> widgetParameter;
    bool runsFromHomeScreen = false;
};

struct ScriptListDependencies {
    std::shared_ptr<FileRepresentationWatcher> watcher;
    std::shared_ptr<platform::OperationQueue> fileOperationQueue;
    std::shared_ptr<URLOpener> urlOpener;
    std::function<void()> showGallery;  // the hint tile leads there
};

// Replaces the store's items with `entries` in one step (one items-changed signal).
void replaceGridEntries(const Glib::RefPtr<Gio::ListStore<ui::Item<ScriptGridEntry>>>& store,
                        const std::vector<ScriptGridEntry>& entries);

class ScriptListScreen : public ui::Screen,
                         public FileRepresentationWatcherObserver,
                         public QueuedSearchResultsUpdatingDelegate,
                         public ExecutorDelegate,
                         public AppExecutorHooksDelegate,
                         public ScriptInputItemCoderDelegate {
public:
    static std::shared_ptr<ScriptListScreen> create(ScriptListDependencies dependencies);
    ~ScriptListScreen() override;
    Gtk::Widget& view() override { return root_; }

    // Outside requests (the root's router hands them over).
    void processExternalAction(const ExternalAction& action);
    // Inline source (a shortcut's): no tile, no document; modules come from the scripts folder.
    void runScript(const std::string& code, const ScriptRunInputs& inputs);
    void presentNewScript();

    void runScript(const FileRepresentationPtr& script, std::optional<std::size_t> tile, const ScriptRunInputs& inputs = {});
    void presentScript(const FileRepresentationPtr& script, bool openSettings);
    bool isRunningScript() const { return run_.isRunningScript(); }
    // The drop handler: moves the script at `from` to the place `to` of the grid.
    bool dropTile(std::size_t from, std::optional<std::size_t> to);

    // FileRepresentationWatcherObserver
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;
    // QueuedSearchResultsUpdatingDelegate (on the updater's thread)
    void queuedSearchResultsUpdating(QueuedSearchResultsUpdating& updater, const std::string& query,
                                     bool isRefinement) override;
    void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating& updater) override;
    // ExecutorDelegate
    void executorDidReceiveLogMessage(Executor&, const std::string& message) override;
    void executorDidReceiveWarningLogMessage(Executor&, const std::string& message) override;
    void executorDidReceiveErrorLogMessage(Executor&, const std::string& message) override;
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override;
    // AppExecutorHooksDelegate
    Gtk::Window* presentationWindow() override;
    void appExecutorHooksLogError(const std::string& message) override;
    // ScriptInputItemCoderDelegate
    void scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>& items) override;
    void scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) override;

    Gtk::GridView& grid() { return *grid_; }
    Gtk::SearchEntry& searchEntry() { return searchEntry_; }
    std::size_t liveTileCount() const { return tiles_.size(); }
    std::size_t shownItemCount() const { return filterModel_->get_n_items(); }
    // How many search results or clears the grid has shown (for measurements).
    std::size_t searchUpdates() const { return searchUpdates_; }

private:
    explicit ScriptListScreen(ScriptListDependencies dependencies);
    void setUp();
    ScriptListItems items() const;
    // Rebuilds the grid's items from the watcher's list (and the key commands).
    void reload();
    // Shows the current search results: the grid's filter changes, its items stay.
    void applySearch();
    void refreshTiles();
    void bindTile(ScriptTile& tile, const ScriptGridEntry& entry);
    void tileActivated(ScriptTile& tile);
    void showContextMenu(ScriptTile& tile, double x, double y);
    void closeGalleryHint();
    void activateSearch();
    // False when the key is not the list's to take (the list is not showing).
    bool keyCommand(const ScriptListKeyCommand& command);
    void tryExternalAction();
    bool canLeaveScriptScreen();
    void executeScript(const std::string& source, const ScriptFileInfo& fileInfo, std::uint64_t generation,
                       const ScriptRunInputs& inputs);
    void finishRunningScript(std::uint64_t generation);
    void appendLog(const std::string& line, const char* kind);
    void updateColumns(int width);
    std::optional<std::size_t> itemAt(double x, double y);
    ScriptActionContext actionContext() const;

    ScriptListDependencies dependencies_;
    FileRepresentationList scripts_;
    std::optional<FileRepresentationList> searchResults_;
    bool showsGalleryHint_ = false;
    std::optional<ExternalAction> externalAction_;
    ScriptListRunController run_;
    std::optional<std::uint64_t> currentGeneration_;
    Executor executor_;
    std::shared_ptr<AppExecutorHooks> hooks_;
    std::shared_ptr<QueuedSearchResultsUpdating> searchUpdater_;
    std::shared_ptr<ScriptInputItemCoder> inputItemCoder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::SearchBar searchBar_;
    Gtk::SearchEntry searchEntry_;
    Gtk::ToggleButton searchButton_;
    Gtk::Button addButton_;
    Gtk::ScrolledWindow scroller_;
    // Every script (and the hint) in the watcher's order; a search filters it, so one
    // keystroke changes which items pass instead of replacing them all.
    Glib::RefPtr<Gio::ListStore<ui::Item<ScriptGridEntry>>> store_;
    Glib::RefPtr<Gtk::Filter> filter_;
    static gboolean passesFilter(gpointer item, gpointer screen);
    Glib::RefPtr<Gtk::FilterListModel> filterModel_;
    std::unordered_set<const FileRepresentation*> searchMatches_;
    std::size_t searchUpdates_ = 0;
    Gtk::GridView* grid_ = nullptr;
    Gtk::Label empty_;
    Gtk::Revealer logRevealer_;
    Gtk::Box logBox_{Gtk::Orientation::VERTICAL};
    Gtk::Box logHeader_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label logTitle_;
    Gtk::Button logClose_;
    Gtk::ScrolledWindow logScroller_;
    Gtk::TextView logView_;
    Glib::RefPtr<Gtk::ShortcutController> shortcutController_;
    std::vector<Glib::RefPtr<Gtk::Shortcut>> shortcuts_;
    Gtk::Window* shortcutsWindow_ = nullptr;
    // Guards the lists the search reads on its own thread; written on the main thread only.
    mutable std::mutex listMutex_;
    std::set<ScriptTile*> tiles_;
    std::optional<std::size_t> dragSource_;
    ScriptTile* dropTargetTile_ = nullptr;  // the tile a drop would land on, told to screen readers
    void markDropTarget(ScriptTile* tile);
    int columns_ = 0;
    int lastWidth_ = -1;
};

}  // namespace velmora

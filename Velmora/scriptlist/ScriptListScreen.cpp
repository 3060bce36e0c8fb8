#include "Velmora/scriptlist/ScriptListScreen.h"

#include "VelmoraKit/core/ShownText.h"

#include "Velmora/editor/ScriptEditorScreen.h"
#include "Velmora/scriptlist/ScriptSettingsScreen.h"
#include "Velmora/scriptlist/ScriptTile.h"
#include "Velmora/scriptlist/model/ScriptGridSizer.h"
#include "Velmora/scriptlist/model/ScriptListDrop.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/storage/FileNameDeterminator.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <iostream>
#include <utility>

namespace velmora {

namespace {

ScriptTile* tileAbove(Gtk::Widget* widget) {
    for (; widget; widget = widget->get_parent())
        if (auto* tile = dynamic_cast<ScriptTile*>(widget)) return tile;
    return nullptr;
}

}  // namespace

std::shared_ptr<ScriptListScreen> ScriptListScreen::create(ScriptListDependencies dependencies) {
    std::shared_ptr<ScriptListScreen> screen(new ScriptListScreen(std::move(dependencies)));
    screen->setUp();
    return screen;
}

ScriptListScreen::ScriptListScreen(ScriptListDependencies dependencies)
    : ui::Screen(localized(Localizable::scriptListTitle())),
      dependencies_(std::move(dependencies)),
      searchUpdater_(QueuedSearchResultsUpdating::create()),
      inputItemCoder_(ScriptInputItemCoder::create()) {
    showsGalleryHint_ = !AppInfoStore().hasClosedExampleScriptsHint();

    addButton_.set_icon_name("list-add-symbolic");
    ui::labelIconButton(addButton_, localized(Localizable::scriptListAddScriptButtonTitle()));
    addButton_.signal_clicked().connect([this] { presentNewScript(); });
    addEndButton(addButton_);
    searchButton_.set_icon_name("system-search-symbolic");
    ui::labelIconButton(searchButton_, localized(Localizable::appSearchTitle()));
    addEndButton(searchButton_);
    if (dependencies_.presentSettings) {
        settingsButton_.set_icon_name("emblem-system-symbolic");
        ui::labelIconButton(settingsButton_, localized(Localizable::settingsTitle()));
        settingsButton_.signal_clicked().connect([this] { presentSettings(); });
        addStartButton(settingsButton_);
    }

    searchEntry_.property_placeholder_text() = localized(Localizable::appSearchTitle());
    ui::setAccessibleLabel(searchEntry_, localized(Localizable::scriptListSearchFieldTitle()));
    searchBar_.set_child(searchEntry_);
    searchBar_.connect_entry(searchEntry_);
    searchBar_.set_show_close_button(false);
    searchButton_.property_active().signal_changed().connect([this] {
        if (searchButton_.get_active() && run_.isRunningScript()) {
            searchButton_.set_active(false);
            return;
        }
        searchBar_.set_search_mode(searchButton_.get_active());
    });
    searchBar_.property_search_mode_enabled().signal_changed().connect([this] {
        searchButton_.set_active(searchBar_.get_search_mode());
        if (!searchBar_.get_search_mode()) searchEntry_.set_text("");
    });
    searchEntry_.signal_search_changed().connect([this] {
        const std::string text = searchEntry_.get_text();
        searchUpdater_->updateSearchResults(text.empty() ? std::nullopt : std::optional<std::string>(text));
    });

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // A tile the grid let go earlier is taken again before a new one is made: GTK 4.8
        // makes a cell for every place that comes on screen and drops the cells of places
        // that leave, and a tile is a dozen widgets with their controllers. The screen
        // holds a reference on each tile, so a dropped cell's tile stays, without a parent.
        for (auto* tile : tiles_) {
            if (tile->get_parent()) continue;
            tile->setPlace(std::nullopt);
            tile->setScript(nullptr);
            item->set_child(*tile);
            return;
        }
        auto* tile = Gtk::make_managed<ScriptTile>();
        tile->reference();
        tiles_.insert(tile);
        std::weak_ptr<bool> alive = alive_;
        tile->onDestroyed = [this, alive, tile] {
            if (!alive.lock()) return;
            tiles_.erase(tile);
            if (dropTargetTile_ == tile) dropTargetTile_ = nullptr;
        };
        tile->set_size_request(-1, static_cast<int>(ScriptGridSizer::itemSize({400, 0}, ScriptGridSizer::contentInset()).height));
        tile->tileButton().signal_clicked().connect([this, tile] { tileActivated(*tile); });
        tile->editButton().signal_clicked().connect([this, tile] {
            if (run_.isRunningScript() || !tile->script()) return;
            presentScript(tile->script(), {});
        });
        tile->closeHintButton().signal_clicked().connect([this] { closeGalleryHint(); });
        // The context menu: right click, long press, and the menu key.
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_SECONDARY);
        click->signal_pressed().connect([this, tile](int, double x, double y) { showContextMenu(*tile, x, y); });
        tile->add_controller(click);
        auto press = Gtk::GestureLongPress::create();
        press->signal_pressed().connect([this, tile](double x, double y) { showContextMenu(*tile, x, y); });
        tile->add_controller(press);
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this, tile](guint key, guint, Gdk::ModifierType state) {
                if (key == GDK_KEY_Menu || (key == GDK_KEY_F10 && (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{})) {
                    showContextMenu(*tile, tile->get_width() / 2.0, tile->get_height() / 2.0);
                    return true;
                }
                return false;
            },
            false);
        tile->add_controller(keys);
        // A tile carries its file when dragged; inside the grid the drag reorders.
        auto drag = Gtk::DragSource::create();
        drag->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
        drag->signal_prepare().connect(
            [this, tile](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
                if (run_.isRunningScript() || searchResults_ || !tile->script()) return {};
                auto index = items().index(*tile->script());
                if (!index) return {};
                dragSource_ = index;
                Glib::Value<Glib::RefPtr<Gio::File>> value;
                value.init(Gio::File::get_type());
                value.set(Gio::File::create_for_path(tile->script()->fileURL().string()));
                return Gdk::ContentProvider::create(value);
            },
            false);
        // A screen reader hears that the tile is being moved.
        drag->signal_drag_begin().connect([tile](const Glib::RefPtr<Gdk::Drag>&) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(tile->tileButton().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                           localized(Localizable::scriptListMovingDescription()).c_str(), -1);
        });
        drag->signal_drag_end().connect([this, tile](const Glib::RefPtr<Gdk::Drag>&, bool) {
            dragSource_.reset();
            // The grid may have let go of the tile while it was being dragged.
            if (!tiles_.count(tile)) return;
            gtk_accessible_reset_property(GTK_ACCESSIBLE(tile->tileButton().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
            dragSource_.reset();
        });
        tile->add_controller(drag);
        item->set_child(*tile);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // The C accessor: glibmm has no wrapper for the places' own GObject type.
        auto place = ScriptGridPlaces::position(gtk_list_item_get_item(item->gobj()));
        auto* tile = dynamic_cast<ScriptTile*>(item->get_child());
        if (place && tile) {
            tile->setPlace(place);
            bindTile(*tile, *place);
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* tile = dynamic_cast<ScriptTile*>(item->get_child())) {
            tile->setPlace(std::nullopt);
            tile->setScript(nullptr);
        }
    });
    auto places = Glib::wrap(G_LIST_MODEL(g_object_ref(places_.listModel())));
    grid_ = Gtk::make_managed<Gtk::GridView>(Gtk::NoSelection::create(places), factory);
    grid_->add_css_class("script-grid");
    ui::setAccessibleLabel(*grid_, localized(Localizable::scriptListTitle()));
    grid_->set_max_columns(1);
    auto inset = ScriptGridSizer::contentInset();
    grid_->set_margin_start(static_cast<int>(inset.left) - 4);
    grid_->set_margin_end(static_cast<int>(inset.right) - 4);
    grid_->set_margin_bottom(static_cast<int>(inset.bottom));

    auto drop = Gtk::DropTarget::create(Gio::File::get_type(), Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    drop->signal_enter().connect(
        [this](double, double) -> Gdk::DragAction {
            if (dragSource_) dependencies_.watcher->startPrioritising();
            return dragSource_ ? Gdk::DragAction::MOVE : Gdk::DragAction{};
        },
        false);
    drop->signal_motion().connect(
        [this](double x, double y) -> Gdk::DragAction {
            ScriptListDropState state{itemAt(x, y).value_or(items().count()), searchResults_.has_value(), showsGalleryHint_,
                                      scripts_.size(), dragSource_.has_value(), dragSource_.has_value()};
            const bool move = scriptListDropProposal(state) == ScriptListDropProposal::move;
            markDropTarget(move ? tileAbove(grid_->pick(x, y)) : nullptr);
            return move ? Gdk::DragAction::MOVE : Gdk::DragAction{};
        },
        false);
    drop->signal_leave().connect([this] {
        markDropTarget(nullptr);
        dependencies_.watcher->stopPrioritising();
    });
    drop->signal_drop().connect(
        [this](const Glib::ValueBase&, double x, double y) {
            // Files from other apps are never taken in: only a tile of this grid drops.
            if (!dragSource_) return false;
            markDropTarget(nullptr);
            const bool moved = dropTile(*dragSource_, itemAt(x, y).value_or(items().count()));
            dependencies_.watcher->stopPrioritising();
            return moved;
        },
        false);
    grid_->add_controller(drop);

    scroller_.set_child(*grid_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The column count follows the width; the arithmetic is ScriptGridSizer's.
    scroller_.onWidthChanged = [this](int width) { updateColumns(width); };

    empty_.add_css_class("dim-label");
    empty_.set_vexpand(true);
    // It may say why the folder cannot be read, naming the folder: wrapped, not cut.
    empty_.set_wrap(true);
    empty_.set_justify(Gtk::Justification::CENTER);
    empty_.set_margin_start(24);
    empty_.set_margin_end(24);
    empty_.set_visible(false);
    emptyScripts_.titleLabel().set_text(localized(Localizable::scriptListEmptyTitle()));
    emptyScripts_.descriptionLabel().set_text(localized(Localizable::scriptListEmptyDescription()));
    emptyScripts_.setAddButtonTitle(localized(Localizable::scriptListAddScriptButtonTitle()));
    emptyScripts_.addButton().signal_clicked().connect([this] {
        if (!run_.isRunningScript()) presentNewScript();
    });
    emptyScripts_.set_vexpand(true);
    emptyScripts_.set_visible(false);

    // The last run's log, below the grid.
    logTitle_.set_text(localized(Localizable::appLogTitle()));
    logTitle_.add_css_class("heading");
    logTitle_.set_hexpand(true);
    logTitle_.set_xalign(0);
    logClose_.set_icon_name("window-close-symbolic");
    ui::labelIconButton(logClose_, localized(Localizable::scriptListCloseLogButtonTitle()));
    logClose_.add_css_class("flat");
    logClose_.signal_clicked().connect([this] { logRevealer_.set_reveal_child(false); });
    logHeader_.append(logTitle_);
    logHeader_.append(logClose_);
    logHeader_.set_margin_start(12);
    logHeader_.set_margin_end(6);
    logView_.widget().set_size_request(-1, 140);
    // The log shows once the run's first lines do: a run that logs nothing leaves the
    // grid the whole window.
    logView_.onDidShowLines = [this] {
        if (!logView_.log().messages().empty()) logRevealer_.set_reveal_child(true);
    };
    logBox_.append(logHeader_);
    logBox_.append(logView_.widget());
    logBox_.add_css_class("run-log");
    logRevealer_.set_child(logBox_);
    logRevealer_.set_reveal_child(false);
    logRevealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    // The log view expands to fill whatever holds it, and GTK passes that up to the
    // revealer even while it shows nothing: the box then split its spare height between
    // the grid and an empty revealer. The log takes its own height; the grid the rest.
    logRevealer_.set_vexpand(false);

    root_.append(searchBar_);
    root_.append(empty_);
    root_.append(emptyScripts_);
    root_.append(scroller_);
    root_.append(logRevealer_);
    root_.add_css_class("script-list");
}

void ScriptListScreen::setUp() {
    // The key commands belong to the window the list is shown in (they act only while
    // the list itself shows, see keyCommand).
    shortcutController_ = Gtk::ShortcutController::create();
    shortcutController_->set_scope(Gtk::ShortcutScope::GLOBAL);
    root_.signal_realize().connect([this] {
        if (shortcutsWindow_) return;
        if (auto* window = dynamic_cast<Gtk::Window*>(root_.get_root())) {
            window->add_controller(shortcutController_);
            shortcutsWindow_ = window;
            // A window that goes before the list takes its controller with it.
            shortcutsWindowGone_ = window->signal_destroy().connect([this] { shortcutsWindow_ = nullptr; });
        }
    });
    auto self = shared_from_this();
    searchUpdater_->setDelegate(std::shared_ptr<QueuedSearchResultsUpdatingDelegate>(self, this));
    inputItemCoder_->delegate = std::shared_ptr<ScriptInputItemCoderDelegate>(self, this);
    dependencies_.watcher->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(self, this));
    if (dependencies_.watcher->hasPublishedFirstList()) scripts_ = dependencies_.watcher->fileRepresentations();

    reload();
}

ScriptListScreen::~ScriptListScreen() {
    *alive_ = false;
    // The grid's cells let go of their tiles when the root's widgets go.
    for (auto* tile : std::vector<ScriptTile*>(tiles_.begin(), tiles_.end())) tile->unreference();
    shortcutsWindowGone_.disconnect();
    if (shortcutsWindow_) shortcutsWindow_->remove_controller(shortcutController_);
    dependencies_.watcher->removeObserver(this);
    scriptRun_.setDelegate(nullptr);
}

ScriptListItems ScriptListScreen::items() const { return ScriptListItems(scripts_, searchResults_, showsGalleryHint_); }

ScriptActionContext ScriptListScreen::actionContext() const {
    return {dependencies_.fileOperationQueue, dependencies_.watcher, dependencies_.voiceShortcuts,
            dependencies_.openVoiceShortcuts, dependencies_.userNotificationManager, dependencies_.openNotifications};
}

void ScriptListScreen::reload() {
    applySearch();
    // The watcher's records change in place (a rename, a new icon in the header), so
    // a tile showing the same record is bound again too; only keystrokes skip them.
    refreshTiles();

    // Key commands follow the watcher's list, never the search results.
    auto controller = shortcutController_;
    for (const auto& shortcut : shortcuts_) controller->remove_shortcut(shortcut);
    shortcuts_.clear();
    for (const auto& command : scriptListKeyCommands(scripts_)) {
        auto action = Gtk::CallbackAction::create(
            [this, command](Gtk::Widget&, const Glib::VariantBase&) { return keyCommand(command); });
        auto shortcut = Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(command.accelerator()), action);
        controller->add_shortcut(shortcut);
        shortcuts_.push_back(shortcut);
    }
}

void ScriptListScreen::applySearch() {
    // What items() shows, in its order: the search results, or every script and the hint.
    const auto shown = items();
    std::vector<FileRepresentationPtr> entries;
    entries.reserve(shown.count());
    for (std::size_t i = 0; i < shown.count(); ++i) entries.push_back(shown.fileRepresentation(i));
    // Places that come on screen are bound by the grid while the model tells it.
    places_.show(std::move(entries));
    ++searchUpdates_;
    const auto emptyState = shown.emptyState();
    // A folder that cannot be read shows no scripts: saying why keeps them from looking
    // gone, and offers no new script to a folder that would not take it.
    const auto listingFailure = dependencies_.watcher ? dependencies_.watcher->listingFailure() : std::nullopt;
    const bool unreadable = listingFailure && !searchResults_ && scripts_.empty();
    if (emptyState == ScriptListEmptyState::noResults) empty_.set_text(localized(Localizable::scriptListNoSearchResultsTitle()));
    else if (unreadable) empty_.set_text(*listingFailure);
    empty_.set_visible(emptyState == ScriptListEmptyState::noResults || unreadable);
    emptyScripts_.set_visible(emptyState == ScriptListEmptyState::noScripts && !unreadable);
    scroller_.set_visible(emptyState == ScriptListEmptyState::none && !unreadable);
    // Tiles that stay keep their widgets; only those now showing another script are
    // bound again (during a run every tile, as the running look follows the place).
    for (auto* tile : tiles_) {
        if (!tile->place() || !tile->get_parent()) continue;
        const auto entry = places_.entry(*tile->place());
        const bool same = entry ? tile->script() == entry : tile->isHint();
        if (!same || run_.isRunningScript()) bindTile(*tile, *tile->place());
    }
}

void ScriptListScreen::refreshTiles() {
    for (auto* tile : tiles_)
        if (tile->place() && tile->get_parent()) bindTile(*tile, *tile->place());
}

void ScriptListScreen::bindTile(ScriptTile& tile, std::size_t place) {
    if (place >= places_.count()) return;
    const auto script = places_.entry(place);
    if (!script) {
        tile.showHint(localized(Localizable::scriptListExampleScriptsHintTitle()),
                      localized(Localizable::scriptListExampleScriptsHintSubtitlePrefix()) +
                          localized(Localizable::galleryTitle()) +
                          localized(Localizable::scriptListExampleScriptsHintSubtitleSuffix()));
        tile.set_opacity(run_.isRunningScript() ? 0.5 : 1.0);
        return;
    }
    tile.setScript(script);
    // The places show items() in its order, so the place is the item.
    auto variables = script->fileVariables();
    tile.show(items().tileState(place, run_.isRunningScript(), run_.runningItem()),
              variables ? variables->iconColor() : Color(0.5, 0.5, 0.5, 1));
}

void ScriptListScreen::updateColumns(int width) {
    if (width <= 0) return;
    const int columns = ScriptGridSizer::columns(width);
    if (columns == columns_) return;
    columns_ = columns;
    grid_->set_min_columns(columns);
    grid_->set_max_columns(columns);
}

void ScriptListScreen::markDropTarget(ScriptTile* tile) {
    if (tile == dropTargetTile_) return;
    if (dropTargetTile_ && tiles_.count(dropTargetTile_))
        gtk_accessible_reset_property(GTK_ACCESSIBLE(dropTargetTile_->tileButton().gobj()),
                                      GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    dropTargetTile_ = tile;
    if (tile)
        gtk_accessible_update_property(GTK_ACCESSIBLE(tile->tileButton().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       localized(Localizable::scriptListDropTargetDescription()).c_str(), -1);
}

std::optional<std::size_t> ScriptListScreen::itemAt(double x, double y) {
    auto* tile = tileAbove(grid_->pick(x, y));
    if (!tile) return std::nullopt;
    if (tile->isHint()) return scripts_.size();
    if (!tile->script()) return std::nullopt;
    return items().index(*tile->script());
}

void ScriptListScreen::tileActivated(ScriptTile& tile) {
    if (tile.isHint()) {
        if (!run_.isRunningScript() && dependencies_.showGallery) dependencies_.showGallery();
        return;
    }
    auto script = tile.script();
    if (!script) return;
    runScript(script, items().index(*script));
}

void ScriptListScreen::closeGalleryHint() {
    if (run_.isRunningScript()) return;
    showsGalleryHint_ = false;
    AppInfoStore().setHasClosedExampleScriptsHint(true);
    reload();
}

void ScriptListScreen::showContextMenu(ScriptTile& tile, double, double) {
    if (run_.isRunningScript()) return;
    auto script = tile.script();
    if (!script) return;  // the hint tile has no menu
    auto* window = this->window();
    if (!window) return;
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    auto with = [weak](auto&& action) {
        return [weak, action] {
            if (auto self = std::static_pointer_cast<ScriptListScreen>(weak.lock())) action(*self);
        };
    };
    Gtk::Widget* anchor = &tile;
    std::vector<ui::SheetAction> actions{
        {localized(Localizable::scriptPreviewActionRunTitle()), ui::AlertWindow::Style::defaultAction,
         with([script](ScriptListScreen& self) { self.runScript(script, self.items().index(*script)); })},
        {localized(Localizable::scriptPreviewActionRenameTitle()), ui::AlertWindow::Style::defaultAction,
         with([script, window](ScriptListScreen& self) {
             std::weak_ptr<ui::Screen> weak = self.shared_from_this();
             presentRenameScript(*window, script, self.actionContext(), [weak](const auto&, const auto&) {
                 if (auto self = std::static_pointer_cast<ScriptListScreen>(weak.lock())) self->reload();
             });
         })},
        {localized(Localizable::scriptPreviewActionDuplicateTitle()), ui::AlertWindow::Style::defaultAction,
         with([script, window](ScriptListScreen& self) {
             std::weak_ptr<ui::Screen> weak = self.shared_from_this();
             duplicateScript(*window, script->fileURL(), self.actionContext(), [weak](FileRepresentationPtr copy) {
                 auto self = std::static_pointer_cast<ScriptListScreen>(weak.lock());
                 if (self && copy) self->presentScript(copy, {});
             });
         })},
        {localized(Localizable::scriptPreviewActionShareTitle()), ui::AlertWindow::Style::defaultAction,
         [anchor, script] { presentShareSheet(*anchor, script->fileURL()); }},
        {localized(Localizable::scriptPreviewActionDeleteTitle()), ui::AlertWindow::Style::destructive,
         with([script, anchor](ScriptListScreen& self) {
             presentDeleteScript(*anchor, script, self.actionContext(), {}, {}, {});
         })},
    };
    // Named for the script it acts on.
    ui::presentActionSheet(tile, actions, {.accessibleName = script->shownName()});
}

bool ScriptListScreen::keyCommand(const ScriptListKeyCommand& command) {
    // Only while the list itself shows: under the script screen the keys are its own.
    if (!root_.get_mapped()) return false;
    // While a script runs every command does nothing (the key is still the list's).
    if (run_.isRunningScript()) return true;
    switch (command.action) {
        case ScriptListKeyAction::presentSettings:
            presentSettings();
            return true;
        case ScriptListKeyAction::addScript:
            presentNewScript();
            return true;
        case ScriptListKeyAction::activateSearch:
            activateSearch();
            return true;
        case ScriptListKeyAction::presentScript:
        case ScriptListKeyAction::runScript: {
            auto index = scriptIndex(command.input);
            // The number resolves against the tiles shown now (the search results while searching).
            auto script = index ? items().fileRepresentation(*index) : nullptr;
            if (!script) return true;
            if (command.action == ScriptListKeyAction::presentScript)
                presentScript(script, {});
            else
                runScript(script, index);
            return true;
        }
    }
    return false;
}

void ScriptListScreen::presentSettings() {
    // Nothing opens over a running script: its alerts and pickers belong on top.
    if (run_.isRunningScript() || !dependencies_.presentSettings) return;
    dependencies_.presentSettings();
}

void ScriptListScreen::activateSearch() {
    if (run_.isRunningScript()) return;
    searchBar_.set_search_mode(true);
    searchEntry_.grab_focus();
}

// Search -------------------------------------------------------------------------------

void ScriptListScreen::queuedSearchResultsUpdating(QueuedSearchResultsUpdating&, const std::string& query,
                                                   bool isRefinement) {
    // On the updater's thread: filter a snapshot taken under the lock.
    FileRepresentationList candidates;
    {
        std::lock_guard lock(listMutex_);
        static const FileRepresentationList none;
        candidates = searchCandidates(scripts_, lastSearchResults_, isRefinement, none);
    }
    auto results = filterScripts(candidates, query);
    {
        std::lock_guard lock(listMutex_);
        lastSearchResults_ = results;
    }
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive, results = std::move(results)]() mutable {
        if (!alive.lock()) return;
        {
            std::lock_guard lock(listMutex_);
            searchResults_ = std::move(results);
        }
        applySearch();
    });
}

void ScriptListScreen::queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating&) {
    {
        std::lock_guard lock(listMutex_);
        lastSearchResults_.reset();
    }
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        if (!alive.lock()) return;
        {
            std::lock_guard lock(listMutex_);
            searchResults_.reset();
        }
        applySearch();
    });
}

// The watcher ---------------------------------------------------------------------------

void ScriptListScreen::fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList&) {
    {
        std::lock_guard lock(listMutex_);
        scripts_ = watcher.fileRepresentations();
    }
    reload();
    if (searchResults_) {
        if (auto query = searchUpdater_->previousQuery())
            searchUpdater_->enqueueSearch(*query, true);
        else
            searchUpdater_->enqueueClearSearch();
    }
    tryExternalAction();
}

// Running ------------------------------------------------------------------------------

void ScriptListScreen::runScript(const FileRepresentationPtr& script, std::optional<std::size_t> tile,
                                 const RunArguments& arguments, bool runsFromHomeScreen) {
    if (!script) return;
    auto generation = run_.begin(tile);
    if (!generation) return;  // one run at a time
    currentGeneration_ = generation;
    refreshTiles();
    auto document = ScriptDocument::create(script->fileURL(), script, nullptr);
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    const auto g = *generation;
    document->open([weak, document, g, script, arguments, runsFromHomeScreen](bool opened) {
        auto self = std::static_pointer_cast<ScriptListScreen>(weak.lock());
        if (self && opened) {
            self->executeScript(document->text(), ScriptFileInfo::forFile(script->fileURL()), g, arguments,
                                runsFromHomeScreen);
        } else if (self) {
            // A file removed in the meantime: back to normal without a message. One the
            // document can say more of is told why: one too large to be a script (its
            // size), one without a header that cannot be given one, one not UTF-8.
            self->finishRunningScript(g);
            const auto failure = document->openFailure();
            if (failure.kind) self->presentOpenFailure(failure.text);
        }
        document->close();
    });
}

void ScriptListScreen::runScript(const std::string& code, const RunArguments& arguments) {
    auto generation = run_.begin(std::nullopt);
    if (!generation) return;
    currentGeneration_ = generation;
    refreshTiles();
    ScriptFileInfo info{std::nullopt, ScriptDocumentLocator::preferredDirectoryURL(), "shortcut.js"};
    executeScript(code, info, *generation, arguments, false);
}

void ScriptListScreen::executeScript(const std::string& source, const ScriptFileInfo& fileInfo, std::uint64_t generation,
                                     RunArguments arguments, bool runsFromHomeScreen) {
    logView_.clear();
    // The last run's log goes with its lines; this run's shows with its first line.
    logRevealer_.set_reveal_child(false);
    // A label holds text only: a file name that is no UTF-8 shows as GLib shows it.
    logTitle_.set_text(localizedFormat(Localizable::scriptListLogTitleFormat(), {shownNameWithVisibleControls(fileInfo.fileName)}));
    hooks_ = std::make_shared<AppExecutorHooks>(dependencies_.urlOpener);
    hooks_->delegate = std::shared_ptr<AppExecutorHooksDelegate>(shared_from_this(), this);
    scriptRun_.setDelegate(this);
    currentGeneration_ = generation;
    scriptRun_.start(source, fileInfo, std::move(arguments), runsFromHomeScreen, hooks_);
}

// Every line of the run, the script's own and its bridges' (a file that does not
// exist, a deprecated member in use, a web page's console). An error counts for the end
// alert.
void ScriptListScreen::appScriptRunDidLog(LogMessage::Level level, const std::string& line) {
    logView_.addMessage(line, level);
    if (level == LogMessage::Level::error && currentGeneration_) run_.logError(*currentGeneration_, line);
}

// Every run the list starts ends here (the script's widgets were already asked to
// reload): work that follows a finished run goes here.
void ScriptListScreen::appScriptRunDidFinish(const std::optional<std::string>& errorMessage) {
    if (!currentGeneration_) return;
    const auto generation = *currentGeneration_;
    // The error that ended the run stays in the log after its alert is closed, as in the
    // script screen's log.
    if (errorMessage) logView_.addMessage(*errorMessage, LogMessage::Level::error);
    auto alert = run_.finish(generation, errorMessage);
    if (alert) {
        const bool exception = alert->kind == ScriptListRunController::AlertKind::exception;
        auto window = ui::AlertWindow::create(
            localized(exception ? Localizable::scriptListExceptionOccurredWhileRunningScriptAlertTitle()
                                : Localizable::scriptListErrorsLoggedWhileRunningScriptAlertTitle()),
            alert->message);
        window->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
        if (auto* parent = this->window()) window->present(ui::topWindow(*parent));
    }
    if (dependencies_.voiceShortcuts) {
        const auto& info = scriptRun_.executor().fileInfo();
        dependencies_.voiceShortcuts->scriptDidRun(info ? info->fileURL : std::nullopt);
    }
    finishRunningScript(generation);
}

void ScriptListScreen::presentOpenFailure(const std::string& message) {
    auto window = ui::AlertWindow::create(localized(Localizable::scriptFailedOpeningAlertTitle()), message);
    window->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    if (auto* parent = this->window()) window->present(ui::topWindow(*parent));
}

void ScriptListScreen::finishRunningScript(std::uint64_t generation) {
    run_.finish(generation, std::nullopt);
    run_.fadeEnded(generation);
    refreshTiles();
}

Gtk::Window* ScriptListScreen::presentationWindow() {
    auto* window = this->window();
    return window ? &ui::topWindow(*window) : nullptr;
}

// Requests from outside ----------------------------------------------------------------

void ScriptListScreen::dismissPresented(std::function<void()> then) {
    if (!canLeaveScriptScreen()) return;
    // The request comes first: a tile that still spins for an earlier run, or a table
    // that run still shows, would otherwise refuse it. The earlier run no longer belongs
    // to the list, so how it goes on after its windows close is not the list's to tell.
    run_.reset();
    currentGeneration_.reset();
    if (auto* shown = window()) ui::dismissPresented(*shown, nullptr);
    // What the runs of the list and of a script screen show (alerts, action sheets, date
    // pickers) closes as their Cancel closes it, and each run hears that answer.
    if (hooks_) hooks_->dismissPresented();
    if (auto* stack = navigationStack()) {
        for (const auto& screen : stack->screens())
            if (auto editor = std::dynamic_pointer_cast<ScriptEditorScreen>(screen)) editor->dismissRunPresentations();
        stack->popToRoot();
    }
    refreshTiles();
    if (then) then();
}

void ScriptListScreen::processExternalAction(const ExternalAction& action) {
    externalAction_ = action;
    tryExternalAction();
}

bool ScriptListScreen::canLeaveScriptScreen() {
    auto* stack = navigationStack();
    if (!stack || stack->depth() < 2) return true;
    for (const auto& screen : stack->screens())
        if (auto editor = std::dynamic_pointer_cast<ScriptEditorScreen>(screen))
            if (editor->hasUnsavedChanges() && !editor->saveNow()) return false;
    return true;
}

void ScriptListScreen::tryExternalAction() {
    if (!externalAction_) return;
    const auto decision =
        decideExternalAction(*externalAction_, {scripts_, searchResults_, run_.isRunningScript(), canLeaveScriptScreen()});
    using Kind = ExternalActionDecision::Kind;
    const auto action = *externalAction_;
    switch (decision.kind) {
        case Kind::wait:
            return;
        case Kind::decodeShareItems:
            inputItemCoder_->decode();
            return;
        case Kind::drop:
            externalAction_.reset();
            return;
        case Kind::open:
            externalAction_.reset();
            if (decision.runsInEditor)
                presentScript(decision.script, {.runScript = true,
                                                .queryParameters = action.queryParameters,
                                                .widgetParameter = action.widgetParameter,
                                                .runsFromHomeScreen = action.runsFromHomeScreen,
                                                .openedNotification = action.openedNotification});
            else
                presentScript(decision.script, {.openSettings = decision.openSettings});
            return;
        case Kind::run:
            externalAction_.reset();
            if (auto* stack = navigationStack()) stack->popToRoot();
            runScript(decision.script, decision.tile,
                      {.inputItems = action.inputItems,
                       .queryParameters = action.queryParameters,
                       .siriShortcutArguments = action.siriShortcutArguments,
                       .shortcutParameters = action.shortcutParameters,
                       .widgetParameter = action.widgetParameter,
                       .openedNotification = action.openedNotification},
                      action.runsFromHomeScreen);
            return;
    }
}

void ScriptListScreen::scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>& items) {
    const auto decision =
        decideDecodedShareItems(externalAction_, {scripts_, searchResults_, run_.isRunningScript(), true});
    if (decision.kind == ExternalActionDecision::Kind::wait) return;
    externalAction_.reset();
    if (decision.kind == ExternalActionDecision::Kind::run) {
        if (auto* stack = navigationStack()) stack->popToRoot();
        runScript(decision.script, decision.tile, {.inputItems = items});
    }
}

void ScriptListScreen::scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) {
    std::cerr << "velmora: cannot read the shared items: " << error.description << '\n';
    // Told once: kept, the request would be decoded again, and fail again, at every later
    // change of the scripts folder.
    externalAction_.reset();
    auto alert = ui::AlertWindow::create(
        localized(Localizable::scriptListRunScriptFromActionExtensionFailedDecodingScriptInputItemsAlertTitle()),
        localized(Localizable::scriptListRunScriptFromActionExtensionFailedDecodingScriptInputItemsAlertMessage()));
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    if (auto* parent = window()) alert->present(ui::topWindow(*parent));
}

// Screens the list opens ----------------------------------------------------------------

void ScriptListScreen::presentScript(const FileRepresentationPtr& script, const ScriptInitialBehavior& initial) {
    auto* stack = navigationStack();
    if (!stack || !script) return;
    stack->popToRoot();
    // The screen runs the script itself once it has prepared it; settings open here.
    const bool openSettings = initial.openSettings;
    ScriptInitialBehavior behavior = initial;
    behavior.openSettings = false;
    auto editor = std::make_shared<ScriptEditorScreen>(script, behavior);
    const ScriptActionContext context = actionContext();
    // Every script screen opens here, whichever way the user came (a tile, a link, a key
    // command, a copy made from the menu or from the script's settings), so each has its
    // rename and its settings.
    std::weak_ptr<ui::Screen> weakList = shared_from_this();
    auto openScript = [weakList](FileRepresentationPtr copy) {
        if (auto list = std::static_pointer_cast<ScriptListScreen>(weakList.lock()); list && copy) list->presentScript(copy, {});
    };
    // The toolbar's settings button opens the same settings as the list's request does.
    std::weak_ptr<ScriptEditorScreen> weakEditor = editor;
    editor->setSettingsHandler([weakEditor, script, context, openScript] {
        if (auto shown = weakEditor.lock()) presentScriptSettings(*shown, script, context, openScript);
    });
    // The name in the bar renames the script the screen has open, as the watcher lists
    // it now; a new script not listed yet has nothing to rename.
    editor->setRenameHandler([weakEditor, context] {
        auto shown = weakEditor.lock();
        auto* window = shown ? shown->window() : nullptr;
        if (!window || !context.watcher) return;
        // The file's number, which the screen learns when it has prepared the script.
        const auto identifier = shown->documentIdentifier();
        auto record = identifier ? context.watcher->fileRepresentation(*identifier) : nullptr;
        if (!record) return;
        presentRenameScript(*window, record, context, [weakEditor](const std::filesystem::path&, const std::filesystem::path& to) {
            if (auto renamed = weakEditor.lock()) renamed->scriptWasRenamed(to);
        });
    });
    stack->push(editor);
    if (openSettings) presentScriptSettings(*editor, script, context, openScript);
}

void ScriptListScreen::presentNewScript() {
    if (run_.isRunningScript()) return;
    try {
        ScriptDocumentNameDeterminator names(localized(Localizable::appNewScriptDocumentName()));
        const auto file = names.directoryURL() / names.claimNextFileName();
        // The record writes the default header into the new, empty file.
        auto script = FileRepresentation::forNewFile(file);
        AppEventsStore(platform::UserDefaults::appGroup()).scriptCreatedEvent();
        presentScript(script, {});
    } catch (const std::exception& error) {
        std::cerr << "velmora: cannot create a script: " << error.what() << '\n';
        // The user asked for a script and got none: say why (a full disk, a folder that
        // cannot be written) rather than do nothing.
        const auto* fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
        auto alert = ui::AlertWindow::create(localized(Localizable::scriptListFailedCreatingScriptAlertTitle()),
                                             fileError ? fileError->code().message() + "." : std::string(error.what()));
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
        if (auto* parent = window()) alert->present(ui::topWindow(*parent));
    }
}

bool ScriptListScreen::dropTile(std::size_t from, std::optional<std::size_t> to) {
    ScriptListDropState state{to, searchResults_.has_value(), showsGalleryHint_, scripts_.size(), true, true};
    if (scriptListDropProposal(state) != ScriptListDropProposal::move) return false;
    auto move = scriptListDropMove(1, from, to, scripts_.size());
    if (!move) return false;
    auto& watcher = *dependencies_.watcher;
    const bool wasPrioritising = watcher.isPrioritising();
    if (!wasPrioritising) watcher.startPrioritising();
    watcher.moveItem(move->from, move->to);
    {
        std::lock_guard lock(listMutex_);
        scripts_ = watcher.fileRepresentations();
    }
    reload();
    // The end of the reordering writes the order to the stores.
    if (!wasPrioritising) watcher.stopPrioritising();
    return true;
}

}  // namespace velmora

/*
 * Lets the user add, remove and reorder the app's quick actions, with the chosen ones listed above
 * the scripts that can still be added. reload reads the manager and the watcher, derives both
 * lists from that one reading, and has showRows build all the widgets anew. A button carries only
 * its row's index, which the add, remove and move handlers check before they change the manager.
 * They then leave the next reload to the idle loop, while changes reported by the watcher reload
 * at once.
 */
#include "Velmora/settings/ApplicationShortcutItemPickerScreen.h"

#include "Velmora/ui/ScriptIconView.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

Gtk::Button* rowButton(const char* icon, const Glib::ustring& label) {
    auto* button = ui::makeIconButton(icon, label);
    button->add_css_class("flat");
    // Centred so that the button keeps its own height and is not stretched to that of the row.
    button->set_valign(Gtk::Align::CENTER);
    return button;
}

}  // namespace

// Both pointers must be set, because the reload at the end of the constructor already uses them.
// Observing the watcher has to wait for viewDidAppear: shared_from_this works only once a
// shared_ptr owns the screen.
ApplicationShortcutItemPickerScreen::ApplicationShortcutItemPickerScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                                                         std::shared_ptr<ApplicationShortcutItemManager> manager)
    : ui::Screen(localized(Localizable::settingsApplicationShortcutItemPickerTitle())),
      watcher_(std::move(watcher)),
      manager_(std::move(manager)) {
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(16);
    scroller_.set_child(content_);
    // Without sideways scrolling the page needs at least the width of its widest content, which is
    // why the row titles ellipsize and the footer wraps.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(440, 480);
    scroller_.set_vexpand(true);
    reload();
}

ApplicationShortcutItemPickerScreen::~ApplicationShortcutItemPickerScreen() {
    // A screen that was created but never appeared has not been registered, so there is nothing to
    // remove.
    if (registered_) watcher_->removeObserver(this);
}

void ApplicationShortcutItemPickerScreen::viewDidAppear() {
    // The screen can appear more than once, and the flag keeps it registered a single time.
    if (registered_) return;
    registered_ = true;
    // This pointer shares ownership with the screen itself but points at its observer base, so no
    // second reference count is created for the same object.
    watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(shared_from_this(), this));
    // Picks up what changed between construction and this moment, when the screen was not yet
    // observing.
    reload();
}

void ApplicationShortcutItemPickerScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    reload();
}

void ApplicationShortcutItemPickerScreen::reload() {
    const auto items = manager_->shortcutItems();
    const auto scripts = watcher_->fileRepresentations();
    // The indices held by the buttons refer to these two vectors, so they may only be replaced
    // together with the rows, as showRows does right after.
    activeShortcuts_ = ApplicationShortcutItemPickerRows::activeShortcuts(items, scripts);
    available_ = ApplicationShortcutItemPickerRows::availableFileRepresentations(items, scripts);
    showRows();
}

Gtk::ListBoxRow* ApplicationShortcutItemPickerScreen::makeRow(const FileRepresentationPtr& script, const std::string& title,
                                                              Gtk::Box*& controls) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    line->set_margin(8);
    auto* icon = Gtk::make_managed<ScriptIconView>();
    icon->setScript(script);
    line->append(*icon);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    // The title takes all the spare width, which pushes the buttons the caller appends to the far
    // end of the row.
    label->set_hexpand(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    line->append(*label);
    // Handed back so that the caller can append its own buttons after the title.
    controls = line;
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_child(*line);
    // A click on the row itself does nothing; only its buttons act.
    row->set_activatable(false);
    ui::setAccessibleLabel(*row, title);
    return row;
}

void ApplicationShortcutItemPickerScreen::showRows() {
    while (auto* child = content_.get_first_child()) content_.remove(*child);
    const bool canAdd = ApplicationShortcutItemPickerRows::canAddShortcut(manager_->shortcutItems());

    auto* active = Gtk::make_managed<Gtk::ListBox>();
    active->add_css_class("boxed-list");
    active->set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(*active, localized(Localizable::settingsApplicationShortcutItemPickerTitle()));
    for (std::size_t i = 0; i < activeShortcuts_.size(); ++i) {
        const auto& shortcut = activeShortcuts_[i];
        Gtk::Box* line = nullptr;
        auto* row = makeRow(shortcut.fileRepresentation, shortcut.shortcutItem.title, line);
        auto* up = rowButton("go-up-symbolic", localized(Localizable::settingsApplicationShortcutItemPickerMoveUpTitle()));
        // The first row cannot go up and the last cannot go down: of three rows, row 0 has only
        // down enabled and row 2 only up. This also keeps i - 1 from wrapping round to a huge
        // number at row 0.
        up->set_sensitive(i > 0);
        up->signal_clicked().connect([this, i] { moveShortcut(i, i - 1); });
        auto* down = rowButton("go-down-symbolic", localized(Localizable::settingsApplicationShortcutItemPickerMoveDownTitle()));
        down->set_sensitive(i + 1 < activeShortcuts_.size());
        down->signal_clicked().connect([this, i] { moveShortcut(i, i + 1); });
        auto* remove = rowButton("list-remove-symbolic", localized(Localizable::settingsApplicationShortcutItemPickerRemoveTitle()));
        remove->add_css_class("destructive-action");
        remove->signal_clicked().connect([this, i] { removeShortcut(i); });
        line->append(*up);
        line->append(*down);
        line->append(*remove);
        active->append(*row);
    }
    if (!activeShortcuts_.empty()) content_.append(*active);
    auto* footer = Gtk::make_managed<Gtk::Label>(localized(Localizable::settingsApplicationShortcutItemPickerFooterTitle()));
    footer->set_xalign(0);
    footer->set_wrap(true);
    footer->set_margin_start(6);
    footer->add_css_class("dim-label");
    footer->add_css_class("caption");
    // The footer is shown even when there are no quick actions, and then comes first on the page.
    content_.append(*footer);

    // With no script left to add, the page ends at the footer instead of showing an empty list.
    if (available_.empty()) return;
    auto* scripts = Gtk::make_managed<Gtk::ListBox>();
    scripts->add_css_class("boxed-list");
    scripts->set_selection_mode(Gtk::SelectionMode::NONE);
    scripts->set_margin_top(12);
    ui::setAccessibleLabel(*scripts, localized(Localizable::scriptListTitle()));
    for (std::size_t i = 0; i < available_.size(); ++i) {
        Gtk::Box* line = nullptr;
        auto* row = makeRow(available_[i], available_[i]->shownName(), line);
        // At four quick actions the scripts offer no Add; nothing else says so.
        if (canAdd) {
            auto* add = rowButton("list-add-symbolic", localized(Localizable::settingsApplicationShortcutItemPickerAddTitle()));
            // Named with its script: in a list of them, one "Add Quick Action" after another
            // tells a screen reader's user nothing of which script each one adds.
            ui::setAccessibleLabel(*add, localized(Localizable::settingsApplicationShortcutItemPickerAddTitle()) + ": " +
                                             available_[i]->shownName());
            add->signal_clicked().connect([this, i] { addShortcut(i); });
            line->append(*add);
        }
        scripts->append(*row);
    }
    content_.append(*scripts);
}

void ApplicationShortcutItemPickerScreen::addShortcut(std::size_t availableIndex) {
    // The limit is asked for again because the button reflects the state when the rows were built,
    // and the manager may have gained items since.
    if (availableIndex >= available_.size() || !ApplicationShortcutItemPickerRows::canAddShortcut(manager_->shortcutItems()))
        return;
    const auto& script = available_[availableIndex];
    // Stays unset when the script has no variables, and the item is then added without an icon
    // name.
    std::optional<std::string> icon;
    if (auto variables = script->fileVariables()) icon = variables->iconGlyphName();
    manager_->addShortcutItem(script->fileName(), script->documentIdentifier(), icon);
    // After the button that asked: it goes with the rows.
    Glib::signal_idle().connect_once([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
        // The screen may be gone by the time the idle loop gets here; the weak pointer then yields
        // null and nothing is reloaded.
        if (auto self = std::static_pointer_cast<ApplicationShortcutItemPickerScreen>(weak.lock())) self->reload();
    });
}

void ApplicationShortcutItemPickerScreen::removeShortcut(std::size_t activeIndex) {
    if (activeIndex >= activeShortcuts_.size()) return;
    auto identifier = ApplicationShortcutItemManager::documentIdentifier(activeShortcuts_[activeIndex].shortcutItem);
    // A quick action that names no script cannot be told apart from others: it stays.
    if (!identifier) return;
    // Removal goes by document identifier and not by position, unlike the move below.
    manager_->removeShortcutItems(*identifier);
    Glib::signal_idle().connect_once([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
        if (auto self = std::static_pointer_cast<ApplicationShortcutItemPickerScreen>(weak.lock())) self->reload();
    });
}

void ApplicationShortcutItemPickerScreen::moveShortcut(std::size_t from, std::size_t to) {
    // Both ends are checked, so an index outside the list, or a move onto itself, never reaches
    // the manager.
    if (from >= activeShortcuts_.size() || to >= activeShortcuts_.size() || from == to) return;
    // Row positions are passed on as the manager's own, so activeShortcuts_ has to match its items
    // one for one and in the same order.
    manager_->moveShortcutItem(from, to);
    Glib::signal_idle().connect_once([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
        if (auto self = std::static_pointer_cast<ApplicationShortcutItemPickerScreen>(weak.lock())) self->reload();
    });
}

}  // namespace velmora

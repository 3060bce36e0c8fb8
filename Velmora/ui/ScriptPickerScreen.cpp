/*
 * Lists the watcher's scripts as rows with an icon, a name and a checkmark. The rows are rebuilt
 * from scratch on a pick and when the watcher reports a change, and the selection is kept as a
 * document identifier, so the mark follows the script even if its place in the list changes.
 * pickScript puts the screen on a form's stack, passes on the choice and takes the screen off
 * again.
 */
#include "Velmora/ui/ScriptPickerScreen.h"

#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

ScriptPickerCell::ScriptPickerCell() {
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(8);
    content_.set_margin_bottom(8);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    checkmark_.set_from_icon_name("object-select-symbolic");
    checkmark_.set_visible(false);
    // The row's state says it to a screen reader; the mark is for the eye.
    ui::hideFromScreenReaders(checkmark_);
    content_.append(icon_);
    content_.append(title_);
    content_.append(checkmark_);
    set_child(content_);
    set_activatable(true);
}

ScriptPickerScreen::ScriptPickerScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                       std::optional<std::int64_t> selectedDocumentIdentifier)
    : ui::Screen(localized(Localizable::scriptPickerTitle())),
      watcher_(std::move(watcher)),
      selectedDocumentIdentifier_(selectedDocumentIdentifier) {
    list_.add_css_class("boxed-list");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.set_margin_start(16);
    list_.set_margin_end(16);
    list_.set_margin_top(12);
    list_.set_margin_bottom(12);
    list_.set_valign(Gtk::Align::START);
    ui::setAccessibleLabel(list_, localized(Localizable::scriptPickerTitle()));
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        // Row places match scripts_ because reload adds one row per entry in the same order. A row
        // outside the list has index -1, which becomes a huge unsigned number and fails the check
        // below.
        const auto index = static_cast<std::size_t>(row->get_index());
        if (index >= scripts_.size()) return;
        // Copied out before reload, which replaces scripts_ and would leave a reference into it
        // dangling.
        auto script = scripts_[index];
        selectedDocumentIdentifier_ = script->documentIdentifier();
        reload();
        if (didSelect) didSelect(*this, script);
    });
    scroller_.set_child(list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    reload();
}

ScriptPickerScreen::~ScriptPickerScreen() {
    if (watcher_) watcher_->removeObserver(this);
}

void ScriptPickerScreen::viewDidAppear() {
    // The screen can appear more than once, for instance when a screen above it is popped; the
    // flag keeps it from being added as an observer again.
    if (registered_ || !watcher_) return;
    registered_ = true;
    // Shares ownership with the screen's own shared_ptr while pointing at its observer part.
    // shared_from_this needs such an owner to exist already, so this cannot be done in the
    // constructor.
    watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(shared_from_this(), this));
}

void ScriptPickerScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    // Held weakly, so a queued reload does not prolong the screen's life; if the screen has gone
    // by then, the cast gives null and nothing happens.
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    platform::MainQueue::async([weak] {
        if (auto self = std::static_pointer_cast<ScriptPickerScreen>(weak.lock())) self->reload();
    });
}

void ScriptPickerScreen::reload() {
    scripts_ = watcher_ ? watcher_->fileRepresentations() : FileRepresentationList{};
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    for (const auto& script : scripts_) {
        auto* cell = Gtk::make_managed<ScriptPickerCell>();
        cell->iconView().setScript(script);
        cell->titleLabel().set_text(script->shownName());
        // Without a selected identifier, or with one that matches no listed script, no row is
        // marked.
        const bool checked = selectedDocumentIdentifier_ && *selectedDocumentIdentifier_ == script->documentIdentifier();
        cell->setShowsCheckmark(checked);
        ui::setAccessibleLabel(*cell, script->shownName());
        // The checkmark is the row's state for a screen reader. The list sets a row's
        // state to its own selection whenever the row is shown, so it is set after that.
        cell->signal_map().connect([cell, checked] {
            gtk_accessible_update_state(GTK_ACCESSIBLE(cell->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, checked, -1);
        });
        list_.append(*cell);
    }
}

void pickScript(ui::Screen& form, std::shared_ptr<FileRepresentationWatcher> watcher,
                std::optional<std::int64_t> selected, std::function<void(const FileRepresentationPtr&)> didPick) {
    auto* stack = form.navigationStack();
    if (!stack) return;
    auto picker = std::make_shared<ScriptPickerScreen>(std::move(watcher), selected);
    // The form is held weakly, so the open picker does not keep it alive, and a pick made after
    // the form has gone is dropped.
    std::weak_ptr<ui::Screen> weak = form.shared_from_this();
    picker->didSelect = [weak, didPick = std::move(didPick)](ScriptPickerScreen&, const FileRepresentationPtr& script) {
        if (!weak.lock() || !script) return;
        didPick(script);
        // The picker goes on the next turn: its row is still telling of the tap.
        platform::MainQueue::async([weak] {
            auto shown = weak.lock();
            auto* stack = shown ? shown->navigationStack() : nullptr;
            // Pops only while something is above the form. If didPick has already taken the picker
            // off, the form is on top, and another pop would remove the form itself.
            if (stack && &stack->top() != shown.get()) stack->pop();
        });
    };
    stack->push(picker);
}

}  // namespace velmora

/*
 * Keeps a list of scripts in step with the watcher and opens a script's editor on request. Each
 * update replaces the stored scripts, rebuilds the rows, swaps the list with the empty label and
 * retries the pending request. An outside request is stored first and tried at once, so it opens
 * whichever arrives last, the request or its script. Row activations and requests both end in
 * `open`.
 */
#include "Velmora/shell/ScriptsTab.h"

#include "Velmora/editor/ScriptEditorScreen.h"
#include "Velmora/ui/Lists.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

ScriptsListScreen::ScriptsListScreen() : ui::Screen(localized(Localizable::scriptListTitle())) {
    list_.add_css_class("boxed-list");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(list_, localized(Localizable::scriptListTitle()));
    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    empty_.set_text("No scripts yet");
    empty_.add_css_class("dim-label");
    empty_.set_vexpand(true);
    root_.append(empty_);
    root_.append(scroller_);
    scroller_.set_visible(false);
}

void ScriptsListScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList& list) {
    scripts_ = list;
    std::vector<ui::ListRow> rows;
    for (const auto& script : scripts_) rows.push_back({script->fileName(), {}, [this, script] { open(script); }, {}});
    ui::fillList(list_, {{std::nullopt, rows, std::nullopt}});
    scroller_.set_visible(!scripts_.empty());
    empty_.set_visible(scripts_.empty());
    tryPending();
}

void ScriptsListScreen::processExternalAction(const ExternalAction& action) {
    pending_.set(action);
    tryPending();
}

void ScriptsListScreen::tryPending() {
    std::vector<ExternalActionQueue::Script> scripts;
    for (const auto& script : scripts_) scripts.push_back({script->documentIdentifier(), script->fileName()});
    auto taken = pending_.take(scripts);
    if (!taken) return;
    // `taken->second` indexes `scripts_` directly, which holds because `scripts` was built from it
    // one to one in the same order: index 2 is the third script in both.
    open(scripts_[taken->second]);
}

void ScriptsListScreen::open(const FileRepresentationPtr& script) {
    auto* stack = navigationStack();
    if (!stack) return;
    // Going back to the root first keeps one editor on the stack instead of piling a new one on
    // the last.
    stack->popToRoot();
    stack->push(std::make_shared<ScriptEditorScreen>(script));
}

}  // namespace velmora

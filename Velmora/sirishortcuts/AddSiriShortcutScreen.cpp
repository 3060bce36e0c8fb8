/*
 * Shows a form for adding or editing a voice shortcut: its script, its phrase and its arguments.
 * `form_` holds the state; the widgets are filled from it and report edits back to it, and
 * `updateSaveButton` then decides whether saving is possible. `save` copies what it needs from the
 * form and writes it in an operation on `updateShortcutQueue_`. The completion block refreshes the
 * manager and then either reports `didFinish` or shows the failure.
 */
#include "Velmora/sirishortcuts/AddSiriShortcutScreen.h"

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/ScriptPickerScreen.h"
#include "Velmora/ui/ScriptRows.h"
#include "Velmora/ui/SectionLabel.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

namespace {

// Turning selection off does not turn off activation: a click on the script row still emits the
// signal that opens the picker.
void prepareList(Gtk::ListBox& list, const std::string& name) {
    list.add_css_class("boxed-list");
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(list, name);
}

}  // namespace

// The base class is initialized before the members, so `form.isEditing()` is read for the title
// before `form` is moved into `form_`.
AddSiriShortcutScreen::AddSiriShortcutScreen(std::shared_ptr<VoiceShortcutsManager> manager,
                                             std::shared_ptr<FileRepresentationWatcher> watcher, AddSiriShortcutForm form)
    : ui::Screen(localized(form.isEditing() ? Localizable::editSiriShortcutTitle() : Localizable::addSiriShortcutTitle())),
      manager_(std::move(manager)),
      watcher_(std::move(watcher)),
      form_(std::move(form)),
      argumentsList_({localized(Localizable::addSiriShortcutArgumentKeyPlaceholder()),
                      localized(Localizable::addSiriShortcutArgumentValuePlaceholder()),
                      localized(Localizable::addSiriShortcutRemoveArgumentTitle())}) {
    cancel_.set_label(localized(Localizable::appCancelButtonTitle()));
    cancel_.signal_clicked().connect([this] {
        // The screen does not close itself; it only tells whoever set the callback, as `didFinish`
        // does after a save.
        if (didCancel) didCancel(*this);
    });
    addStartButton(cancel_);
    save_.set_label(localized(Localizable::addSiriShortcutSaveButtonTitle()));
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    addEndButton(save_);
    build();
}

void AddSiriShortcutScreen::build() {
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(15);

    const std::string scriptHeader = localized(Localizable::addSiriShortcutScriptSectionHeaderTitle());
    content_.append(*sectionLabel(scriptHeader, true));
    prepareList(scriptList_, scriptHeader);
    scriptList_.signal_row_activated().connect([this](Gtk::ListBoxRow*) { pickScript(); });
    content_.append(scriptList_);
    content_.append(*sectionLabel(localized(Localizable::addSiriShortcutScriptSectionFooterTitle()), false));

    const std::string phraseHeader = localized(Localizable::addSiriShortcutPhraseSectionHeaderTitle());
    content_.append(*sectionLabel(phraseHeader, true));
    prepareList(phraseList_, phraseHeader);
    // Set before the changed handler is connected, so that showing the stored phrase does not
    // reach the form as an edit.
    phrase_.set_text(form_.phrase());
    phrase_.set_placeholder_text(localized(Localizable::addSiriShortcutPhrasePlaceholder()));
    phrase_.set_has_frame(false);
    phrase_.set_margin_start(8);
    phrase_.set_margin_end(8);
    phrase_.set_margin_top(6);
    phrase_.set_margin_bottom(6);
    ui::setAccessibleLabel(phrase_, phraseHeader);
    phrase_.signal_changed().connect([this] {
        form_.setPhrase(phrase_.get_text());
        updateSaveButton();
    });
    phrase_.signal_activate().connect([this] {
        // Enter in the entry does not pass through the Save button, so the button being
        // insensitive would not stop it; the check is needed here too.
        if (form_.canSave()) save();
    });
    auto* phraseRow = Gtk::make_managed<Gtk::ListBoxRow>();
    phraseRow->set_activatable(false);
    phraseRow->set_child(phrase_);
    phraseList_.append(*phraseRow);
    content_.append(phraseList_);
    content_.append(*sectionLabel(localized(Localizable::addSiriShortcutPhraseSectionFooterTitle()), false));

    const std::string argumentsHeader = localized(Localizable::addSiriShortcutArgumentsSectionHeaderTitle());
    content_.append(*sectionLabel(argumentsHeader, true));
    prepareList(argumentsList_, argumentsHeader);
    // Edits reach the form one at a time and the rows are not read back on saving, so an edit that
    // is not passed on would be missing from the saved shortcut.
    argumentsList_.didEdit = [this](const KeyValueEdit& edit) { form_.editArguments(edit); };
    content_.append(argumentsList_);
    addArgument_.set_label(localized(Localizable::addSiriShortcutAddArgumentTitle()));
    addArgument_.set_halign(Gtk::Align::START);
    addArgument_.add_css_class("flat");
    addArgument_.signal_clicked().connect([this] { argumentsList_.addRow(); });
    content_.append(addArgument_);

    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(440, 520);
    showScript();
    argumentsList_.show(form_.arguments());
    updateSaveButton();
}

void AddSiriShortcutScreen::showScript() {
    while (auto* child = scriptList_.get_first_child()) scriptList_.remove(*child);
    if (!form_.fileName()) {
        scriptList_.append(*makePickScriptRow(PickScriptPurpose::siriShortcut));
        return;
    }
    // The lookup can give null, for lack of a watcher or of a matching script; the row is then
    // built from the file name alone.
    const auto script = watcher_ ? watcher_->fileRepresentationWithFileName(*form_.fileName()) : nullptr;
    scriptList_.append(*makeChosenScriptRow(script, *form_.fileName(), true));
}

// Has to be called after a change to either input: what the form holds, or `saving_`.
void AddSiriShortcutScreen::updateSaveButton() { save_.set_sensitive(form_.canSave() && !saving_); }

void AddSiriShortcutScreen::pickScript() {
    // Stays empty when no script is chosen or the name finds none, and the picker then gets no
    // current choice.
    std::optional<std::int64_t> selected;
    if (form_.fileName() && watcher_)
        if (auto script = watcher_->fileRepresentationWithFileName(*form_.fileName())) selected = script->documentIdentifier();
    // The namespace is spelled out because inside the class the plain name finds this member,
    // which hides the free function.
    velmora::pickScript(*this, watcher_, selected, [this](const FileRepresentationPtr& script) {
        form_.pickScript(script->fileName());
        // Read after the form has taken the script, since that may change the phrase. The changed
        // handler is connected by now, so new text also passes through `form_.setPhrase`.
        phrase_.set_text(form_.phrase());
        showScript();
        updateSaveButton();
    });
}

void AddSiriShortcutScreen::save() {
    // `saving_` is set before the operation is queued, so a second click or Enter during a save
    // returns here and cannot add the shortcut twice.
    if (!form_.canSave() || saving_) return;
    saving_ = true;
    updateSaveButton();
    // The operation works on these copies and not on the screen, which may be edited further or
    // closed while it runs.
    const auto identifier = form_.editedIdentifier();
    const std::string phrase = form_.phrase();
    const auto intent = *form_.intent();
    auto manager = manager_;
    auto error = std::make_shared<std::string>();
    // An identifier means an existing shortcut is updated; without one a new shortcut is added. An
    // exception's text is kept in the shared `error`, where the completion block finds it; an
    // empty text stands for success.
    auto operation = std::make_shared<platform::BlockOperation>([manager, identifier, phrase, intent, error] {
        try {
            if (identifier)
                manager->center().updateVoiceShortcut(*identifier, phrase, intent);
            else
                manager->center().addVoiceShortcut(phrase, intent);
        } catch (const std::exception& failure) {
            *error = failure.what();
        }
    });
    // A weak reference, so a queued save does not keep a closed screen alive. It requires the
    // screen to be owned by a shared pointer.
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    // Set before the operation is queued, so that it cannot finish without its completion block.
    // The refresh comes ahead of the check on the screen, so it happens even when the screen is
    // gone or the save failed.
    operation->setCompletionBlock([weak, manager, error] {
        manager->refresh();
        auto self = std::static_pointer_cast<AddSiriShortcutScreen>(weak.lock());
        if (!self) return;
        // Cleared on failure too, so the user can try again from the same form. The local `self`
        // keeps the screen alive through `didFinish`, even if the callback lets go of it.
        self->saving_ = false;
        self->updateSaveButton();
        if (error->empty()) {
            if (self->didFinish) self->didFinish(*self);
            return;
        }
        auto alert = ui::AlertWindow::create(localized(Localizable::addSiriShortcutFailedSavingAlertTitle()), *error);
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
        if (auto* window = self->window()) alert->present(ui::topWindow(*window));
    });
    updateShortcutQueue_->addOperation(operation);
}

}  // namespace velmora

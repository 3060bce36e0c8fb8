/*
 * Builds the editor for one notification action and keeps its widgets in step with `form_`, which
 * holds the edited state. Typing, row edits and the switch write into the form through callbacks;
 * a paste that is taken apart and the add button change the form first and then reload the widgets
 * from it. The constructor builds the sections before it fills the parameter list and sets the
 * Save button. On save, the form yields either a finished action, passed to `didSave`, or a
 * failure, shown in an alert.
 */
#include "Velmora/notifications/EditNotificationActionScreen.h"

#include "Velmora/notifications/NotificationEditorRows.h"
#include "Velmora/notifications/TextFieldCell.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/SectionLabel.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

EditNotificationActionScreen::EditNotificationActionScreen(std::optional<NotificationFormAction> action)
    : form_(action),
      parametersList_({localized(Localizable::editNotificationActionQueryParametersNamePlaceholder()),
                       localized(Localizable::editNotificationActionQueryParametersValuePlaceholder()),
                       notificationEditorRemoveTitle(
                           localized(Localizable::editNotificationActionQueryParametersNamePlaceholder()))}) {
    setTitle(form_.screenTitle());
    cancel_.set_label(localized(Localizable::appCancelButtonTitle()));
    cancel_.signal_clicked().connect([this] {
        if (didCancel) didCancel();
    });
    addStartButton(cancel_);
    setShowsBackButton(false);
    save_.set_label(localized(Localizable::appSaveButtonTitle()));
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    addEndButton(save_);

    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(15);

    buildTitleSection();
    buildURLSection();
    buildDestructiveSection();
    scroller_.set_child(content_);
    // Never scrolling sideways makes the scroller as wide as its content needs; only the height
    // can overflow.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    parametersList_.show(form_.queryParameters());
    // Later calls come from edits, so the button's first state has to be set here.
    updateSaveButton();
}

void EditNotificationActionScreen::buildTitleSection() {
    const std::string titleCaption = localized(Localizable::editNotificationActionTitleSettingTitle());
    prepareNotificationEditorList(titleList_, titleCaption, false);
    // The list owns the managed cell once it is appended; `titleCell_` only points to it.
    titleCell_ = Gtk::make_managed<TextFieldCell>();
    titleCell_->setTitle(titleCaption);
    // Filled before `didChangeText` is assigned, so the starting text cannot come back to the form
    // as an edit.
    titleCell_->setText(form_.actionTitle().value_or(""));
    titleCell_->didChangeText = [this](TextFieldCell&, const std::string& text) {
        form_.setTitle(text);
        updateSaveButton();
    };
    titleList_.append(*titleCell_);
    content_.append(titleList_);
}

void EditNotificationActionScreen::buildURLSection() {
    const std::string urlCaption = localized(Localizable::editNotificationActionURLSettingTitle());
    prepareNotificationEditorList(urlList_, urlCaption, false);
    urlList_.set_margin_top(18);
    baseURLCell_ = Gtk::make_managed<TextFieldCell>();
    baseURLCell_->setTitle(urlCaption);
    baseURLCell_->setPlaceholder(localized(Localizable::editNotificationActionURLPlaceholder()));
    baseURLCell_->setText(form_.baseURLFieldText());
    // Purpose and hints only advise the input method. They reject nothing, so text of any kind can
    // still reach `form_.setBaseURL`.
    baseURLCell_->textField().set_input_purpose(Gtk::InputPurpose::URL);
    baseURLCell_->textField().set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
    baseURLCell_->didChangeText = [this](TextFieldCell&, const std::string& text) {
        form_.setBaseURL(text);
        updateSaveButton();
    };
    // Decides from the inserted text alone, not from what the field already holds. Returning false
    // keeps that text out: a typed "?" never appears in the field but becomes a new parameter row.
    baseURLCell_->shouldChangeText = [this](TextFieldCell&, int, const std::string& replacement) {
        using Change = EditNotificationActionForm::BaseURLChange;
        switch (EditNotificationActionForm::baseURLChange(replacement)) {
        case Change::allow: return true;
        case Change::addParameter:
            // On the next turn: the field is still inserting.
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
                auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock());
                if (!self) return;
                self->parametersList_.addRow();
                if (auto display = Gdk::Display::get_default()) display->beep();
            });
            return false;
        case Change::takeApartPaste:
            // `replacement` is captured by value because the caller's reference may be gone when
            // the task runs.
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this()), replacement] {
                auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock());
                if (!self) return;
                // The form must take the paste first, since the field, the rows and the Save
                // button are then all refreshed from it.
                self->form_.insertPastedURLText(replacement);
                self->baseURLCell_->setText(self->form_.baseURLFieldText());
                self->parametersList_.show(self->form_.queryParameters());
                self->updateSaveButton();
            });
            return false;
        }
        // Reached only by a value none of the cases handles; the text is then let in.
        return true;
    };
    urlList_.append(*baseURLCell_);
    content_.append(urlList_);
    const std::string addTitle = localized(Localizable::editNotificationActionQueryParametersAddNewQueryParameter());
    prepareNotificationEditorList(parametersList_, addTitle, false);
    parametersList_.setMovable(true);
    // Carries edits from the rows to the form; `show` goes the other way.
    parametersList_.didEdit = [this](const KeyValueEdit& edit) { form_.editQueryParameters(edit); };
    content_.append(parametersList_);
    auto* add = Gtk::make_managed<Gtk::Button>(addTitle);
    add->set_halign(Gtk::Align::START);
    add->add_css_class("flat");
    // The new row waits for the user to move there, unlike one a typed "?" makes.
    add->signal_clicked().connect([this] {
        // Add to the form before showing: the list is filled from the form's parameters, so in the
        // reverse order the new row would be missing.
        form_.editQueryParameters(KeyValueEdit::add());
        parametersList_.show(form_.queryParameters());
    });
    content_.append(*add);
    content_.append(*sectionLabel(localized(Localizable::editNotificationActionURLSectionFooter()), false));
}

void EditNotificationActionScreen::buildDestructiveSection() {
    const std::string destructiveTitle = localized(Localizable::editNotificationActionDestructiveSettingTitle());
    prepareNotificationEditorList(destructiveList_, destructiveTitle, false);
    destructiveList_.set_margin_top(12);
    destructive_.set_active(form_.isDestructive());
    // Watching the property catches a change by click, key or code alike. Connecting after
    // `set_active` keeps the initial value from being written back.
    destructive_.property_active().signal_changed().connect([this] { form_.setDestructive(destructive_.get_active()); });
    destructiveList_.append(*makeSwitchRow(destructiveTitle, destructive_));
    content_.append(destructiveList_);
    content_.append(*sectionLabel(localized(Localizable::editNotificationActionDestructiveSectionFooter()), false));
}

// Focus can only be taken once the field is inside a window, which is not yet so in the
// constructor.
void EditNotificationActionScreen::viewDidAppear() { titleCell_->textField().grab_focus(); }

void EditNotificationActionScreen::updateSaveButton() { save_.set_sensitive(form_.canSave()); }

void EditNotificationActionScreen::save() {
    // Without a title nothing is saved and no alert appears.
    if (!form_.actionTitle()) return;
    const auto saved = form_.save();
    if (const auto* action = std::get_if<NotificationFormAction>(&saved)) {
        // The action lives in the local `saved`, so the reference stays valid even if the opener
        // drops the screen during the call. Nothing here uses a member afterwards.
        if (didSave) didSave(*action);
        return;
    }
    // The action was ruled out above, so `std::get` finds the failure and does not throw.
    const auto texts = EditNotificationActionForm::saveFailureAlert(std::get<EditNotificationActionForm::SaveFailure>(saved));
    auto alert = ui::AlertWindow::create(texts.title, texts.message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::defaultAction, std::function<void()>());
    // A screen that is in no window has nothing to present over, so the alert is skipped.
    if (auto* window = this->window()) alert->present(ui::topWindow(*window));
}

}  // namespace velmora

#include "Velmora/notifications/EditNotificationActionScreen.h"

#include "Velmora/notifications/TextFieldCell.h"
#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

namespace {

void prepareList(Gtk::ListBox& list, const std::string& name) {
    list.add_css_class("boxed-list");
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(list, name);
}

}  // namespace

EditNotificationActionScreen::EditNotificationActionScreen(std::optional<NotificationFormAction> action)
    : ui::Screen(localized(action ? Localizable::editNotificationActionEditExistingActionTitle()
                                  : Localizable::editNotificationActionAddNewActionTitle())),
      form_(action),
      parametersList_({localized(Localizable::editNotificationActionQueryParametersNamePlaceholder()),
                       localized(Localizable::editNotificationActionQueryParametersValuePlaceholder()),
                       localized(Localizable::notificationListRemoveSwipeActionTitle()) + " " +
                           localized(Localizable::editNotificationActionQueryParametersNamePlaceholder())}) {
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

    const std::string titleCaption = localized(Localizable::editNotificationActionTitleSettingTitle());
    prepareList(titleList_, titleCaption);
    titleCell_ = Gtk::make_managed<TextFieldCell>();
    titleCell_->setTitle(titleCaption);
    titleCell_->setText(form_.actionTitle().value_or(""));
    titleCell_->didChangeText = [this](TextFieldCell&, const std::string& text) {
        form_.setTitle(text);
        updateSaveButton();
    };
    titleList_.append(*titleCell_);
    content_.append(titleList_);

    const std::string urlCaption = localized(Localizable::editNotificationActionURLSettingTitle());
    prepareList(urlList_, urlCaption);
    urlList_.set_margin_top(18);
    baseURLCell_ = Gtk::make_managed<TextFieldCell>();
    baseURLCell_->setTitle(urlCaption);
    baseURLCell_->setPlaceholder(localized(Localizable::editNotificationActionURLPlaceholder()));
    baseURLCell_->setText(form_.baseURLFieldText());
    baseURLCell_->textField().set_input_purpose(Gtk::InputPurpose::URL);
    baseURLCell_->textField().set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
    baseURLCell_->didChangeText = [this](TextFieldCell&, const std::string& text) {
        form_.setBaseURL(text);
        updateSaveButton();
    };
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
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this()), replacement] {
                auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock());
                if (!self) return;
                self->form_.insertPastedURLText(replacement);
                self->baseURLCell_->setText(self->form_.baseURLFieldText());
                self->parametersList_.show(self->form_.queryParameters());
                self->updateSaveButton();
            });
            return false;
        }
        return true;
    };
    urlList_.append(*baseURLCell_);
    content_.append(urlList_);
    prepareList(parametersList_, localized(Localizable::editNotificationActionQueryParametersAddNewQueryParameter()));
    parametersList_.setMovable(true);
    parametersList_.didEdit = [this](const KeyValueEdit& edit) { form_.editQueryParameters(edit); };
    content_.append(parametersList_);
    auto* add = Gtk::make_managed<Gtk::Button>(localized(Localizable::editNotificationActionQueryParametersAddNewQueryParameter()));
    add->set_halign(Gtk::Align::START);
    add->add_css_class("flat");
    // The new row waits for the user to move there, unlike one a typed "?" makes.
    add->signal_clicked().connect([this] {
        form_.editQueryParameters(KeyValueEdit::add());
        parametersList_.show(form_.queryParameters());
    });
    content_.append(*add);
    content_.append(*sectionLabel(localized(Localizable::editNotificationActionURLSectionFooter()), false));

    const std::string destructiveTitle = localized(Localizable::editNotificationActionDestructiveSettingTitle());
    prepareList(destructiveList_, destructiveTitle);
    destructiveList_.set_margin_top(12);
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_activatable(false);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    auto* label = Gtk::make_managed<Gtk::Label>(destructiveTitle);
    label->set_xalign(0);
    label->set_hexpand(true);
    destructive_.set_active(form_.isDestructive());
    destructive_.set_valign(Gtk::Align::CENTER);
    ui::setAccessibleLabel(destructive_, destructiveTitle);
    destructive_.property_active().signal_changed().connect([this] { form_.setDestructive(destructive_.get_active()); });
    line->append(*label);
    line->append(destructive_);
    row->set_child(*line);
    destructiveList_.append(*row);
    content_.append(destructiveList_);
    content_.append(*sectionLabel(localized(Localizable::editNotificationActionDestructiveSectionFooter()), false));

    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    parametersList_.show(form_.queryParameters());
    updateSaveButton();
}

void EditNotificationActionScreen::viewDidAppear() { titleCell_->textField().grab_focus(); }

void EditNotificationActionScreen::updateSaveButton() { save_.set_sensitive(form_.canSave()); }

void EditNotificationActionScreen::save() {
    if (!form_.actionTitle()) return;
    const auto saved = form_.save();
    if (const auto* action = std::get_if<NotificationFormAction>(&saved)) {
        if (didSave) didSave(*action);
        return;
    }
    const bool invalid = std::get<EditNotificationActionForm::SaveFailure>(saved) == EditNotificationActionForm::SaveFailure::invalidURL;
    auto alert = ui::AlertWindow::create(
        localized(invalid ? Localizable::editNotificationActionInvalidURLAlertTitle()
                          : Localizable::editNotificationActionMissingURLSchemeAlertTitle()),
        localized(invalid ? Localizable::editNotificationActionInvalidURLAlertMessage()
                          : Localizable::editNotificationActionMissingURLSchemeAlertMessage()));
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::defaultAction, std::function<void()>());
    if (auto* window = this->window()) alert->present(ui::topWindow(*window));
}

}  // namespace velmora

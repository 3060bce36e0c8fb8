#include "Velmora/notifications/EditNotificationActionScreen.h"

#include "Velmora/notifications/RowReordering.h"
#include "Velmora/notifications/TextFieldCell.h"
#include "Velmora/ui/KeyValueArgumentCell.h"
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
      form_(action) {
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
                self->form_.addQueryParameter();
                self->showParameters(true);
                if (auto display = Gdk::Display::get_default()) display->beep();
            });
            return false;
        case Change::takeApartPaste:
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this()), replacement] {
                auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock());
                if (!self) return;
                self->form_.insertPastedURLText(replacement);
                self->baseURLCell_->setText(self->form_.baseURLFieldText());
                self->showParameters(false);
                self->updateSaveButton();
            });
            return false;
        }
        return true;
    };
    urlList_.append(*baseURLCell_);
    content_.append(urlList_);
    prepareList(parametersList_, localized(Localizable::editNotificationActionQueryParametersAddNewQueryParameter()));
    content_.append(parametersList_);
    auto* add = Gtk::make_managed<Gtk::Button>(localized(Localizable::editNotificationActionQueryParametersAddNewQueryParameter()));
    add->set_halign(Gtk::Align::START);
    add->add_css_class("flat");
    add->signal_clicked().connect([this] {
        form_.addQueryParameter();
        platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
            if (auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock())) self->showParameters(false);
        });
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
    showParameters(false);
    updateSaveButton();
}

void EditNotificationActionScreen::viewDidAppear() { titleCell_->textField().grab_focus(); }

void EditNotificationActionScreen::showParameters(bool focusLast) {
    while (auto* child = parametersList_.get_first_child()) parametersList_.remove(*child);
    const auto& parameters = form_.queryParameters();
    parametersList_.set_visible(!parameters.empty());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto& parameter = parameters[i];
        auto* cell = Gtk::make_managed<KeyValueArgumentCell>();
        // Rows are made in the constructor too, before the screen has an owner to lock.
        makeRowMovable(parametersList_, *cell, i, parameters.size(),
                       [this, alive = std::weak_ptr<void>(alive_)](std::size_t from, std::size_t to) {
                           if (alive.expired()) return;
                           form_.moveQueryParameter(from, to);
                           showParameters(false);
                           if (auto* moved = parametersList_.get_row_at_index(static_cast<int>(to)))
                               static_cast<KeyValueArgumentCell*>(moved)->keyTextField().grab_focus();
                       });
        cell->setKeyPlaceholder(localized(Localizable::editNotificationActionQueryParametersNamePlaceholder()));
        cell->setValuePlaceholder(localized(Localizable::editNotificationActionQueryParametersValuePlaceholder()));
        cell->setRemoveTitle(localized(Localizable::notificationListRemoveSwipeActionTitle()) + " " +
                             localized(Localizable::editNotificationActionQueryParametersNamePlaceholder()));
        cell->setTexts(parameter.name.value_or(""), parameter.value.value_or(""));
        cell->didChange = [this](KeyValueArgumentCell& reporting, const auto& name, const auto& value) {
            form_.updateQueryParameter(static_cast<std::size_t>(reporting.get_index()), name, value);
        };
        cell->didRemove = [this](KeyValueArgumentCell& reporting) {
            const auto index = static_cast<std::size_t>(reporting.get_index());
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this()), index] {
                auto self = std::static_pointer_cast<EditNotificationActionScreen>(weak.lock());
                if (!self) return;
                self->form_.removeQueryParameter(index);
                self->showParameters(false);
            });
        };
        parametersList_.append(*cell);
    }
    if (focusLast && !parameters.empty())
        if (auto* last = parametersList_.get_row_at_index(static_cast<int>(parameters.size()) - 1))
            static_cast<KeyValueArgumentCell*>(last)->keyTextField().grab_focus();
}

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

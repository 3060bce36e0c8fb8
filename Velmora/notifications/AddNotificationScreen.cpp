/*
 * Builds the editor's page and keeps it in step with form_, which holds the values being edited.
 * Rows and pickers write into the form, and where a section's look depends on the change a show
 * method redraws that section. Pushed screens and scheduling callbacks hold the editor weakly, so
 * an answer that comes after it is gone is dropped. Saving and testing both ask the form for
 * requests; saves run one at a time, guarded by saving_, and both report failures through the same
 * alert.
 */
#include "Velmora/notifications/AddNotificationScreen.h"

#include "Velmora/notifications/AddNotificationScheduleCell.h"
#include "Velmora/notifications/EditNotificationActionScreen.h"
#include "Velmora/notifications/NotificationEditorRows.h"
#include "Velmora/notifications/NotificationSchedulePickerScreen.h"
#include "Velmora/notifications/NotificationSoundPickerScreen.h"
#include "Velmora/notifications/TextFieldCell.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/PickScriptCell.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/RowReordering.h"
#include "Velmora/ui/ScriptPickerScreen.h"
#include "Velmora/ui/ScriptRows.h"
#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/SettingsRow.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

namespace {

// The first child is fetched anew each round because removal changes the list. A managed row with
// no other owner is destroyed on removal, along with its buttons and their handlers.
void clear(Gtk::ListBox& list) {
    while (auto* child = list.get_first_child()) list.remove(*child);
}

// A row that does something when clicked; `detail` (optional) sits at the end, before
// the arrow. The button's own border takes one point: the title then starts where the
// text rows' titles start.
ui::SettingsRowButton* rowButton(const std::string& title, std::function<void()> clicked, Gtk::Widget* detail = nullptr,
                                 bool disclosure = false) {
    auto* line = Gtk::make_managed<ui::SettingsRowLine>(title, ui::SettingsRowMargins{11, 4});
    if (detail) line->append(*detail);
    if (disclosure) line->appendDisclosureIndicator();
    auto* button = Gtk::make_managed<ui::SettingsRowButton>(*line);
    button->signal_clicked().connect(std::move(clicked));
    return button;
}

// The handler hangs on the button inside the row, not on the list's row activation, so such a row
// works in notificationList_, whose own handler answers to the schedule row alone.
Gtk::ListBoxRow* buttonRow(const std::string& title, std::function<void()> clicked, Gtk::Widget* detail = nullptr,
                           bool disclosure = false) {
    return ui::settingsListRow(*rowButton(title, std::move(clicked), detail, disclosure));
}

}  // namespace

// A given scheduling wins and manager is then not used; without one, manager is wrapped. The form
// and the tester are initialised from members because the parameters have been moved from by then;
// fileRepresentation_ must therefore be declared before form_, and scheduling_ before tester_.
AddNotificationScreen::AddNotificationScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                             FileRepresentationPtr fileRepresentation,
                                             std::shared_ptr<UserNotificationManager> manager,
                                             std::optional<GroupedUserNotification> groupedUserNotification,
                                             bool canPickScript, std::shared_ptr<NotificationScheduling> scheduling)
    : watcher_(std::move(watcher)),
      fileRepresentation_(std::move(fileRepresentation)),
      scheduling_(scheduling ? std::move(scheduling) : std::make_shared<ManagerNotificationScheduling>(std::move(manager))),
      form_(fileRepresentation_ ? std::optional(fileRepresentation_->fileName()) : std::nullopt, canPickScript,
            groupedUserNotification),
      tester_(scheduling_),
      argumentsList_({localized(Localizable::addNotificationArgumentsKeyPlaceholder()),
                      localized(Localizable::addNotificationArgumentsValuePlaceholder()),
                      notificationEditorRemoveTitle(localized(Localizable::addNotificationArgumentsKeyPlaceholder()))}) {
    setTitle(form_.screenTitle());
    cancel_.set_label(localized(Localizable::appCancelButtonTitle()));
    cancel_.signal_clicked().connect([this] {
        if (didCancel) didCancel(*this);
    });
    addStartButton(cancel_);
    save_.set_label(localized(Localizable::appSaveButtonTitle()));
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { addNotification(); });
    addEndButton(save_);
    build();
}

// The delivered test notification goes with the editor (TestNotificationSender).
AddNotificationScreen::~AddNotificationScreen() = default;

// Runs once, from the constructor: it appends the sections in the order they appear on the page
// and then fills them. Afterwards single sections are refreshed through their own show methods,
// without coming back here.
void AddNotificationScreen::build() {
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(15);

    appendSection(scriptList_, Localizable::addNotificationScriptSectionHeaderTitle(),
                  Localizable::addNotificationScriptSectionFooterTitle());
    // An editor fixed to one script can still get the activation, so the form is asked before the
    // picker opens.
    scriptList_.signal_row_activated().connect([this](Gtk::ListBoxRow*) {
        if (form_.canPickScript()) pickScript();
    });
    appendSection(notificationList_, Localizable::addNotificationNotificationSectionHeaderTitle(),
                  Localizable::addNotificationNotificationSectionFooterTitle());
    buildNotificationRows();
    appendSection(actionsList_, Localizable::addNotificationActionsSectionHeaderTitle(),
                  Localizable::addNotificationActionsSectionFooterTitle());
    appendSection(argumentsList_, Localizable::addNotificationArgumentsSectionHeaderTitle(),
                  Localizable::addNotificationArgumentsSectionFooterTitle());
    // The list reports an edit and the form applies it; the list itself is filled from the form
    // once, at the end of this method.
    argumentsList_.didEdit = [this](const KeyValueEdit& edit) { form_.editArguments(edit); };
    argumentsList_.setTrailingRow(
        *buttonRow(localized(Localizable::addNotificationArgumentsAddNewItem()), [this] { argumentsList_.addRow(); }));
    buildTestSection();

    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(460, 560);
    // These come last because they write to widgets made above: showScript to bodyCell_,
    // showSchedule to scheduleCell_, showTestNotification to testFooter_.
    showScript();
    showSchedule();
    showSound();
    showActions();
    argumentsList_.show(form_.arguments());
    showTestNotification();
    updateSaveButton();
}

void AddNotificationScreen::appendSection(Gtk::ListBox& list, const Localizable& header, const Localizable& footer) {
    const std::string title = localized(header);
    content_.append(*sectionLabel(title, true));
    prepareNotificationEditorList(list, title, true);
    content_.append(list);
    content_.append(*sectionLabel(localized(footer), false));
}

void AddNotificationScreen::buildNotificationRows() {
    // One lambda serves title, subtitle and body; the member function pointer says which form
    // setter takes the typed text.
    auto textRow = [this](const Localizable& caption, const std::optional<std::string>& text,
                          void (AddNotificationForm::*set)(const std::string&)) {
        auto* cell = Gtk::make_managed<TextFieldCell>();
        cell->setTitle(localized(caption));
        cell->setText(text.value_or(""));
        // Assigned after setText, so filling the row cannot come back to the form as an edit.
        cell->didChangeText = [this, set](TextFieldCell&, const std::string& changed) { (form_.*set)(changed); };
        notificationList_.append(*cell);
        return cell;
    };
    titleCell_ = textRow(Localizable::addNotificationTitleSettingTitle(), form_.notificationTitle(), &AddNotificationForm::setTitle);
    subtitleCell_ =
        textRow(Localizable::addNotificationSubtitleSettingTitle(), form_.notificationSubtitle(), &AddNotificationForm::setSubtitle);
    bodyCell_ = textRow(Localizable::addNotificationBodySettingTitle(), form_.notificationBody(), &AddNotificationForm::setBody);
    scheduleCell_ = Gtk::make_managed<AddNotificationScheduleCell>();
    scheduleCell_->titleLabel().set_text(localized(Localizable::addNotificationScheduleSettingTitle()));
    scheduleCell_->set_activatable(true);
    notificationList_.append(*scheduleCell_);
    notificationList_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (row == scheduleCell_) editSchedule();
    });
    soundDetail_.add_css_class("dim-label");
    notificationList_.append(*buttonRow(localized(Localizable::addNotificationSoundSettingTitle()), [this] { presentSoundPicker(); },
                                        &soundDetail_, true));
    // Set before the signal is connected, so the starting value does not count as a change.
    richSwitch_.set_active(form_.isRichNotification());
    richSwitch_.property_active().signal_changed().connect([this] { form_.setRichNotification(richSwitch_.get_active()); });
    notificationList_.append(*makeSwitchRow(localized(Localizable::addNotificationRichNotificationSettingTitle()), richSwitch_));
}

void AddNotificationScreen::buildTestSection() {
    const std::string title = localized(Localizable::addNotificationTestNotificationTitle());
    prepareNotificationEditorList(testList_, title, true);
    testList_.set_margin_top(12);
    // One centred title in the accent colour; activating the row sends the notification.
    auto* testCell = Gtk::make_managed<CenteredTitleCell>("CenteredTitle");
    testCell->titleLabel().set_text(title);
    testCell->titleLabel().add_css_class("accent-title");
    ui::setAccessibleLabel(*testCell, title);
    testList_.append(*testCell);
    testList_.signal_row_activated().connect([this](Gtk::ListBoxRow*) { sendTestNotification(); });
    content_.append(testList_);
    testFooter_ = sectionLabel(localized(Localizable::addNotificationTestNotificationSectionFooter()), false);
    content_.append(*testFooter_);
}

// Called again after each pick. The row is replaced rather than altered, as the chosen script and
// the invitation to pick one have rows of their own; the body's placeholder is read again because
// the form supplies it.
void AddNotificationScreen::showScript() {
    clear(scriptList_);
    scriptList_.append(form_.fileName() ? *makeChosenScriptRow(fileRepresentation_, *form_.fileName(), form_.canPickScript())
                                        : *makePickScriptRow(PickScriptPurpose::notification));
    bodyCell_->setPlaceholder(form_.bodyPlaceholder());
}

void AddNotificationScreen::showSchedule() {
    scheduleCell_->detailTitleLabel().set_text(form_.scheduleDetailTitle());
    const auto subtitle = form_.scheduleDetailSubtitle();
    scheduleCell_->detailSubtitleLabel().set_text(subtitle.value_or(""));
    // Without a subtitle the label is hidden, not just emptied, so the title line alone is centred
    // in the row.
    scheduleCell_->detailSubtitleLabel().set_visible(subtitle.has_value());
    ui::setAccessibleLabel(*scheduleCell_, form_.scheduleRowName());
}

void AddNotificationScreen::showSound() { soundDetail_.set_text(form_.sound().title()); }

// Rebuilds the whole list after a change, because each row's handlers hold its position. After
// deleting the first of A, B, C, B is at 0 while its old row still says 1, and would edit or
// remove C.
void AddNotificationScreen::showActions() {
    clear(actionsList_);
    const auto& actions = form_.actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->set_activatable(false);
        // The remove button sits at the end of the row, beside the row's own button.
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
        line->append(*rowButton(actions[i].title, [this, i] { editAction(i); }));
        auto* remove = ui::makeIconButton("list-remove-symbolic", notificationEditorRemoveTitle(actions[i].title));
        remove->add_css_class("flat");
        remove->set_valign(Gtk::Align::CENTER);
        remove->signal_clicked().connect([this, i] {
            // Rebuilt on the next turn: the button that asked is inside the row.
            platform::MainQueue::async([weak = std::weak_ptr<ui::Screen>(shared_from_this()), i] {
                // Locked when the queued block runs: if the editor has been destroyed in the
                // meantime, nothing happens.
                auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock());
                if (!self) return;
                self->form_.deleteAction(i);
                self->showActions();
            });
        });
        line->append(*remove);
        row->set_child(*line);
        // Reordering is not an edit of the form.
        // Rows are made in the constructor too, before the screen has an owner to lock.
        makeRowMovable(actionsList_, *row, i, actions.size(),
                       [this, alive = std::weak_ptr<void>(alive_)](std::size_t from, std::size_t to) {
                           if (alive.expired()) return;
                           form_.moveAction(from, to);
                           showActions();
                           // showActions() has replaced all the rows, the moved one included, so
                           // focus goes into the new row at the target position: after moving 0 to
                           // 2, the row at 2. An index without a row gives null, hence the check.
                           if (auto* moved = actionsList_.get_row_at_index(static_cast<int>(to)))
                               moved->child_focus(Gtk::DirectionType::TAB_FORWARD);
                       });
        actionsList_.append(*row);
    }
    // Appended after the loop, so it stays below the actions and takes no part in reordering;
    // nullopt tells editAction to start a new one.
    actionsList_.append(*buttonRow(localized(Localizable::addNotificationActionsAddNewAction()), [this] { editAction(std::nullopt); }));
}

void AddNotificationScreen::showTestNotification() {
    testList_.set_visible(form_.hasTestNotificationSection());
    testFooter_->set_visible(form_.hasTestNotificationSection());
}

// Both conditions can change on their own, so this has to be called after a script is picked and
// whenever saving_ changes.
void AddNotificationScreen::updateSaveButton() { save_.set_sensitive(form_.canSave() && !saving_); }

void AddNotificationScreen::pickScript() {
    const auto selected = fileRepresentation_ ? std::optional(fileRepresentation_->documentIdentifier()) : std::nullopt;
    // Qualified, because inside the class the plain name finds this member function and not the
    // free one.
    velmora::pickScript(*this, watcher_, selected, [this](const FileRepresentationPtr& script) {
        fileRepresentation_ = script;
        form_.pickScript(script->fileName());
        showScript();
        showTestNotification();
        updateSaveButton();
    });
}

void AddNotificationScreen::editSchedule() {
    auto* stack = navigationStack();
    if (!stack) return;
    auto picker = std::make_shared<NotificationSchedulePickerScreen>(form_.schedule());
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    // A change the picker reports goes into the form at once, while the picker is still open;
    // there is no separate confirmation.
    picker->didChangeSchedule = [weak](const UserNotificationSchedule& schedule) {
        auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock());
        if (!self) return;
        self->form_.setSchedule(schedule);
        self->showSchedule();
    };
    stack->push(picker);
}

// Works like editSchedule(): the pick goes straight to the form and its row, and the picker is not
// popped here. Without a navigation stack nothing opens.
void AddNotificationScreen::presentSoundPicker() {
    auto* stack = navigationStack();
    if (!stack) return;
    auto picker = std::make_shared<NotificationSoundPickerScreen>(form_.sound());
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    picker->didSelect = [weak](UserNotificationSound sound) {
        auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock());
        if (!self) return;
        self->form_.setSound(sound);
        self->showSound();
    };
    stack->push(picker);
}

// With an index the editor starts from that action, with nullopt from nothing. It gets a copy, so
// the form's list changes only when didSave runs and a cancelled edit leaves no trace.
void AddNotificationScreen::editAction(std::optional<std::size_t> index) {
    auto* stack = navigationStack();
    if (!stack) return;
    std::optional<NotificationFormAction> action;
    if (index && *index < form_.actions().size()) action = form_.actions()[*index];
    auto editor = std::make_shared<EditNotificationActionScreen>(action);
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    auto pop = [weak] {
        // On the next turn: the button that finished the editor is on it.
        platform::MainQueue::async([weak] {
            auto shown = weak.lock();
            auto* stack = shown ? shown->navigationStack() : nullptr;
            // Pops only while something lies above this screen. Should two pops be queued, the
            // first returns here and the second finds this screen on top and does nothing.
            if (stack && &stack->top() != shown.get()) stack->pop();
        });
    };
    editor->didSave = [weak, index, pop](const NotificationFormAction& saved) {
        auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock());
        if (!self) return;
        if (index) self->form_.replaceAction(*index, saved);
        else self->form_.appendAction(saved);
        self->showActions();
        pop();
    };
    editor->didCancel = pop;
    stack->push(editor);
}

void AddNotificationScreen::addNotification() {
    // Checked again here and not left to the button's sensitivity, so no second save can start
    // while one is under way.
    if (!form_.canSave() || saving_) return;
    // Checked before saving_ is set: returning here leaves the button usable, so the text can be
    // shortened and saved.
    if (auto tooLong = form_.tooLongTextMessage()) {
        auto alert = ui::AlertWindow::create(localized(Localizable::addNotificationFailedAddingNotificationRequestAlertTitle()),
                                             *tooLong);
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
        if (auto* window = this->window()) alert->present(ui::topWindow(*window));
        return;
    }
    // Set before the request goes out, because the callback clears it: the order then holds even
    // if the callback runs within the call.
    saving_ = true;
    updateSaveButton();
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    saveNotificationRequests(scheduling_, form_.makeNotificationRequests(false), form_.identifiersToReplace(),
                             [weak](std::optional<UserNotificationManagerError> error) {
                                 auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock());
                                 if (!self) return;
                                 // Cleared on failure as well as success, so after an error the
                                 // user can press Save again with the form as it was.
                                 self->saving_ = false;
                                 self->updateSaveButton();
                                 if (error) {
                                     self->presentSchedulingError(error);
                                     return;
                                 }
                                 // Comes last, since the handler may close the editor; self keeps
                                 // the screen alive until the call returns.
                                 if (self->didAddNotification) self->didAddNotification(*self);
                             });
}

void AddNotificationScreen::sendTestNotification() {
    // showTestNotification() hides the row in this case; the check covers an activation that
    // arrives regardless.
    if (!form_.hasTestNotificationSection()) return;
    std::weak_ptr<ui::Screen> weak = shared_from_this();
    tester_.send(form_.makeNotificationRequests(true), [weak](std::optional<UserNotificationManagerError> error) {
        if (auto self = std::static_pointer_cast<AddNotificationScreen>(weak.lock())) self->presentSchedulingError(error);
    });
}

// Shared by saving and testing. Sending a test passes its result on unchecked, so an empty error
// means success and shows nothing.
void AddNotificationScreen::presentSchedulingError(const std::optional<UserNotificationManagerError>& error) {
    if (!error) return;
    const auto texts = schedulingErrorAlert(*error);
    auto alert = ui::AlertWindow::create(texts.title, texts.message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    if (texts.offersSystemSettings) {
        alert->addAction(localized(Localizable::addNotificationAuthorizationDeniedAlertSystemSettingsButtonTitle()),
                         ui::AlertWindow::Style::defaultAction, std::function<void()>([] {
                             // The desktop's notification settings, where it has a settings app.
                             const std::string program = Glib::find_program_in_path("gnome-control-center");
                             // Without that program the button's action does nothing.
                             if (program.empty()) return;
                             // spawn_async does not wait for the program. A failed start is
                             // swallowed here so that the exception does not leave the button's
                             // handler.
                             try {
                                 Glib::spawn_async("", std::vector<std::string>{program, "notifications"});
                             } catch (const Glib::Error&) {
                             }
                         }));
    }
    if (auto* window = this->window()) alert->present(ui::topWindow(*window));
}

}  // namespace velmora

/*
 * Edits a notification's schedule on one page: a list for how often it repeats and a list for
 * when. The model holds the state, and the widgets only show it. A user's choice goes to the
 * model, which returns the new schedule, and handBack() then redraws the page and tells the owner.
 * Clicking a title row only changes which picker is open, so it redraws without telling anyone.
 * update() is the one place that writes values into the widgets, and a flag raised while it runs
 * keeps the resulting signals from coming back as choices.
 */
#include "Velmora/notifications/NotificationSchedulePickerScreen.h"

#include "Velmora/notifications/NotificationScheduleDatePickerCell.h"
#include "Velmora/notifications/NotificationScheduleFrequencyPickerCell.h"
#include "Velmora/ui/SettingsRow.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

using Kind = NotificationSchedulePickerModel::FrequencyCell::Kind;

constexpr ui::SettingsRowMargins kTitleMargins{4, 4};

// A row that opens or closes the picker below it: its title, then the value chosen. The
// screen names it again as the value changes.
ui::SettingsRowButton* titleRow(Gtk::ListBox& list, ui::SettingsRowLine& line) {
    auto* button = Gtk::make_managed<ui::SettingsRowButton>(line);
    list.append(*ui::settingsListRow(*button));
    return button;
}

}  // namespace

NotificationSchedulePickerScreen::NotificationSchedulePickerScreen(const UserNotificationSchedule& schedule)
    : ui::Screen(localized(Localizable::notificationSchedulePickerTitle())), model_(schedule) {
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(15);
    for (auto* list : {&repeatList_, &dateList_}) {
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
    }
    ui::setAccessibleLabel(repeatList_, localized(Localizable::notificationSchedulePickerRepeatFrequencyTitle()));
    ui::setAccessibleLabel(dateList_, localized(Localizable::notificationSchedulePickerDateTitle()));

    auto* repeatLine =
        Gtk::make_managed<ui::SettingsRowLine>(localized(Localizable::notificationSchedulePickerRepeatFrequencyTitle()), kTitleMargins);
    frequencyValue_ = &repeatLine->appendDetail("");
    frequencyValue_->set_visible(true);  // update() fills it
    repeatTitle_ = titleRow(repeatList_, *repeatLine);
    repeatTitle_->signal_clicked().connect([this] {
        // The model decides which pickers are open after the click; the redraw then shows or hides
        // them.
        model_.selectRepeatTitle();
        update();
    });
    frequencyPicker_ = Gtk::make_managed<NotificationScheduleFrequencyPickerCell>();
    frequencyPicker_->didSelectFrequency = [this](UserNotificationSchedule::Frequency frequency) {
        if (updating_) return;
        handBack(model_.pickFrequency(frequency));
    };
    repeatList_.append(*frequencyPicker_);
    // One row per day, in the order the user's locale gives the week. They sit in the same list as
    // the frequency picker and are shown only when the model asks for them.
    for (auto day : UserNotificationSchedule::allDaysOrderedWithRespectToLocale()) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->set_activatable(false);
        auto* check = Gtk::make_managed<Gtk::CheckButton>(UserNotificationSchedule::title(day));
        check->set_margin_start(12);
        check->set_margin_top(4);
        check->set_margin_bottom(4);
        check->signal_toggled().connect([this, day] {
            if (updating_) return;
            // An empty result means the model refused the change, so there is no schedule to hand
            // on.
            auto schedule = model_.selectDay(day);
            // The last checked day stays checked: the box shows it again.
            if (schedule) handBack(*schedule);
            else update();
        });
        row->set_child(*check);
        repeatList_.append(*row);
        // Keeps the day with its check button, so update() can set each box from the model's set
        // of days.
        dayRows_.emplace_back(day, check);
    }
    content_.append(repeatList_);

    // The title starts empty because it depends on the schedule; update() sets it along with the
    // value.
    auto* dateLine = Gtk::make_managed<ui::SettingsRowLine>("", kTitleMargins);
    dateTitle_ = &dateLine->titleLabel();
    dateValue_ = &dateLine->appendDetail("");
    dateValue_->set_visible(true);  // update() fills it
    dateTitleButton_ = titleRow(dateList_, *dateLine);
    dateTitleButton_->set_margin_top(0);
    dateTitleButton_->signal_clicked().connect([this] {
        model_.selectDateTitle();
        update();
    });
    datePicker_ = Gtk::make_managed<NotificationScheduleDatePickerCell>();
    datePicker_->didChangeDate = [this](double date, bool timeOfDay) {
        if (updating_) return;
        handBack(model_.pickDate(date, timeOfDay));
    };
    datePicker_->didSelectMinute = [this](int minute) {
        if (updating_) return;
        handBack(model_.pickMinute(minute));
    };
    dateList_.append(*datePicker_);
    dateList_.set_margin_top(18);
    content_.append(dateList_);
    footer_.set_xalign(0);
    footer_.set_wrap(true);
    footer_.set_margin_start(6);
    footer_.add_css_class("dim-label");
    footer_.add_css_class("caption");
    content_.append(footer_);

    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(420, 520);
    // Has to come last: it uses the labels, buttons and pickers created above through their
    // pointers.
    update();
}

// Redraws everything from the model and can be called at any time on a built page. It changes no
// schedule and tells the owner nothing.
void NotificationSchedulePickerScreen::update() {
    updating_ = true;
    // Read once, so that the value, the earliest date and the footer are all worked out from the
    // same moment.
    const double now = platform::currentTime();
    frequencyValue_->set_text(model_.frequencyTitleValue());
    ui::setAccessibleLabel(*repeatTitle_, localized(Localizable::notificationSchedulePickerRepeatFrequencyTitle()) + ": " +
                                              model_.frequencyTitleValue());
    frequencyPicker_->select(model_.selectedFrequency());
    // Hidden as well as closed, because a row with a closed revealer would still be part of the
    // list.
    frequencyPicker_->set_visible(model_.showsFrequencyPicker());
    frequencyPicker_->revealer().set_reveal_child(model_.showsFrequencyPicker());
    for (auto& [day, check] : dayRows_) {
        // The parent is the list row around the check button. Hiding the button alone would leave
        // an empty row.
        check->get_parent()->set_visible(model_.showsSelectedDaysPicker());
        check->set_active(model_.selectedDays().count(day) > 0);
    }
    dateTitle_->set_text(model_.dateTitle());
    dateValue_->set_text(model_.dateTitleValue(now));
    ui::setAccessibleLabel(*dateTitleButton_, model_.dateTitle() + ": " + model_.dateTitleValue(now));
    const auto mode = model_.datePickerMode();
    // A fixed date is shown as picked. In the other modes the date comes from the schedule the
    // model would make now, and the current time stands in if that schedule has none.
    const double shown = mode == NotificationSchedulePickerModel::DatePickerMode::dateAndTime ? model_.selectedDate()
                                                                                                : model_.makeSchedule(now).date.value_or(now);
    // Only a fixed date has an earliest value. A repeating time or minute gets none, so any hour
    // or minute can be chosen.
    datePicker_->configure(mode, shown, model_.selectedMinute(),
                           mode == NotificationSchedulePickerModel::DatePickerMode::dateAndTime
                               ? std::optional(NotificationSchedulePickerModel::minimumDate(now))
                               : std::nullopt);
    datePicker_->set_visible(model_.showsDatePicker());
    datePicker_->revealer().set_reveal_child(model_.showsDatePicker());
    footer_.set_text(model_.footer(now));
    // Lowered only after the last widget is set, since every setter above may emit a signal.
    updating_ = false;
}

// The page is redrawn first, so it already shows the new state when the owner's callback runs.
// This also puts back values the model adjusted.
void NotificationSchedulePickerScreen::handBack(const UserNotificationSchedule& schedule) {
    update();
    if (didChangeSchedule) didChangeSchedule(schedule);
}

}  // namespace velmora

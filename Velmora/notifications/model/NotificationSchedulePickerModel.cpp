/*
 * Keeps the state of a schedule editor: the chosen values, and the rows on screen together with
 * flags for which are open. Taps on titles only insert or erase rows, while picking a value
 * updates one stored choice and then builds a fresh schedule from the current state. The displayed
 * date and footer go through that same builder, so they reflect what the opener receives. Each
 * open flag must change together with its rows, since the flags guard against inserting rows
 * twice.
 */
#include "Velmora/notifications/model/NotificationSchedulePickerModel.h"

#include "Velmora/notifications/model/NotificationDateText.h"
#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

using Kind = NotificationSchedulePickerModel::FrequencyCell::Kind;

namespace {

bool usesFixedDate(UserNotificationSchedule::Frequency frequency) {
    using F = UserNotificationSchedule::Frequency;
    return frequency == F::none || frequency == F::weekly || frequency == F::monthly || frequency == F::yearly;
}

}  // namespace

std::string frequencyTitle(UserNotificationSchedule::Frequency frequency) { return UserNotificationSchedule::title(frequency); }

// A schedule's date seeds all three stored values: 14:20 local time gives hour 14, minute 20 of
// the day and minute 20 of the hour. Without a date, the fixed date is five minutes ahead, and the
// others keep their defaults of 12:00 and minute 30.
NotificationSchedulePickerModel::NotificationSchedulePickerModel(const UserNotificationSchedule& schedule, double now)
    : selectedDate_(now + 300), selectedFrequency_(schedule.frequency), selectedDays_(schedule.selectedDays) {
    if (schedule.date) {
        selectedDate_ = *schedule.date;
        const auto time = localTimeOf(*schedule.date);
        selectedHour_ = time.hour;
        selectedMinuteOfDay_ = time.minute;
        selectedMinute_ = time.minute;
    }
    // An empty selection is read as the full week, so the set is never empty; selecting days later
    // keeps it that way.
    if (selectedDays_.empty()) {
        const auto& all = UserNotificationSchedule::allDays();
        selectedDays_ = {all.begin(), all.end()};
    }
    openFrequencyPicker();
    if (selectedFrequency_ == Frequency::selectedDays) openSelectedDays();
}

void NotificationSchedulePickerModel::openFrequencyPicker() {
    if (showsFrequencyPicker_) return;
    // The comparison includes the day, which works because title and picker cells both carry the
    // default one.
    auto title = std::find(frequencyCells_.begin(), frequencyCells_.end(), FrequencyCell{Kind::title});
    if (title == frequencyCells_.end()) return;
    showsFrequencyPicker_ = true;
    // Inserted right below the title, so weekday rows already present stay underneath.
    frequencyCells_.insert(title + 1, FrequencyCell{Kind::picker});
}

void NotificationSchedulePickerModel::closeFrequencyPicker() {
    if (!showsFrequencyPicker_) return;
    auto picker = std::find(frequencyCells_.begin(), frequencyCells_.end(), FrequencyCell{Kind::picker});
    if (picker == frequencyCells_.end()) return;
    showsFrequencyPicker_ = false;
    frequencyCells_.erase(picker);
}

void NotificationSchedulePickerModel::openSelectedDays() {
    if (showsSelectedDaysPicker_) return;
    showsSelectedDaysPicker_ = true;
    for (Day day : UserNotificationSchedule::allDaysOrderedWithRespectToLocale())
        frequencyCells_.push_back({Kind::day, day});
}

// Only the rows go; the selected days are kept for when this frequency is chosen again.
void NotificationSchedulePickerModel::closeSelectedDays() {
    if (!showsSelectedDaysPicker_) return;
    showsSelectedDaysPicker_ = false;
    std::erase_if(frequencyCells_, [](const FrequencyCell& cell) { return cell.kind == Kind::day; });
}

void NotificationSchedulePickerModel::openDatePicker() {
    auto title = std::find(dateCells_.begin(), dateCells_.end(), DateCell::title);
    if (title == dateCells_.end() || showsDatePicker_) return;
    showsDatePicker_ = true;
    dateCells_.insert(title + 1, DateCell::picker);
}

// Does nothing when no picker row exists, so a tap on the repeat title can call it without
// checking.
void NotificationSchedulePickerModel::closeDatePicker() {
    auto picker = std::find(dateCells_.begin(), dateCells_.end(), DateCell::picker);
    if (picker == dateCells_.end()) return;
    showsDatePicker_ = false;
    dateCells_.erase(picker);
}

void NotificationSchedulePickerModel::selectDateTitle() {
    // Closing first keeps at most one inline picker open. The weekday rows are left alone here.
    closeFrequencyPicker();
    if (showsDatePicker_) closeDatePicker();
    else openDatePicker();
}

void NotificationSchedulePickerModel::selectRepeatTitle() {
    closeDatePicker();
    if (showsFrequencyPicker_) {
        closeFrequencyPicker();
        closeSelectedDays();
    } else {
        openFrequencyPicker();
        // After a tap on the date title the weekday rows may still be present; the flag then makes
        // this call do nothing instead of adding them again.
        if (selectedFrequency_ == Frequency::selectedDays) openSelectedDays();
    }
}

// Toggles a day. With Monday and Wednesday selected, choosing Monday leaves Wednesday; choosing
// Wednesday next returns none, meaning nothing changed and there is no new schedule to pass on.
std::optional<UserNotificationSchedule> NotificationSchedulePickerModel::selectDay(Day day, double now) {
    // The last selected day cannot be cleared.
    if (selectedDays_.size() == 1 && selectedDays_.count(day)) return std::nullopt;
    if (!selectedDays_.erase(day)) selectedDays_.insert(day);
    return makeSchedule(now);
}

UserNotificationSchedule NotificationSchedulePickerModel::pickFrequency(Frequency frequency, double now) {
    selectedFrequency_ = frequency;
    // A fixed date that has passed moves into the future; the other values stay.
    if (usesFixedDate(frequency) && selectedDate_ < now) selectedDate_ = now + 300;
    if (frequency == Frequency::selectedDays) {
        // Above the weekday rows, as the title row's open frequency picker is.
        openSelectedDays();
    } else {
        closeSelectedDays();
    }
    return makeSchedule(now);
}

// A time-only pick leaves the fixed date and the minute of the hour untouched, so changing the
// frequency later brings them back as they were.
UserNotificationSchedule NotificationSchedulePickerModel::pickDate(double date, bool timeOfDay, double now) {
    if (timeOfDay) {
        const auto time = localTimeOf(date);
        selectedHour_ = time.hour;
        selectedMinuteOfDay_ = time.minute;
    } else {
        selectedDate_ = date;
    }
    return makeSchedule(now);
}

UserNotificationSchedule NotificationSchedulePickerModel::pickMinute(int minute, double now) {
    // Out-of-range input is pulled to the nearest end: 75 becomes 59 and -3 becomes 0.
    selectedMinute_ = std::clamp(minute, 0, 59);
    return makeSchedule(now);
}

// The date for repeating times is today's and may already have passed. At 14:50, an hourly
// schedule with minute 20 is built on 14:20. The selected days are passed along whatever the
// frequency is.
UserNotificationSchedule NotificationSchedulePickerModel::makeSchedule(double now) const {
    std::optional<double> date;
    switch (selectedFrequency_) {
    case Frequency::none:
    case Frequency::weekly:
    case Frequency::monthly:
    case Frequency::yearly: date = selectedDate_; break;
    case Frequency::daily:
    case Frequency::selectedDays: date = todayAt(now, selectedHour_, selectedMinuteOfDay_); break;
    case Frequency::hourly: date = todayAt(now, localTimeOf(now).hour, selectedMinute_); break;
    }
    // Should the calendar make no date, the fixed date stands in rather than none.
    return UserNotificationSchedule(date.value_or(selectedDate_), selectedFrequency_, selectedDays_);
}

double NotificationSchedulePickerModel::shownDate(double now) const {
    // Asks the schedule for its next trigger instead of showing its own date, which may be in the
    // past.
    return makeSchedule(now).nextTriggerDate(now).value_or(selectedDate_);
}

std::string NotificationSchedulePickerModel::frequencyTitleValue() const { return frequencyTitle(selectedFrequency_); }

std::string NotificationSchedulePickerModel::dateTitle() const {
    switch (datePickerMode()) {
    case DatePickerMode::dateAndTime: return localized(Localizable::notificationSchedulePickerDateTitle());
    case DatePickerMode::time: return localized(Localizable::notificationSchedulePickerTimeOfDayTitle());
    case DatePickerMode::minute: return localized(Localizable::notificationSchedulePickerMinuteOfHourTitle());
    }
    return {};
}

std::string NotificationSchedulePickerModel::dateTitleValue(double now) const {
    const double date = shownDate(now);
    // Repeating times show the clock time alone, whereas the footer spells out the full date in
    // each mode.
    return datePickerMode() == DatePickerMode::dateAndTime ? notificationEntireDateText(date) : notificationTimeText(date);
}

std::string NotificationSchedulePickerModel::footer(double now) const {
    return localizedFormat(Localizable::notificationScheduleNextTriggerDateFooterTitleFormat(),
                           {notificationEntireDateText(shownDate(now))});
}

NotificationSchedulePickerModel::DatePickerMode NotificationSchedulePickerModel::datePickerMode() const {
    // The two checks leave daily and selected days, which both take a time of day.
    if (usesFixedDate(selectedFrequency_)) return DatePickerMode::dateAndTime;
    if (selectedFrequency_ == Frequency::hourly) return DatePickerMode::minute;
    return DatePickerMode::time;
}

}  // namespace velmora

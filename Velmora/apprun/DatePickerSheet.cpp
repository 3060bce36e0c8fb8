/*
 * Builds a modal card of spin buttons for a date, a time or a duration, and turns what they hold
 * into one answer. The two present functions fill the fields and connect their handlers, and
 * `build` then adds the toolbar and shows the window. While it is open, a change of year or month
 * resizes the day field, and limits pull the fields back into range. `done` and the cancel
 * functions all end in `close`, which withdraws the window and runs the completion. The sheet owns
 * itself through `keepAlive_` from `build` until `close`, so callers need not keep the returned
 * pointer.
 */
#include "Velmora/apprun/DatePickerSheet.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// The local time of `date`; a date past the years 1 to 9999 (a script's Date reaches
// much further) is the nearest minute of those years, the fields' range.
Glib::DateTime localDateTime(Date date) {
    // Rounds down, not towards zero, so dates before 1970 land in the right second: -500 ms is
    // second -1, where truncation would give 0.
    const double seconds = std::floor(date.time_since_epoch().count() / 1000.0);
    constexpr double kBeyondRange = 1e15;  // seconds far past both ends, still a whole number safely
    // Clamped before the cast, since converting a double too large for gint64 is undefined. GLib
    // has no date for values this far out and returns an empty one, which leads to the fallback
    // below.
    auto local = Glib::DateTime::create_now_local(gint64(std::clamp(seconds, -kBeyondRange, kBeyondRange)));
    if (local) return local;
    return seconds > 0 ? Glib::DateTime::create_local(9999, 12, 31, 23, 59, 0) : Glib::DateTime::create_local(1, 1, 1, 0, 0, 0);
}

// Seconds are zero, so the fields stand for the start of a minute, read in the local time zone.
Date dateFromLocal(int year, int month, int day, int hour, int minute) {
    auto local = Glib::DateTime::create_local(year, month, day, hour, minute, 0);
    return Date(std::chrono::duration<double, std::milli>(double(local.to_unix()) * 1000.0));
}

Date now() { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()); }

void setUpSpin(Gtk::SpinButton& spin, double lower, double upper, double step, double value, const Glib::ustring& name) {
    // The page step is five steps. The page size is 0 because GTK subtracts it from the upper
    // bound, and the last values could then not be reached.
    spin.set_adjustment(Gtk::Adjustment::create(value, lower, upper, step, step * 5, 0));
    spin.set_numeric(true);
    // Wrapping stays within the one field: stepping up from minute 59 gives 0 and leaves the hour
    // alone.
    spin.set_wrap(true);
    spin.set_width_chars(2);
    spin.set_orientation(Gtk::Orientation::VERTICAL);
    // Centred in a field a little wider than its digits, as a wheel shows them.
    spin.set_alignment(0.5);
    ui::setAccessibleLabel(spin, name);
}

}  // namespace

// The start date is clamped to the limits first, then split into fields. `mode` decides which rows
// exist; the parts without a row are answered from the `start` members.
std::shared_ptr<DatePickerSheet> DatePickerSheet::presentDate(Gtk::Window& parent, DateMode mode, std::optional<Date> minimumDate,
                                                              std::optional<Date> maximumDate, int64_t minuteInterval,
                                                              std::optional<Date> selectedDate, DateCompletion completion) {
    auto sheet = std::shared_ptr<DatePickerSheet>(new DatePickerSheet());
    sheet->mode_ = mode;
    sheet->minimumDate_ = minimumDate;
    sheet->maximumDate_ = maximumDate;
    sheet->dateCompletion_ = std::move(completion);
    // Values reach the picker unchanged; its own limits decide what it shows, as a
    // wheel that cannot turn past them, and what Done answers.
    const auto start = localDateTime(clampedDate(startingDate(selectedDate, now()), minimumDate, maximumDate));
    const int step = minuteStep(minuteInterval);
    // Kept to the minute and not rounded to the step: a date-only picker started at 14:37 answers
    // with 14:37 whatever the interval.
    sheet->startYear_ = start.get_year();
    sheet->startMonth_ = start.get_month();
    sheet->startDay_ = start.get_day_of_month();
    sheet->startHour_ = start.get_hour();
    sheet->startMinute_ = start.get_minute();
    if (mode != DateMode::time) {
        // No year outside the limits is offered at all.
        const int firstYear = minimumDate ? localDateTime(*minimumDate).get_year() : 1;
        // A maximum in an earlier year than the minimum would turn the range upside down; the
        // field then offers the minimum's year alone.
        const int lastYear = maximumDate ? std::max(firstYear, localDateTime(*maximumDate).get_year()) : 9999;
        setUpSpin(sheet->year_, firstYear, lastYear, 1, start.get_year(), localized(Localizable::datePickerYearTitle()));
        sheet->year_.set_width_chars(6);
        setUpSpin(sheet->month_, 1, 12, 1, start.get_month(), localized(Localizable::datePickerMonthTitle()));
        setUpSpin(sheet->day_, 1, 31, 1, start.get_day_of_month(), localized(Localizable::datePickerDayTitle()));
        sheet->updateDayRange();
        // The handlers hold the sheet weakly: the sheet owns the fields and the fields own their
        // handlers, so a shared pointer here would be a cycle that never frees it.
        std::weak_ptr<DatePickerSheet> weak = sheet;
        for (auto* field : {&sheet->year_, &sheet->month_})
            field->signal_value_changed().connect([weak] {
                if (auto self = weak.lock()) self->updateDayRange();
            });
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        row->set_halign(Gtk::Align::CENTER);
        row->set_margin(12);
        row->append(sheet->year_);
        row->append(*Gtk::make_managed<Gtk::Label>("-"));
        row->append(sheet->month_);
        row->append(*Gtk::make_managed<Gtk::Label>("-"));
        row->append(sheet->day_);
        sheet->card_.append(*row);
    }
    if (mode != DateMode::date) {
        setUpSpin(sheet->hours_, 0, 23, 1, start.get_hour(), localized(Localizable::datePickerHourTitle()));
        // Starts on a multiple of the step, rounding down: with a step of 15, minute 37 gives 37 -
        // 7 = 30.
        setUpSpin(sheet->minutes_, 0, 59, step, start.get_minute() - start.get_minute() % step, localized(Localizable::datePickerMinuteTitle()));
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        row->set_halign(Gtk::Align::CENTER);
        row->set_margin(12);
        row->append(sheet->hours_);
        row->append(*Gtk::make_managed<Gtk::Label>(":"));
        row->append(sheet->minutes_);
        sheet->card_.append(*row);
    }
    if (minimumDate || maximumDate) {
        // Connected after the day range handlers, and handlers run in that order. When 31 January
        // turns to February, the day is cut to fit before the limits are checked, so `fieldsDate`
        // does not read a 31 February.
        std::weak_ptr<DatePickerSheet> weak = sheet;
        for (auto* field : {&sheet->year_, &sheet->month_, &sheet->day_, &sheet->hours_, &sheet->minutes_})
            if (field->get_adjustment())
                field->signal_value_changed().connect([weak] {
                    if (auto self = weak.lock()) self->keepWithinLimits();
                });
    }
    const Localizable* titles[] = {&Localizable::datePickerTimeTitle(), &Localizable::datePickerDateTitle(),
                                   &Localizable::datePickerDateAndTimeTitle()};
    // The titles are indexed by the mode's number, so they must stay in the order of the
    // enumerators of `DateMode`.
    sheet->build(parent, localized(*titles[int(mode)]));
    return sheet;
}

std::shared_ptr<DatePickerSheet> DatePickerSheet::presentCountDown(Gtk::Window& parent, double countDownDuration,
                                                                   int64_t minuteInterval, CountDownCompletion completion) {
    auto sheet = std::shared_ptr<DatePickerSheet>(new DatePickerSheet());
    // Makes `done` read the fields as a duration; the mode, limits and start members play no part
    // here.
    sheet->countDown_ = true;
    sheet->countDownCompletion_ = std::move(completion);
    const auto wheels = countDownWheels(countDownDuration, minuteInterval);
    setUpSpin(sheet->hours_, 0, 23, 1, wheels.hours, localized(Localizable::datePickerHoursTitle()));
    setUpSpin(sheet->minutes_, 0, 59, minuteStep(minuteInterval), wheels.minutes, localized(Localizable::datePickerMinutesTitle()));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_halign(Gtk::Align::CENTER);
    row->set_margin(12);
    row->append(sheet->hours_);
    row->append(*Gtk::make_managed<Gtk::Label>(localized(Localizable::datePickerHoursUnit())));
    row->append(sheet->minutes_);
    row->append(*Gtk::make_managed<Gtk::Label>(localized(Localizable::datePickerMinutesUnit())));
    sheet->card_.append(*row);
    sheet->build(parent, localized(Localizable::datePickerDurationTitle()));
    return sheet;
}

void DatePickerSheet::build(Gtk::Window& parent, const Glib::ustring& title) {
    cancel_.set_label(localized(Localizable::appCancelButtonTitle()));
    done_.set_label(localized(Localizable::appDoneButtonTitle()));
    done_.add_css_class("suggested-action");
    cancel_.add_css_class("flat");
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    toolbar_.set_margin(6);
    toolbar_.append(cancel_);
    toolbar_.append(*space);
    toolbar_.append(done_);
    // Prepended because the present functions have already put the rows of fields in the card.
    card_.prepend(toolbar_);
    card_.add_css_class("card");
    card_.add_css_class("view");
    card_.add_css_class("date-picker-card");
    // Rounded: the corners clip what the card holds, and the window around it is clear.
    card_.set_overflow(Gtk::Overflow::HIDDEN);
    window_.add_css_class("date-picker-sheet");

    window_.set_title(title);
    window_.set_decorated(false);
    window_.set_modal(true);
    window_.set_resizable(false);
    window_.set_transient_for(parent);
    window_.set_child(card_);

    std::weak_ptr<DatePickerSheet> weak = shared_from_this();
    cancel_.signal_clicked().connect([weak] {
        if (auto self = weak.lock()) self->cancel();
    });
    done_.signal_clicked().connect([weak] {
        if (auto self = weak.lock()) self->done();
    });
    // Escape and closing the window answer as Cancel, so the script always hears back.
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
                                             Gtk::CallbackAction::create([weak](Gtk::Widget&, const Glib::VariantBase&) {
                                                 if (auto self = weak.lock()) self->cancel();
                                                 return true;
                                             })));
    window_.add_controller(keys);
    // Connected ahead of GTK's own handler, and returning true stops that one from destroying the
    // window, which is left to `close`.
    window_.signal_close_request().connect(
        [weak] {
            if (auto self = weak.lock()) self->cancel();
            return true;
        },
        false);
    // From here the sheet holds itself, as the handlers only hold it weakly; `close` breaks this
    // cycle.
    keepAlive_ = shared_from_this();
    window_.present();
}

void DatePickerSheet::updateDayRange() {
    const int days = g_date_get_days_in_month(GDateMonth(month_.get_value_as_int()), GDateYear(year_.get_value_as_int()));
    // Setting the range also pulls the value into it: day 31 becomes 28 in February 2023 and 29 in
    // February 2024.
    day_.set_range(1, days);
}

Date DatePickerSheet::fieldsDate() const {
    // A date-only picker keeps the time of the date it started with, a time-only picker
    // the day: its own, not the day Done is pressed on.
    const bool hasDate = mode_ != DateMode::time, hasTime = mode_ != DateMode::date;
    const int year = hasDate ? year_.get_value_as_int() : startYear_;
    const int month = hasDate ? month_.get_value_as_int() : startMonth_;
    const int day = hasDate ? day_.get_value_as_int() : startDay_;
    const int hour = hasTime ? hours_.get_value_as_int() : startHour_;
    const int minute = hasTime ? minutes_.get_value_as_int() : startMinute_;
    return dateFromLocal(year, month, day, hour, minute);
}

Date DatePickerSheet::pickedDate() const {
    // Clamped again because a limit has a time even when only the day is shown. With a minimum of
    // 10 May 15:00 and a start time of 09:00, picking 10 May gives 09:00, which is answered as
    // 15:00.
    return clampedDate(fieldsDate(), minimumDate_, maximumDate_);
}

void DatePickerSheet::showDate(Date date) {
    const auto shown = localDateTime(date);
    // Setting the fields one by one passes through dates nobody chose: going from 31 December 2024
    // to 1 January 2025 shows 31 December 2025 first. The flag keeps `keepWithinLimits` from
    // correcting those.
    showingDate_ = true;
    if (mode_ != DateMode::time) {
        year_.set_value(shown.get_year());
        month_.set_value(shown.get_month());
        // The range must be the new month's before the day is set, or a 31 could be cut to the
        // previous month's last day.
        updateDayRange();
        day_.set_value(shown.get_day_of_month());
    } else {
        startYear_ = shown.get_year();
        startMonth_ = shown.get_month();
        startDay_ = shown.get_day_of_month();
    }
    if (mode_ != DateMode::date) {
        hours_.set_value(shown.get_hour());
        minutes_.set_value(shown.get_minute());
    }
    showingDate_ = false;
}

void DatePickerSheet::keepWithinLimits() {
    if (showingDate_) return;
    const Date date = fieldsDate();
    const Date limited = clampedDate(date, minimumDate_, maximumDate_);
    // Nothing is written when the date is within the limits, so ordinary changes leave the fields
    // as the user set them.
    if (limited != date) showDate(limited);
}

void DatePickerSheet::done() {
    if (answered_) return;
    // The value at the moment of the tap; the script hears it once the sheet has gone.
    if (countDown_) {
        const double seconds = countDownSeconds({hours_.get_value_as_int(), minutes_.get_value_as_int()});
        // The completion and the value are taken out of the sheet, so the answer needs nothing
        // from its members later.
        auto completion = std::move(countDownCompletion_);
        close([completion, seconds] {
            if (completion) completion(Result<double>::success(seconds));
        });
    } else {
        const Date date = pickedDate();
        auto completion = std::move(dateCompletion_);
        close([completion, date] {
            if (completion) completion(Result<Date>::success(date));
        });
    }
}

void DatePickerSheet::cancel() { answerCancelled(false); }

void DatePickerSheet::cancelAtOnce() { answerCancelled(true); }

void DatePickerSheet::answerCancelled(bool atOnce) {
    if (answered_) return;
    // Both are taken, though a sheet is given only one of them; the empty one is skipped when
    // answering.
    auto dateCompletion = std::move(dateCompletion_);
    auto countDownCompletion = std::move(countDownCompletion_);
    close(
        [dateCompletion, countDownCompletion] {
            auto error = std::make_exception_ptr(DatePickerScreenError::cancelled());
            if (dateCompletion) dateCompletion(Result<Date>::failure(error));
            if (countDownCompletion) countDownCompletion(Result<double>::failure(error));
        },
        atOnce);
}

void DatePickerSheet::close(std::function<void()> then, bool answerAtOnce) {
    // Set first, so a close request or click that arrives from now on finds the sheet answered and
    // does nothing.
    answered_ = true;
    closedWindow_ = ui::withdrawWindow(window_);
    // Answer after the window is gone, from the main loop (a button's signal is still
    // running), and only then let go of it.
    auto self = std::move(keepAlive_);
    // The empty idle callback holds the sheet until the main loop runs again, so it outlives both
    // `then` and the caller's own use of it.
    if (answerAtOnce) {
        Glib::signal_idle().connect_once([self] {});
        then();
        return;
    }
    // The callback holds the last reference the sheet had to itself, and drops it after `then` has
    // returned.
    Glib::signal_idle().connect_once([self, then] { then(); });
}

}  // namespace velmora

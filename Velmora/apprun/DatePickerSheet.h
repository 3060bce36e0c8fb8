#pragma once
// The date picker sheet: a small card with Cancel and Done above the picker, in a modal
// window over the script's screen. Like wheels, each part of the value has a field of
// its own: year, month and day for dates, hour and minute for times, hours and minutes
// for count-downs. It answers exactly once, after its
// window has gone: Done with the picked value, Cancel (also Escape and closing the
// window) with "Date picker was cancelled.".

#include "Velmora/apprun/model/DatePickerModel.h"

#include "platform/GRef.h"

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace velmora {

class DatePickerSheet : public std::enable_shared_from_this<DatePickerSheet> {
public:
    using DateCompletion = std::function<void(Result<Date>)>;
    using CountDownCompletion = std::function<void(Result<double>)>;

    static std::shared_ptr<DatePickerSheet> presentDate(Gtk::Window& parent, DateMode mode, std::optional<Date> minimumDate,
                                                        std::optional<Date> maximumDate, int64_t minuteInterval,
                                                        std::optional<Date> selectedDate, DateCompletion completion);
    static std::shared_ptr<DatePickerSheet> presentCountDown(Gtk::Window& parent, double countDownDuration,
                                                             int64_t minuteInterval, CountDownCompletion completion);

    Gtk::Window& window() { return window_; }
    void done();
    void cancel();
    // Closes the sheet as Cancel does and answers before it returns: for a caller that
    // takes the sheet away itself, not from one of the sheet's own signals.
    void cancelAtOnce();
    bool isAnswered() const { return answered_; }

private:
    DatePickerSheet() = default;
    void build(Gtk::Window& parent, const Glib::ustring& title);
    void answerCancelled(bool atOnce);
    // Answers through `then` once the window has gone: from the main loop, or at once.
    void close(std::function<void()> then, bool answerAtOnce = false);
    Date pickedDate() const;
    // The fields' date, as the user set it, before the limits apply.
    Date fieldsDate() const;
    // Shows `date` in the fields.
    void showDate(Date date);
    // A wheel turned past a limit turns back to it: the fields never show a date the
    // picker would not answer.
    void keepWithinLimits();

    bool countDown_ = false;
    DateMode mode_ = DateMode::dateAndTime;
    std::optional<Date> minimumDate_, maximumDate_;
    DateCompletion dateCompletion_;
    CountDownCompletion countDownCompletion_;
    bool answered_ = false;
    // The day and time the picker started at (the time picker answers on that day).
    int startYear_ = 1, startMonth_ = 1, startDay_ = 1, startHour_ = 0, startMinute_ = 0;
    bool showingDate_ = false;

    // Holds the window once it is closed and out of GTK's list; declared before it, so it
    // lets go only after the window's wrapper.
    GRef<GtkWindow> closedWindow_;
    Gtk::Window window_;
    Gtk::Box card_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button cancel_, done_;
    void updateDayRange();
    Gtk::SpinButton year_, month_, day_, hours_, minutes_;
    std::shared_ptr<DatePickerSheet> keepAlive_;
};

}  // namespace velmora

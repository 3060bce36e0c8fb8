#include "Velmora/calendarui/model/EventEditorForm.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

struct DateTimeDeleter {
    void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeDeleter>;

DateTimePtr localTime(Date date) {
    const double ms = date.time_since_epoch().count();
    const auto seconds = gint64(std::floor(ms / 1000));
    return DateTimePtr(g_date_time_new_from_unix_local(seconds));
}

Date dateOf(GDateTime* local) { return Date(Milliseconds(double(g_date_time_to_unix(local)) * 1000)); }

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::string formatted(GDateTime* d, const char* format) {
    GCharPtr text(g_date_time_format(d, format));
    return text ? text.get() : "";
}

}  // namespace

std::string formatEventDate(Date date, bool allDay) {
    auto local = localTime(date);
    if (!local) return {};
    return formatted(local.get(), allDay ? "%Y-%m-%d" : "%Y-%m-%d %H:%M");
}

std::optional<Date> parseEventDate(const std::string& text, bool allDay) {
    const std::string t = trimmed(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char trailing = 0;
    int fields = 0;
    if (allDay) {
        fields = std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &trailing);
        if (fields != 3) return std::nullopt;
    } else {
        fields = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &trailing);
        if (fields != 5) return std::nullopt;
    }
    if (year < 1 || year > 9999 || !g_date_valid_dmy(GDateDay(day), GDateMonth(month), GDateYear(year))) return std::nullopt;
    if (hour > 23 || minute > 59) return std::nullopt;
    DateTimePtr local(g_date_time_new_local(year, month, day, hour, minute, 0));
    if (!local) return std::nullopt;
    return dateOf(local.get());
}

std::string describeEventTime(const EventRecord& record) {
    if (!record.start) return {};
    auto start = localTime(*record.start);
    if (!start) return {};
    if (record.isAllDay) {
        std::string text = formatted(start.get(), "%a %-d %b %Y");
        // An all-day event ends within its last day (the store's last second) or at
        // midnight after it; one of several days names that day too. Days are compared,
        // not hours: a day with a clock change is 23 or 25 hours long.
        if (record.end && *record.end > *record.start) {
            auto last = localTime(*record.end - Milliseconds(1));
            if (last && (g_date_time_get_year(last.get()) != g_date_time_get_year(start.get()) ||
                 g_date_time_get_day_of_year(last.get()) != g_date_time_get_day_of_year(start.get())))
                text += " – " + formatted(last.get(), "%a %-d %b %Y");
        }
        return localizedFormat(Localizable::calendarUIAllDayTimeFormat(), {text});
    }
    std::string text = formatted(start.get(), "%a %-d %b %Y, %H:%M");
    if (!record.end) return text;
    auto end = localTime(*record.end);
    if (!end) return text;  // past the years a date can be shown in: the start alone
    const bool sameDay = g_date_time_get_year(start.get()) == g_date_time_get_year(end.get()) &&
                         g_date_time_get_day_of_year(start.get()) == g_date_time_get_day_of_year(end.get());
    return text + " – " + formatted(end.get(), sameDay ? "%H:%M" : "%a %-d %b %Y, %H:%M");
}

EventEditorForm EventEditorForm::of(const EventRecord& record) {
    EventEditorForm form;
    form.title = record.title.value_or("");
    form.location = record.location.value_or("");
    form.notes = record.notes.value_or("");
    form.isAllDay = record.isAllDay;
    if (record.start) form.start = formatEventDate(*record.start, record.isAllDay);
    if (record.end) {
        // The store hands out an all-day event's end as the last second of its last day,
        // which names that day. An end at midnight after the last day names the day
        // before: a calendar day back, as days with a clock change are 23 or 25 hours long.
        auto end = localTime(*record.end);
        if (record.isAllDay && record.start && *record.end > *record.start && end &&
            g_date_time_get_hour(end.get()) == 0 && g_date_time_get_minute(end.get()) == 0 &&
            g_date_time_get_second(end.get()) == 0) {
            DateTimePtr lastDay(g_date_time_add_days(end.get(), -1));
            form.end = lastDay ? formatted(lastDay.get(), "%Y-%m-%d") : "";
        } else {
            form.end = formatEventDate(*record.end, record.isAllDay);
        }
    }
    form.calendarId = record.calendarId.value_or("");
    return form;
}

EventEditorForm EventEditorForm::forNewEvent(Date now) {
    auto local = localTime(now);
    DateTimePtr hour(g_date_time_new_local(g_date_time_get_year(local.get()), g_date_time_get_month(local.get()),
                                           g_date_time_get_day_of_month(local.get()), g_date_time_get_hour(local.get()), 0, 0));
    DateTimePtr next(g_date_time_add_hours(hour.get(), 1));
    DateTimePtr after(g_date_time_add_hours(next.get(), 1));
    EventEditorForm form;
    form.start = formatEventDate(dateOf(next.get()), false);
    form.end = formatEventDate(dateOf(after.get()), false);
    return form;
}

EventEditorForm::Outcome EventEditorForm::apply(EventRecord record) const {
    const auto startDate = parseEventDate(start, isAllDay);
    if (!startDate)
        return {std::nullopt, localized(isAllDay ? Localizable::calendarUIEnterAllDayStartProblem() : Localizable::calendarUIEnterStartProblem())};
    auto endDate = parseEventDate(end, isAllDay);
    if (!endDate)
        return {std::nullopt, localized(isAllDay ? Localizable::calendarUIEnterAllDayEndProblem() : Localizable::calendarUIEnterEndProblem())};
    if (isAllDay) {
        // Whole days: the event ends with the last second of the last day shown, as the
        // store hands such events out and reads them back (a later end would add a day).
        if (*endDate < *startDate) return {std::nullopt, localized(Localizable::calendarUIEndsBeforeStartProblem())};
        DateTimePtr last(localTime(*endDate));
        DateTimePtr lastSecond(g_date_time_new_local(g_date_time_get_year(last.get()), g_date_time_get_month(last.get()),
                                                     g_date_time_get_day_of_month(last.get()), 23, 59, 59));
        if (!lastSecond) return {std::nullopt, localized(Localizable::calendarUIEnterAllDayEndProblem())};
        endDate = dateOf(lastSecond.get());
    } else if (*endDate < *startDate) {
        return {std::nullopt, localized(Localizable::calendarUIEndsBeforeStartProblem())};
    }
    const auto optionalText = [](const std::string& text) -> std::optional<std::string> {
        if (trimmed(text).empty()) return std::nullopt;
        return text;
    };
    record.title = optionalText(title);
    record.location = optionalText(location);
    record.notes = optionalText(notes);
    record.isAllDay = isAllDay;
    record.start = startDate;
    record.end = endDate;
    if (!calendarId.empty()) record.calendarId = calendarId;
    return {std::move(record), {}};
}

}  // namespace velmora

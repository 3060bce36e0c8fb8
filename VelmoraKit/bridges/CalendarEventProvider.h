#pragma once
// A script object that stands for one calendar event (the calendar library's
// CalendarEvent): bridges of other libraries present it without linking the calendar
// store.

#include <memory>
#include <string_view>

namespace velmora {

class CalendarEventItem;

class CalendarEventProvider {
public:
    static constexpr std::string_view className = "CalendarEvent";
    virtual ~CalendarEventProvider() = default;
    virtual std::shared_ptr<CalendarEventItem> calendarEventItem() const = 0;
};

}  // namespace velmora

#pragma once
// The text a date element shows in each of its five styles.

#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetElements.h"

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// `time`: the short time ("10:42 AM"); `date`: the long date ("June 3, 2019"), both in
// the process's locale and time zone. `relative`: the distance to `now` in its two
// largest units ("2 hr, 10 min"); `offset`: the signed distance in its largest unit
// ("+2 hours", "-1 minute"); `timer`: the distance as a running clock ("1:02:03", "4:05").
std::string widgetDateText(WidgetInstant date, WidgetDateStyle style, WidgetInstant now);

// How often a date's text changes while it is shown, measured at `now`: every second for
// a timer, and for a relative or offset text while it counts seconds ("5 min, 12 sec",
// "+40 seconds"); every minute for those texts further off. None for `time` and `date`,
// which stay as drawn.
std::optional<std::chrono::milliseconds> widgetDateRedrawInterval(WidgetInstant date, WidgetDateStyle style,
                                                                  WidgetInstant now);
// The shortest such interval over every date the widget shows, stacks included: how soon
// a drawn widget is out of date. None when nothing in it changes with the clock.
std::optional<std::chrono::milliseconds> widgetRedrawInterval(const WidgetData& data, WidgetInstant now);

}  // namespace velmora

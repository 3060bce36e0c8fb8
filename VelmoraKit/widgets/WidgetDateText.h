#pragma once
// The text a date element shows in each of its five styles.

#include "VelmoraKit/widgets/WidgetElements.h"

#include <string>

namespace velmora {

// `time`: the short time ("10:42 AM"); `date`: the long date ("June 3, 2019"), both in
// the process's locale and time zone. `relative`: the distance to `now` in its two
// largest units ("2 hr, 10 min"); `offset`: the signed distance in its largest unit
// ("+2 hours", "-1 minute"); `timer`: the distance as a running clock ("1:02:03", "4:05").
std::string widgetDateText(WidgetInstant date, WidgetDateStyle style, WidgetInstant now);

}  // namespace velmora

// Kept apart from the other widget intent handlers: it reaches the widget centre, whose
// headers and the script storage's cannot share one translation unit.

#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/widgets/WidgetData.h"

namespace velmora::intents {

void RefreshAllWidgetsIntentHandler::handle(const RefreshAllWidgetsIntent&, const std::function<void(int)>& completion) {
    WidgetCenter::reloadTimelines(WidgetKind::runScript);
    completion(4);
}

}  // namespace velmora::intents

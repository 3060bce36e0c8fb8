/*
 * Creates spacer elements and exposes their length to scripts.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

std::shared_ptr<WidgetSpacerBridge> WidgetSpacerBridge::make(std::optional<double> length) {
    auto s = std::make_shared<WidgetSpacerBridge>();
    // Assigned once here; setLength leaves it alone, so repeated snapshots of one spacer carry the
    // same identifier.
    s->spacerWidgetElement.identifier = makeWidgetIdentifier();
    s->spacerWidgetElement.length = length;
    return s;
}

void WidgetSpacerBridge::declare(ClassBuilder<WidgetSpacerBridge>& c) {
    c.property<&WidgetSpacerBridge::length, &WidgetSpacerBridge::setLength>("length");
}

VELMORA_INSTALL_BRIDGE(WidgetSpacerBridge)

}  // namespace velmora

// The serialized widget a script hands over, read by the widget extension from another
// process. A widget that decodes must encode and decode again to the same JSON, since
// that is how the host hands it on.

#include "VelmoraKit/widgets/WidgetData.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<WidgetData> decoded;
    try {
        decoded = WidgetData::fromJSONText(fuzz::asText(data, size));
    } catch (const WidgetDataError&) {
        return 0;
    }
    decoded->refreshAfterDate();
    if (!decoded->isList()) return 0;

    std::string text;
    try {
        text = decoded->toJSONText();
    } catch (const WidgetDataError& error) {
        // Values without a serialized form are refused by the encoder, not written.
        if (error.kind() != WidgetDataError::Kind::invalidValue) throw;
        return 0;
    }
    auto again = WidgetData::fromJSONText(text);
    if (again.toJSONText() != text) fuzz::invariantBroken("a widget changed when encoded again");
    return 0;
}

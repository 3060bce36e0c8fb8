// `UUID`: fresh random identifiers in their usual upper-case textual form.

#include "VelmoraKit/runtime/Bridge.h"

#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace velmora {

class UUIDBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(UUIDBridge)
public:
    static void declare(ClassBuilder<UUIDBridge>& c) { c.staticMethod<&UUIDBridge::string>("string"); }

    // A version 4 identifier: 8-4-4-4-12 upper-case hexadecimal digits.
    static std::string string() {
        GCharPtr random(g_uuid_string_random());
        std::string text(random.get());
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }
};

VELMORA_INSTALL_BRIDGE(UUIDBridge)

}  // namespace velmora

// `Pasteboard`: copies text and images to the general pasteboard and reads them back.

#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "platform/Pasteboard.h"

namespace velmora {

// Keeps no state: the members are static and go straight to the general pasteboard, so a paste
// shows what is there at that moment, whoever put it there.
class PasteboardBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PasteboardBridge)
public:
    static void declare(ClassBuilder<PasteboardBridge>& c) {
        // `copy` and `paste` are bound to the same functions as `copyString` and `pasteString`, so
        // each pair behaves alike.
        c.staticMethod<&copyString>("copy", {"text"})
            .staticMethod<&pasteString>("paste")
            .staticMethod<&copyString>("copyString", {"text"})
            .staticMethod<&pasteString>("pasteString")
            .staticMethod<&copyImage>("copyImage", {"image"})
            .staticMethod<&pasteImage>("pasteImage");
    }

    static void copyString(std::string text) { platform::Pasteboard::general().setString(text); }
    static std::optional<std::string> pasteString() { return platform::Pasteboard::general().string(); }
    static void copyImage(std::shared_ptr<ImageBridge> image) { platform::Pasteboard::general().setImage(image->backingImage()); }
    static std::optional<std::shared_ptr<ImageBridge>> pasteImage() {
        auto image = platform::Pasteboard::general().image();
        // No image on the pasteboard is an ordinary result, returned as an empty optional and not
        // thrown as an error.
        if (!image) return std::nullopt;
        return ImageBridge::make(*image);
    }
};

VELMORA_INSTALL_BRIDGE(PasteboardBridge)

}  // namespace velmora

#pragma once
// The script's Font: a font description that widgets and other bridges copy when a
// font is assigned to them.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/widgets/BackingFont.h"

#include <memory>

namespace velmora {

class FontBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(FontBridge)
public:
    static std::shared_ptr<FontBridge> make(BackingFont font);
    // new Font(name, size); a bad argument raises the type error and gives the body style.
    static std::shared_ptr<FontBridge> construct(std::string name, double size);

    const BackingFont& backingFont() const { return backingFont_; }

    static void declare(ClassBuilder<FontBridge>& c);

private:
    BackingFont backingFont_;
};

}  // namespace velmora

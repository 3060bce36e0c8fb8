#pragma once
// `SFSymbol`: a symbol image a script looks up by name and sizes with a font or a
// weight. SymbolCatalog says what each name draws (rendered headless); a name it does
// not know has no symbol.

#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "platform/PlatformImage.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class FontBridge;
class ImageBridge;

class SFSymbolBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SFSymbolBridge)
public:
    // What the symbol is drawn with; unset parts take their defaults.
    struct Configuration {
        std::optional<double> pointSize;
        std::optional<double> weight;
        std::optional<std::string> textStyle;
    };

    static void declare(ClassBuilder<SFSymbolBridge>& c);

    static std::optional<std::shared_ptr<SFSymbolBridge>> named(std::string name);

    std::shared_ptr<ImageBridge> image() const;
    void applyFont(std::shared_ptr<FontBridge> font);
    void applyUltraLightWeight() { applyWeight(100); }
    void applyThinWeight() { applyWeight(200); }
    void applyLightWeight() { applyWeight(300); }
    void applyRegularWeight() { applyWeight(400); }
    void applyMediumWeight() { applyWeight(500); }
    void applySemiboldWeight() { applyWeight(600); }
    void applyBoldWeight() { applyWeight(700); }
    void applyHeavyWeight() { applyWeight(800); }
    void applyBlackWeight() { applyWeight(900); }

    const platform::PlatformImage& backingImage() const { return backingImage_; }
    const std::optional<Configuration>& configuration() const { return configuration_; }

private:
    SFSymbolBridge(SymbolRecipe recipe, platform::PlatformImage image)
        : recipe_(std::move(recipe)), backingImage_(std::move(image)) {}
    void applyWeight(double weight);
    // Combines `update` over the current configuration and redraws.
    void apply(const Configuration& update);
    void redraw();

    SymbolRecipe recipe_;
    platform::PlatformImage backingImage_;
    std::optional<Configuration> configuration_;
};

}  // namespace velmora

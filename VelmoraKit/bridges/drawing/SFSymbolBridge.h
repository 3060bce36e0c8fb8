#pragma once
// `SFSymbol`: a symbol image a script looks up by name and sizes with a font or a
// weight. Symbols come from a curated table of symbol names, each drawn with one of
// the desktop's symbolic icons (rendered headless); any other name has no symbol.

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
    // The icon file a symbol name is drawn with; none for a name outside the table.
    static std::optional<std::string> iconFile(const std::string& symbolName);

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
    SFSymbolBridge(std::string file, platform::PlatformImage image)
        : file_(std::move(file)), backingImage_(std::move(image)) {}
    void applyWeight(double weight);
    // Combines `update` over the current configuration and redraws.
    void apply(const Configuration& update);
    void redraw();

    std::string file_;
    platform::PlatformImage backingImage_;
    std::optional<Configuration> configuration_;
};

// Draws the symbolic icon in `file` as a black template image of `pointSize` points
// square at scale 1, its strokes thickened for weights above regular.
std::optional<platform::PlatformImage> renderSymbol(const std::string& file, double pointSize, double weight);

}  // namespace velmora

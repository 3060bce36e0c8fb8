/*
 * Looks up a symbol by name, renders it to an image and renders it again whenever a font or weight
 * is applied. The recipe found by named is kept, so later changes need no second lookup. Fonts and
 * weights each become a partial Configuration, which apply merges into the stored one before
 * redraw replaces the image.
 */
#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"

#include "VelmoraKit/bridges/FontBridge.h"
#include "VelmoraKit/bridges/drawing/SymbolRenderer.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"

#include <cmath>
#include <map>

namespace velmora {

VELMORA_INSTALL_BRIDGE(SFSymbolBridge)

void SFSymbolBridge::declare(ClassBuilder<SFSymbolBridge>& c) {
    c.property<&SFSymbolBridge::image>("image")
        .method<&SFSymbolBridge::applyFont>("applyFont", {"font"})
        .method<&SFSymbolBridge::applyUltraLightWeight>("applyUltraLightWeight")
        .method<&SFSymbolBridge::applyThinWeight>("applyThinWeight")
        .method<&SFSymbolBridge::applyLightWeight>("applyLightWeight")
        .method<&SFSymbolBridge::applyRegularWeight>("applyRegularWeight")
        .method<&SFSymbolBridge::applyMediumWeight>("applyMediumWeight")
        .method<&SFSymbolBridge::applySemiboldWeight>("applySemiboldWeight")
        .method<&SFSymbolBridge::applyBoldWeight>("applyBoldWeight")
        .method<&SFSymbolBridge::applyHeavyWeight>("applyHeavyWeight")
        .method<&SFSymbolBridge::applyBlackWeight>("applyBlackWeight")
        .staticMethod<&SFSymbolBridge::named>("named", {"name"});
}

namespace {

// Symbols are drawn at the size of body text unless a font says otherwise.
constexpr double kDefaultPointSize = 17;
constexpr double kRegularWeight = 400;

double textStyleSize(const std::string& style) {
    static const std::map<std::string, double> sizes = {
        {"largeTitle", 34}, {"title1", 28}, {"title2", 22}, {"title3", 20}, {"headline", 17}, {"subheadline", 15},
        {"body", 17},       {"callout", 16}, {"footnote", 13}, {"caption1", 12}, {"caption2", 11},
    };
    // An unlisted style gets 17, the same as "body"; "title1" gets 28.
    auto it = sizes.find(style);
    return it == sizes.end() ? kDefaultPointSize : it->second;
}

}  // namespace

std::optional<std::shared_ptr<SFSymbolBridge>> SFSymbolBridge::named(std::string name) {
    auto recipe = SymbolCatalog::resolve(name);
    // Both an unknown name and a failed render give no object, so an existing symbol starts out
    // with a rendered image.
    if (!recipe) return std::nullopt;
    auto image = renderSymbol(*recipe, kDefaultPointSize, kRegularWeight);
    if (!image) return std::nullopt;
    // The constructor is private, which std::make_shared could not reach. configuration_ stays
    // unset until something is applied.
    return std::shared_ptr<SFSymbolBridge>(new SFSymbolBridge(std::move(*recipe), *image));
}

std::shared_ptr<ImageBridge> SFSymbolBridge::image() const { return ImageBridge::make(backingImage_); }

void SFSymbolBridge::applyWeight(double weight) {
    Configuration update;
    // Size and text style stay unset in the update, so apply keeps the ones already chosen.
    update.weight = weight;
    apply(update);
}

void SFSymbolBridge::applyFont(std::shared_ptr<FontBridge> font) {
    const BackingFont& backing = font->backingFont();
    Configuration update;
    if (backing.kind() == BackingFont::Kind::textStyle) {
        // No weight is taken from a text style font, so one applied earlier stays in force.
        update.textStyle = backing.textStyleName();
    } else {
        update.pointSize = backing.size();
        if (backing.kind() == BackingFont::Kind::systemWithWeight ||
            backing.kind() == BackingFont::Kind::monospacedSystemWithWeight ||
            backing.kind() == BackingFont::Kind::roundedSystem)
            update.weight = backing.weight();
    }
    // A font with no usable size yields no font: only the text style is dropped.
    if (update.pointSize && (!std::isfinite(*update.pointSize) || *update.pointSize <= 0)) {
        // Without a configuration there is no text style to drop, and the image is already the
        // default one.
        if (!configuration_) return;
        // The weight in the rejected font is ignored too. A symbol at "title2" and 700 goes back
        // to size 17 and keeps 700.
        configuration_->textStyle.reset();
        return redraw();
    }
    apply(update);
}

void SFSymbolBridge::apply(const Configuration& update) {
    // Parts missing from the update survive: "title2" with weight 700, then a size of 30, gives
    // size 30, weight 700 and no text style.
    Configuration combined = configuration_.value_or(Configuration{});
    if (update.pointSize) {
        combined.pointSize = update.pointSize;
        combined.textStyle.reset();  // a size replaces a text style and the other way round
    }
    if (update.textStyle) {
        combined.textStyle = update.textStyle;
        combined.pointSize.reset();
    }
    if (update.weight) combined.weight = update.weight;
    configuration_ = combined;
    redraw();
}

void SFSymbolBridge::redraw() {
    const auto& c = configuration_.value_or(Configuration{});
    // apply leaves at most one of size and text style set; with neither, the default size is used.
    const double size = c.pointSize ? *c.pointSize : c.textStyle ? textStyleSize(*c.textStyle) : kDefaultPointSize;
    // If rendering fails the previous image stays, though configuration_ already holds the new
    // values.
    if (auto image = renderSymbol(recipe_, size, c.weight.value_or(kRegularWeight))) backingImage_ = *image;
}

}  // namespace velmora

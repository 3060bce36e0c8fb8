#pragma once
// The script's Color: a light and a dark platform colour, each of which may itself
// follow the appearance (the adaptive system colours). Immutable once made.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/core/Color.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ColorBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ColorBridge)
public:
    // Both fields are platform colours; a fixed one has equal light and dark components.
    static std::shared_ptr<ColorBridge> make(Color lightColor, Color darkColor);
    static std::shared_ptr<ColorBridge> make(Color color) { return make(color, color); }

    const Color& lightColor() const { return lightColor_; }
    const Color& darkColor() const { return darkColor_; }

    // The widget colour of the pair: the light variant is the light colour as the light
    // appearance shows it, the dark variant the dark colour as the dark one shows it,
    // so a colour read back from a widget and assigned again keeps both variants.
    Color color() const;

    // The appearance the readable properties resolve for (light unless the host says so).
    static WidgetAppearance currentAppearance();
    static void setCurrentAppearance(WidgetAppearance appearance);

    // Script members.
    static std::shared_ptr<ColorBridge> construct(OrRaiseLater<std::string> hex, std::optional<double> alpha);
    static std::shared_ptr<ColorBridge> dynamic(std::shared_ptr<ColorBridge> light, std::shared_ptr<ColorBridge> dark);
    std::optional<std::string> hex() const;
    double red() const { return resolved().red; }
    double green() const { return resolved().green; }
    double blue() const { return resolved().blue; }
    double alpha() const { return resolved().alpha; }
    // True when the readable properties answer the same in either appearance: both
    // colours are fixed once made, so they can then never change.
    bool propertiesAreFixed() const { return fixed_; }
    // The readable properties of any colour change only with the appearance
    // (setCurrentAppearance tells the scripts), so objects keep what they read till then.
    static constexpr bool propertiesAreLive = true;

    static void declare(ClassBuilder<ColorBridge>& c);

    // "#F00" → "FF0000" style normalisation of hex texts.
    static std::string normalizedHexString(const std::string& text);
    // A colour of a normalised hex text: RRGGBBAA, or RRGGBB with `alpha`; black otherwise.
    static Color colorFromHex(const std::string& normalized, double alpha);

private:
    Color::Components resolved() const;
    Color lightColor_;
    Color darkColor_;
    bool fixed_ = false;
};

}  // namespace velmora

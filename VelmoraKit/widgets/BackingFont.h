#pragma once
// The serializable description of a font. Widgets store the description, not a font
// object, so every process that draws a widget can rebuild the font.

#include <nlohmann/json.hpp>

#include <string>

namespace velmora {

// Weights on the serialized scale: 100 (ultra light) to 900 (black).
namespace FontWeight {
inline constexpr double ultraLight = 100;
inline constexpr double thin = 200;
inline constexpr double light = 300;
inline constexpr double regular = 400;
inline constexpr double medium = 500;
inline constexpr double semibold = 600;
inline constexpr double bold = 700;
inline constexpr double heavy = 800;
inline constexpr double black = 900;
}  // namespace FontWeight

// Text-style identifiers are the names of the `Font` methods that make them.
namespace FontTextStyle {
inline constexpr const char* largeTitle = "largeTitle";
inline constexpr const char* title1 = "title1";
inline constexpr const char* title2 = "title2";
inline constexpr const char* title3 = "title3";
inline constexpr const char* headline = "headline";
inline constexpr const char* subheadline = "subheadline";
inline constexpr const char* body = "body";
inline constexpr const char* callout = "callout";
inline constexpr const char* footnote = "footnote";
inline constexpr const char* caption1 = "caption1";
inline constexpr const char* caption2 = "caption2";
}  // namespace FontTextStyle

class BackingFont {
public:
    enum class Kind { system, systemWithWeight, italicSystem, monospacedSystemWithWeight, roundedSystem, textStyle, font };

    BackingFont() : BackingFont(textStyle(FontTextStyle::body)) {}

    static BackingFont system(double size);
    static BackingFont systemWithWeight(double size, double weight);
    static BackingFont italicSystem(double size);
    static BackingFont monospacedSystemWithWeight(double size, double weight);
    static BackingFont roundedSystem(double size, double weight);
    static BackingFont textStyle(std::string style);
    static BackingFont font(std::string name, double size);

    Kind kind() const { return kind_; }
    double size() const { return size_; }
    double weight() const { return weight_; }
    const std::string& textStyleName() const { return textStyle_; }
    const std::string& name() const { return name_; }

    // The serialized "type" tag of a kind ("monospacedSystem" for the monospaced one).
    static const char* typeTag(Kind kind);

    nlohmann::json toJSON() const;
    static BackingFont fromJSON(const nlohmann::json& value, const std::string& path);

    bool operator==(const BackingFont&) const = default;

private:
    BackingFont(Kind kind, double size, double weight, std::string style, std::string name)
        : kind_(kind), size_(size), weight_(weight), textStyle_(std::move(style)), name_(std::move(name)) {}

    Kind kind_;
    double size_ = 0;
    double weight_ = FontWeight::regular;
    std::string textStyle_;
    std::string name_;
};

}  // namespace velmora

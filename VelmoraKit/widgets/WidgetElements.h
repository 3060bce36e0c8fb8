#pragma once
// The element tree of a widget: texts, dates, images, spacers and stacks (which hold
// further elements), plus `unknown` for an element whose kind cannot be read. Each
// payload writes its keys into the element's own object beside "type".

#include "VelmoraKit/widgets/CodableImage.h"
#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/widgets/LinearGradient.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "VelmoraKit/core/WidgetGeometry.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

enum class HorizontalAlignment { left, center, right };
enum class VerticalAlignment { top, bottom, center };
enum class WidgetContentDirection { horizontal, vertical };
enum class ContentMode { fit, fill };
enum class WidgetDateStyle { time, date, relative, offset, timer };

// Text values of the enumerations; `from…` gives none for any other text (case-sensitive).
const char* toString(HorizontalAlignment value);
const char* toString(VerticalAlignment value);
const char* toString(WidgetContentDirection value);
const char* toString(ContentMode value);
const char* toString(WidgetDateStyle value);
std::optional<HorizontalAlignment> horizontalAlignmentFromString(std::string_view text);
std::optional<VerticalAlignment> verticalAlignmentFromString(std::string_view text);
std::optional<WidgetContentDirection> contentDirectionFromString(std::string_view text);
std::optional<ContentMode> contentModeFromString(std::string_view text);
std::optional<WidgetDateStyle> dateStyleFromString(std::string_view text);

struct WidgetTextElement {
    WidgetTextElement();  // a new element with a fresh identifier and the defaults

    std::optional<std::string> openURL() const { return widgetOpenURL(rawOpenURL); }
    void encode(nlohmann::json& object) const;
    static WidgetTextElement decode(const WidgetJSONReader& reader);

    std::string identifier;
    std::optional<std::string> text;
    WidgetTextStyling styling;
    HorizontalAlignment horizontalTextAlignment = HorizontalAlignment::left;
    VerticalAlignment verticalTextAlignment = VerticalAlignment::top;
    std::optional<std::string> rawOpenURL;
};

struct WidgetDateElement {
    explicit WidgetDateElement(std::string identifier);

    std::optional<std::string> openURL() const { return widgetOpenURL(rawOpenURL); }
    void encode(nlohmann::json& object) const;
    static WidgetDateElement decode(const WidgetJSONReader& reader);

    std::string identifier;
    std::optional<WidgetInstant> date;
    WidgetTextStyling styling;
    WidgetDateStyle dateStyle = WidgetDateStyle::date;
    HorizontalAlignment horizontalTextAlignment = HorizontalAlignment::left;
    std::optional<std::string> rawOpenURL;
};

struct WidgetImageElement {
    WidgetImageElement();  // a new element with a fresh identifier, no image yet

    std::optional<std::string> openURL() const { return widgetOpenURL(rawOpenURL); }
    void encode(nlohmann::json& object) const;
    static WidgetImageElement decode(const WidgetJSONReader& reader);

    std::string identifier;
    bool resizable = true;
    ContentMode contentMode = ContentMode::fit;
    HorizontalAlignment imageAlignment = HorizontalAlignment::left;
    double imageOpacity = 1;
    std::optional<WidgetSize> imageSize;
    double cornerRadius = 0;
    bool containerRelativeShape = false;
    double borderWidth = 0;
    Color borderColor{0, 0, 0, 1};
    std::optional<Color> tintColor;
    std::optional<std::string> rawOpenURL;
    CodableImagePtr codableImage;  // null: no image
};

struct WidgetSpacerElement {
    void encode(nlohmann::json& object) const;
    static WidgetSpacerElement decode(const WidgetJSONReader& reader);

    std::string identifier;
    std::optional<double> length;  // none: flexible space
};

struct UnknownWidgetElement {
    std::string identifier;
};

class ListWidgetElement;

struct WidgetStackElement {
    // Every stack built this way gets a fresh identifier.
    WidgetStackElement(WidgetContentDirection contentDirection, std::optional<Color> backgroundColor,
                       std::optional<LinearGradient> backgroundGradient, CodableImagePtr backgroundImage,
                       double spacing, VerticalAlignment alignment, std::vector<ListWidgetElement> elements,
                       WidgetSize size, double cornerRadius, double borderWidth, Color borderColor,
                       std::optional<EdgeInsets> padding, std::optional<std::string> rawOpenURL);

    std::optional<std::string> openURL() const { return widgetOpenURL(rawOpenURL); }
    void encode(nlohmann::json& object) const;
    static WidgetStackElement decode(const WidgetJSONReader& reader, int depth);

    std::string identifier;
    WidgetContentDirection contentDirection = WidgetContentDirection::horizontal;
    std::optional<Color> backgroundColor;
    std::optional<LinearGradient> backgroundGradient;
    CodableImagePtr backgroundImage;
    double spacing = 0;
    VerticalAlignment alignment = VerticalAlignment::top;
    std::vector<ListWidgetElement> elements;
    WidgetSize size;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor{0, 0, 0, 1};
    std::optional<EdgeInsets> padding;
    std::optional<std::string> rawOpenURL;

private:
    WidgetStackElement() = default;
};

class ListWidgetElement {
public:
    using Payload = std::variant<WidgetTextElement, WidgetDateElement, WidgetImageElement, WidgetSpacerElement,
                                 WidgetStackElement, UnknownWidgetElement>;

    ListWidgetElement(Payload payload) : payload_(std::move(payload)) {}
    ListWidgetElement(WidgetTextElement e) : payload_(std::move(e)) {}
    ListWidgetElement(WidgetDateElement e) : payload_(std::move(e)) {}
    ListWidgetElement(WidgetImageElement e) : payload_(std::move(e)) {}
    ListWidgetElement(WidgetSpacerElement e) : payload_(std::move(e)) {}
    ListWidgetElement(WidgetStackElement e) : payload_(std::move(e)) {}
    ListWidgetElement(UnknownWidgetElement e) : payload_(std::move(e)) {}

    const Payload& payload() const { return payload_; }
    template <typename T>
    const T* as() const { return std::get_if<T>(&payload_); }

    // The payload's identifier, or the text an unknown element carries.
    const std::string& identifier() const;

    nlohmann::json toJSON() const;
    // Reads one element. An unreadable "type" gives `unknown` with a fresh identifier;
    // a payload that fails fails the element. `depth` counts enclosing stacks.
    static ListWidgetElement fromJSON(const nlohmann::json& value, const std::string& path, int depth = 0);

private:
    Payload payload_;
};

// Reads an "elements" array of a list widget or a stack.
std::vector<ListWidgetElement> elementsFromJSON(const nlohmann::json& array, const std::string& path, int depth);
nlohmann::json elementsToJSON(const std::vector<ListWidgetElement>& elements);

}  // namespace velmora

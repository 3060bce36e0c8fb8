/*
 * Turns widget elements into JSON and back. Writing starts at the element envelope, which puts a
 * type tag into a new object and lets the held payload add its own fields to it; reading looks at
 * that tag first and hands the same reader to the matching decode. Stacks make both directions
 * recursive, because their children go through the shared list functions and so through the
 * envelope again. Reading also carries a nesting depth and a growing path, the first to stop
 * runaway recursion and the second to say where bad input sits. Keys and enum spellings must agree
 * between the two directions.
 */
#include "VelmoraKit/widgets/WidgetElements.h"

#include <array>

namespace velmora {

namespace {
// Finds the spelling by walking the table row by row. The returned pointer refers to a string
// literal, so callers may keep it without copying.
template <typename E, size_t N>
const char* nameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    // Reached when no row holds the value. The first row then stands in, so an enumerator missing
    // from kHorizontal would be written as "left" with no error. Add a row whenever an enum grows.
    return table[0].second;
}

// The reverse lookup. The match is exact and case-sensitive: "left" is found, while "Left" or an
// empty text gives nullopt and leaves the caller to decide whether that is an error.
template <typename E, size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, std::string_view text) {
    for (const auto& [v, name] : table)
        if (text == name) return v;
    return std::nullopt;
}

// These tables serve both writing and parsing, so one row keeps the two in step. The spellings are
// the stored format: changing one makes JSON written with the old word fail in readEnum. Row order
// matters for the first row, which is the fallback in nameOf.
constexpr std::array<std::pair<HorizontalAlignment, const char*>, 3> kHorizontal{
    {{HorizontalAlignment::left, "left"}, {HorizontalAlignment::center, "center"}, {HorizontalAlignment::right, "right"}}};
constexpr std::array<std::pair<VerticalAlignment, const char*>, 3> kVertical{
    {{VerticalAlignment::top, "top"}, {VerticalAlignment::bottom, "bottom"}, {VerticalAlignment::center, "center"}}};
constexpr std::array<std::pair<WidgetContentDirection, const char*>, 2> kDirection{
    {{WidgetContentDirection::horizontal, "horizontal"}, {WidgetContentDirection::vertical, "vertical"}}};
constexpr std::array<std::pair<ContentMode, const char*>, 2> kContentMode{
    {{ContentMode::fit, "fit"}, {ContentMode::fill, "fill"}}};
constexpr std::array<std::pair<WidgetDateStyle, const char*>, 5> kDateStyle{{{WidgetDateStyle::time, "time"},
                                                                             {WidgetDateStyle::date, "date"},
                                                                             {WidgetDateStyle::relative, "relative"},
                                                                             {WidgetDateStyle::offset, "offset"},
                                                                             {WidgetDateStyle::timer, "timer"}}};

// Reads an enum field strictly: an unknown word is reported as corrupted data and not replaced by
// a default. No return follows the call to fail, so this relies on fail never coming back.
template <typename E, size_t N>
E readEnum(const WidgetJSONReader& r, std::string_view key, const std::array<std::pair<E, const char*>, N>& table,
           const char* typeName) {
    std::string text = r.string(key);
    if (auto v = valueOf(table, text)) return *v;
    // With "middle" stored under "horizontalTextAlignment", the message reads: Cannot initialize
    // HorizontalAlignment from invalid value "middle". The child path points the error at the
    // field itself and not at the element around it.
    WidgetJSONReader::fail(WidgetDataError::Kind::dataCorrupted,
                           std::string("Cannot initialize ") + typeName + " from invalid value \"" + text + "\".",
                           r.childPath(key));
}

// A missing colour gives nullopt, but one that is present goes through the full parse, so a
// malformed colour is not quietly treated as missing.
std::optional<Color> optionalColor(const WidgetJSONReader& r, std::string_view key) {
    if (const auto* v = r.optionalValue(key)) return Color::fromJSON(*v, r.childPath(key));
    return std::nullopt;
}

// Here absence is a null pointer, the same state the encode methods test before they write an
// image key.
CodableImagePtr optionalImage(const WidgetJSONReader& r, std::string_view key) {
    if (const auto* v = r.optionalValue(key)) return CodableImage::fromJSON(*v, r.childPath(key));
    return nullptr;
}
}  // namespace

const char* toString(HorizontalAlignment v) { return nameOf(kHorizontal, v); }
const char* toString(VerticalAlignment v) { return nameOf(kVertical, v); }
const char* toString(WidgetContentDirection v) { return nameOf(kDirection, v); }
const char* toString(ContentMode v) { return nameOf(kContentMode, v); }
const char* toString(WidgetDateStyle v) { return nameOf(kDateStyle, v); }
// Unlike readEnum, these parsers report an unknown word as nullopt and raise no error.
std::optional<HorizontalAlignment> horizontalAlignmentFromString(std::string_view t) { return valueOf(kHorizontal, t); }
std::optional<VerticalAlignment> verticalAlignmentFromString(std::string_view t) { return valueOf(kVertical, t); }
std::optional<WidgetContentDirection> contentDirectionFromString(std::string_view t) { return valueOf(kDirection, t); }
std::optional<ContentMode> contentModeFromString(std::string_view t) { return valueOf(kContentMode, t); }
std::optional<WidgetDateStyle> dateStyleFromString(std::string_view t) { return valueOf(kDateStyle, t); }

// --- text -------------------------------------------------------------------------

WidgetTextElement::WidgetTextElement() : identifier(makeWidgetIdentifier()) {}

// Adds to the object the envelope has already tagged, so it must not use the key "type" or replace
// j. Optional fields that are unset are left out and not written as null.
void WidgetTextElement::encode(nlohmann::json& j) const {
    j["identifier"] = identifier;
    if (text) j["text"] = *text;
    j["styling"] = styling.toJSON();
    j["horizontalTextAlignment"] = toString(horizontalTextAlignment);
    j["verticalTextAlignment"] = toString(verticalTextAlignment);
    if (rawOpenURL) j["rawOpenURL"] = *rawOpenURL;
}

// The constructor first makes a new identifier, which the stored one then overwrites, so an
// element keeps its identity across a save and load.
WidgetTextElement WidgetTextElement::decode(const WidgetJSONReader& r) {
    WidgetTextElement e;
    e.identifier = r.string("identifier");
    e.text = r.optionalString("text");
    e.styling = WidgetTextStyling::fromJSON(r.requiredValue("styling"), r.childPath("styling"));
    e.horizontalTextAlignment = readEnum(r, "horizontalTextAlignment", kHorizontal, "HorizontalAlignment");
    e.verticalTextAlignment = readEnum(r, "verticalTextAlignment", kVertical, "VerticalAlignment");
    e.rawOpenURL = r.optionalString("rawOpenURL");
    return e;
}

// --- date -------------------------------------------------------------------------

WidgetDateElement::WidgetDateElement(std::string id) : identifier(std::move(id)) {}

void WidgetDateElement::encode(nlohmann::json& j) const {
    j["identifier"] = identifier;
    // The date is stored as the number secondsSinceReferenceDate returns, so optionalDate in
    // decode has to read it on the same scale.
    if (date) j["date"] = secondsSinceReferenceDate(*date);
    j["styling"] = styling.toJSON();
    j["dateStyle"] = toString(dateStyle);
    j["horizontalTextAlignment"] = toString(horizontalTextAlignment);
    if (rawOpenURL) j["rawOpenURL"] = *rawOpenURL;
}

WidgetDateElement WidgetDateElement::decode(const WidgetJSONReader& r) {
    // The stored identifier goes straight into the constructor, so no temporary one is assigned
    // first as happens for texts and images.
    WidgetDateElement e(r.string("identifier"));
    e.date = r.optionalDate("date");
    e.styling = WidgetTextStyling::fromJSON(r.requiredValue("styling"), r.childPath("styling"));
    e.dateStyle = readEnum(r, "dateStyle", kDateStyle, "WidgetDateStyle");
    e.horizontalTextAlignment = readEnum(r, "horizontalTextAlignment", kHorizontal, "HorizontalAlignment");
    e.rawOpenURL = r.optionalString("rawOpenURL");
    return e;
}

// --- image ------------------------------------------------------------------------

WidgetImageElement::WidgetImageElement() : identifier(makeWidgetIdentifier()) {}

// The border colour is written even when the border width is 0, because decode requires it. Size,
// tint, link and image may be absent and are skipped when unset.
void WidgetImageElement::encode(nlohmann::json& j) const {
    j["identifier"] = identifier;
    j["resizable"] = resizable;
    j["contentMode"] = toString(contentMode);
    j["imageAlignment"] = toString(imageAlignment);
    j["imageOpacity"] = imageOpacity;
    if (imageSize) j["imageSize"] = toJSON(*imageSize);
    j["cornerRadius"] = cornerRadius;
    j["containerRelativeShape"] = containerRelativeShape;
    j["borderWidth"] = borderWidth;
    j["borderColor"] = borderColor.toJSON();
    if (tintColor) j["tintColor"] = tintColor->toJSON();
    if (rawOpenURL) j["rawOpenURL"] = *rawOpenURL;
    if (codableImage) j["codableImage"] = codableImage->toJSON();
}

WidgetImageElement WidgetImageElement::decode(const WidgetJSONReader& r) {
    WidgetImageElement e;
    e.identifier = r.string("identifier");
    e.resizable = r.boolean("resizable");
    e.contentMode = readEnum(r, "contentMode", kContentMode, "ContentMode");
    e.imageAlignment = readEnum(r, "imageAlignment", kHorizontal, "HorizontalAlignment");
    e.imageOpacity = r.number("imageOpacity");
    // The size parser runs when the key has a value; otherwise imageSize keeps the state the
    // constructor gave it.
    if (const auto* v = r.optionalValue("imageSize")) e.imageSize = sizeFromJSON(*v, r.childPath("imageSize"));
    e.cornerRadius = r.number("cornerRadius");
    e.containerRelativeShape = r.boolean("containerRelativeShape");
    e.borderWidth = r.number("borderWidth");
    e.borderColor = Color::fromJSON(r.requiredValue("borderColor"), r.childPath("borderColor"));
    e.tintColor = optionalColor(r, "tintColor");
    e.rawOpenURL = r.optionalString("rawOpenURL");
    e.codableImage = optionalImage(r, "codableImage");
    return e;
}

// --- spacer -----------------------------------------------------------------------

void WidgetSpacerElement::encode(nlohmann::json& j) const {
    j["identifier"] = identifier;
    // This tests whether a length is set, not whether it is nonzero: a length of 0 is written as
    // 0, while an unset one leaves the key out. The two stay distinct after reading.
    if (length) j["length"] = *length;
}

WidgetSpacerElement WidgetSpacerElement::decode(const WidgetJSONReader& r) {
    WidgetSpacerElement e;
    e.identifier = r.string("identifier");
    e.length = r.optionalNumber("length");
    return e;
}

// --- stack ------------------------------------------------------------------------

WidgetStackElement::WidgetStackElement(WidgetContentDirection contentDirection_, std::optional<Color> backgroundColor_,
                                       std::optional<LinearGradient> backgroundGradient_,
                                       CodableImagePtr backgroundImage_, double spacing_, VerticalAlignment alignment_,
                                       std::vector<ListWidgetElement> elements_, WidgetSize size_,
                                       double cornerRadius_, double borderWidth_, Color borderColor_,
                                       std::optional<EdgeInsets> padding_, std::optional<std::string> rawOpenURL_)
    : identifier(makeWidgetIdentifier()),
      contentDirection(contentDirection_),
      backgroundColor(std::move(backgroundColor_)),
      backgroundGradient(std::move(backgroundGradient_)),
      backgroundImage(std::move(backgroundImage_)),
      spacing(spacing_),
      alignment(alignment_),
      elements(std::move(elements_)),
      size(size_),
      cornerRadius(cornerRadius_),
      borderWidth(borderWidth_),
      borderColor(borderColor_),
      padding(padding_),
      rawOpenURL(std::move(rawOpenURL_)) {}

// Recursion runs through elementsToJSON, which calls toJSON on each child, which comes back here
// for a nested stack.
void WidgetStackElement::encode(nlohmann::json& j) const {
    j["identifier"] = identifier;
    j["contentDirection"] = toString(contentDirection);
    if (backgroundColor) j["backgroundColor"] = backgroundColor->toJSON();
    if (backgroundGradient) j["backgroundGradient"] = backgroundGradient->toJSON();
    if (backgroundImage) j["backgroundImage"] = backgroundImage->toJSON();
    j["spacing"] = spacing;
    j["alignment"] = toString(alignment);
    j["elements"] = elementsToJSON(elements);
    j["size"] = toJSON(size);
    j["cornerRadius"] = cornerRadius;
    j["borderWidth"] = borderWidth;
    j["borderColor"] = borderColor.toJSON();
    // Unset padding is kept apart from padding of zero: the first drops the key, the second writes
    // the insets.
    if (padding) j["padding"] = toJSON(*padding);
    if (rawOpenURL) j["rawOpenURL"] = *rawOpenURL;
}

// Depth counts the stacks around this one, so a top-level stack is expected to arrive with 0. The
// last level accepted is kMaxWidgetNesting - 1; a stack inside that one is refused, though texts
// or images there are still read.
WidgetStackElement WidgetStackElement::decode(const WidgetJSONReader& r, int depth) {
    // Checked before any field is read, so the recursion through elementsFromJSON is bounded
    // however deep the input goes. Without it, deeply nested JSON could exhaust the call stack.
    if (depth >= kMaxWidgetNesting)
        WidgetJSONReader::fail(WidgetDataError::Kind::limitExceeded, "The widget is nested too deeply.", r.path());
    WidgetStackElement e;
    e.identifier = r.string("identifier");
    e.contentDirection = readEnum(r, "contentDirection", kDirection, "WidgetContentDirection");
    e.backgroundColor = optionalColor(r, "backgroundColor");
    if (const auto* v = r.optionalValue("backgroundGradient"))
        e.backgroundGradient = LinearGradient::fromJSON(*v, r.childPath("backgroundGradient"));
    e.backgroundImage = optionalImage(r, "backgroundImage");
    e.spacing = r.number("spacing");
    e.alignment = readEnum(r, "alignment", kVertical, "VerticalAlignment");
    // The one place where depth grows. Children of a stack at depth 0 are read with 1, and a stack
    // among them hands 2 to its own children.
    e.elements = elementsFromJSON(r.array("elements"), r.childPath("elements"), depth + 1);
    e.size = sizeFromJSON(r.requiredValue("size"), r.childPath("size"));
    e.cornerRadius = r.number("cornerRadius");
    e.borderWidth = r.number("borderWidth");
    e.borderColor = Color::fromJSON(r.requiredValue("borderColor"), r.childPath("borderColor"));
    if (const auto* v = r.optionalValue("padding")) e.padding = insetsFromJSON(*v, r.childPath("padding"));
    e.rawOpenURL = r.optionalString("rawOpenURL");
    return e;
}

// --- envelope ---------------------------------------------------------------------

const std::string& ListWidgetElement::identifier() const {
    // The explicit return type matters: a plain lambda would return a copy, and the method would
    // hand out a reference to a dead temporary. Each payload type needs a string member called
    // identifier. The reference lasts as long as this element and its payload.
    return std::visit([](const auto& p) -> const std::string& { return p.identifier; }, payload_);
}

nlohmann::json ListWidgetElement::toJSON() const {
    nlohmann::json j = nlohmann::json::object();
    // The branch is picked at compile time for each payload type. A new payload type needs its own
    // branch here and a matching tag in fromJSON, or it falls into the last branch and is saved as
    // unknown.
    std::visit(
        [&j](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, WidgetTextElement>) {
                j["type"] = "text";
                p.encode(j);
            } else if constexpr (std::is_same_v<T, WidgetDateElement>) {
                j["type"] = "date";
                p.encode(j);
            } else if constexpr (std::is_same_v<T, WidgetImageElement>) {
                j["type"] = "image";
                p.encode(j);
            } else if constexpr (std::is_same_v<T, WidgetSpacerElement>) {
                j["type"] = "spacer";
                p.encode(j);
            } else if constexpr (std::is_same_v<T, WidgetStackElement>) {
                j["type"] = "stack";
                p.encode(j);
            } else {
                // Nothing but the identifier survives for unknown content. An element read with
                // the tag "chart" is written back as "unknown", without its other fields.
                j["type"] = "unknown";
                j["identifier"] = p.identifier;
            }
        },
        payload_);
    return j;
}

// Tolerance covers the kind alone. Once a known tag is matched, a bad field inside that element is
// still an error.
ListWidgetElement ListWidgetElement::fromJSON(const nlohmann::json& value, const std::string& path, int depth) {
    WidgetJSONReader r(value, path);
    auto type = r.object().find("type");
    // An unreadable kind is not an error: the element is kept as unknown content, so a
    // widget written by a newer build still draws its other elements.
    if (type == r.object().end() || !type->is_string()) return ListWidgetElement(UnknownWidgetElement{makeWidgetIdentifier()});
    // The string check above must come first, since get_ref throws when the JSON value is not a
    // string. The reference points into value, so no copy is made.
    const auto& tag = type->get_ref<const std::string&>();
    if (tag == "text") return ListWidgetElement(WidgetTextElement::decode(r));
    if (tag == "date") return ListWidgetElement(WidgetDateElement::decode(r));
    if (tag == "image") return ListWidgetElement(WidgetImageElement::decode(r));
    if (tag == "spacer") return ListWidgetElement(WidgetSpacerElement::decode(r));
    // Depth is passed to stacks alone, as the other kinds hold no children.
    if (tag == "stack") return ListWidgetElement(WidgetStackElement::decode(r, depth));
    // Content already saved as unknown keeps its stored identifier, so it stays the same element
    // over repeated saves and loads.
    if (tag == "unknown") return ListWidgetElement(UnknownWidgetElement{r.string("identifier")});
    // For an unfamiliar tag the stored fields are not looked at, not even the identifier; a new
    // one is made.
    return ListWidgetElement(UnknownWidgetElement{makeWidgetIdentifier()});
}

// Keeps the order of the array, and an empty array gives an empty vector. Siblings share the same
// depth. Nothing here catches a failure, so one broken element of a known kind fails the whole
// list.
std::vector<ListWidgetElement> elementsFromJSON(const nlohmann::json& array, const std::string& path, int depth) {
    const auto& items = WidgetJSONReader::asArray(array, path);
    std::vector<ListWidgetElement> out;
    out.reserve(items.size());
    // The index goes into the path, so the third child under "elements" is reported as
    // "elements[2]".
    for (size_t i = 0; i < items.size(); ++i)
        out.push_back(ListWidgetElement::fromJSON(items[i], path + "[" + std::to_string(i) + "]", depth));
    return out;
}

nlohmann::json elementsToJSON(const std::vector<ListWidgetElement>& elements) {
    // Starting from an explicit array makes an empty list come out as [] and not as null, which a
    // default-constructed JSON value would give.
    auto array = nlohmann::json::array();
    for (const auto& e : elements) array.push_back(e.toJSON());
    return array;
}

}  // namespace velmora

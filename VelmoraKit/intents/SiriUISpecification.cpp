/*
 * Converts a specification of what to show as a result to JSON and back. The variant in `value`
 * decides everything: toJSON writes its type name and the members of that alternative, and
 * fromJSON picks the alternative by the name and checks the members it needs. Both report trouble
 * by throwing SiriUISpecificationError through fail, so a caller gets a whole result or none.
 * Tables and widgets are kept as raw JSON and are test-read by their own classes on the way in.
 */
#include "VelmoraKit/intents/SiriUISpecification.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cmath>

namespace velmora::intents {
using json = nlohmann::json;

namespace {

// Indexed by the variant's index, so the order must be that of its alternatives; a swap would
// write members under the wrong type name. fromJSON spells the same names out again, so a change
// here needs one there.
const char* const typeNames[] = {"presentWebsite",         "quickLook",
                                 "previewString",          "previewImage",
                                 "previewTable",           "previewWidget",
                                 "presentWebViewWithHTML", "presentWebViewWithFilePath",
                                 "presentWebViewWithURL",  "error"};

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// fromJSON.
[[noreturn]] void fail(const std::string& description) { throw SiriUISpecificationError(description); }

// The reference points into `object`, which must outlive it. A null member counts as missing.
const json& required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) fail(std::string("No value associated with key \"") + key + "\".");
    return *it;
}

std::string requiredString(const json& object, const char* key) {
    const json& value = required(object, key);
    if (!value.is_string()) fail(std::string("Expected to decode String for key \"") + key + "\".");
    return value.get<std::string>();
}

std::string requiredURL(const json& object, const char* key) {
    std::string text = requiredString(object, key);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) fail("Invalid URL string \"" + text + "\".");
    return text;
}

// Missing and null both mean none, but a value of another type fails the specification instead of
// being ignored.
std::optional<std::string> optionalString(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) fail(std::string("Expected to decode String for key \"") + key + "\".");
    return it->get<std::string>();
}

// Reads the form sizeJSON writes, such as [320, 200]; an array of any other length fails, even an
// empty one.
std::optional<SiriUISize> optionalSize(const json& object) {
    auto it = object.find("preferredSize");
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        fail("Expected a size of two numbers for key \"preferredSize\".");
    return SiriUISize{(*it)[0].get<double>(), (*it)[1].get<double>()};
}

json sizeJSON(const std::optional<SiriUISize>& size) {
    if (!size) return nullptr;
    // JSON has no form for infinity or NaN, and the library would write null in their place, which
    // optionalSize refuses inside the array. Failing here reports it at the time of writing.
    if (!std::isfinite(size->width) || !std::isfinite(size->height))
        fail("The preferred size is not a finite number.");
    // Whole numbers are written as integers, so 320.0 becomes 320 while 320.5 stays as it is. The
    // bound lies below 2^53 and well within int64_t, so the cast is exact.
    auto number = [](double v) { return v == std::round(v) && std::fabs(v) < 9e15 ? json(static_cast<int64_t>(v)) : json(v); };
    return json::array({number(size->width), number(size->height)});
}

json optionalJSON(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json imageJSON(const platform::PlatformImage& image) {
    // PNG is preferred because it loses nothing; JPEG at full quality is tried only when PNG gives
    // no data.
    auto data = image.pngData();
    if (!data) data = image.jpegData(1.0);
    if (!data) fail("Cannot convert image to PNG or JPEG data");
    GCharPtr base64(g_base64_encode(data->data(), data->size()));
    // The double braces make an object with one member; a single pair would make a two-element
    // array.
    return {{"data", base64.get()}};
}

platform::PlatformImage imageFromJSON(const json& object) {
    if (!object.is_object()) fail("Expected an image object for key \"image\".");
    std::string base64 = requiredString(object, "data");
    gsize length = 0;
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(base64.c_str(), &length)));
    // The decoded bytes are binary and may contain zeros, so the length bounds the copy.
    // g_base64_decode skips characters outside its alphabet without an error, so malformed text
    // shows up only when the image is read below.
    std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(bytes.get()), reinterpret_cast<uint8_t*>(bytes.get()) + length);
    auto image = platform::PlatformImage::fromData(data);
    if (!image) fail("The image data could not be read.");
    return *image;
}

}  // namespace

// The match is exact, so "Small" gives none, which fromJSON turns into an error.
std::optional<SiriUIWidgetFamily> siriUIWidgetFamilyFromRawValue(const std::string& raw) {
    if (raw == "small") return SiriUIWidgetFamily::small;
    if (raw == "medium") return SiriUIWidgetFamily::medium;
    if (raw == "large") return SiriUIWidgetFamily::large;
    return std::nullopt;
}

std::string rawValue(SiriUIWidgetFamily family) {
    switch (family) {
    case SiriUIWidgetFamily::small: return "small";
    case SiriUIWidgetFamily::medium: return "medium";
    case SiriUIWidgetFamily::large: return "large";
    }
    // Reached only by a value outside the three enumerators; a new family needs a case above and a
    // line in siriUIWidgetFamilyFromRawValue.
    return "small";
}

std::string SiriUISpecification::type() const { return typeNames[value.index()]; }

// Can throw, since an image may have no encodable data and a size may not be finite.
json SiriUISpecification::toJSON() const {
    json object = json::object();
    object["type"] = type();
    // The branch is chosen at compile time for each alternative. One without a branch would still
    // compile and be written with its type alone, so a new alternative needs a branch here, a name
    // in typeNames and a reader in fromJSON.
    std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PresentWebsite> || std::is_same_v<T, QuickLook>) {
            object["url"] = v.url;
        } else if constexpr (std::is_same_v<T, PreviewString> || std::is_same_v<T, Error>) {
            object["string"] = v.string;
        } else if constexpr (std::is_same_v<T, PreviewImage>) {
            object["image"] = imageJSON(v.image);
        } else if constexpr (std::is_same_v<T, PreviewTable>) {
            object["table"] = v.table;
        } else if constexpr (std::is_same_v<T, PreviewWidget>) {
            object["widgetData"] = v.widgetData;
            object["widgetFamily"] = rawValue(v.widgetFamily);
            // An empty list is left out, and fromJSON gives an empty array for the missing member,
            // so nothing is lost.
            if (v.sharpImages.is_array() && !v.sharpImages.empty()) object["sharpImages"] = v.sharpImages;
        } else if constexpr (std::is_same_v<T, PresentWebViewWithHTML>) {
            object["html"] = v.html;
            // An absent base URL or size is written as null instead of being left out; the
            // optional readers take either as none.
            object["baseURL"] = optionalJSON(v.baseURL);
            object["preferredSize"] = sizeJSON(v.preferredSize);
        } else if constexpr (std::is_same_v<T, PresentWebViewWithFilePath>) {
            object["filePath"] = v.filePath;
            object["preferredSize"] = sizeJSON(v.preferredSize);
        } else if constexpr (std::is_same_v<T, PresentWebViewWithURL>) {
            object["url"] = v.url;
            object["preferredSize"] = sizeJSON(v.preferredSize);
        }
    }, value);
    return object;
}

// Members that the chosen type does not read are ignored. Each branch returns, so an unknown type
// reaches the failure at the end.
SiriUISpecification SiriUISpecification::fromJSON(const json& object) {
    if (!object.is_object()) fail("Expected to decode Dictionary but found another value.");
    std::string type = requiredString(object, "type");
    if (type == "presentWebsite") return {PresentWebsite{requiredURL(object, "url")}};
    if (type == "quickLook") return {QuickLook{requiredURL(object, "url")}};
    if (type == "previewString") return {PreviewString{requiredString(object, "string")}};
    if (type == "error") return {Error{requiredString(object, "string")}};
    if (type == "previewImage") return {PreviewImage{imageFromJSON(required(object, "image"))}};
    // A table or widget that its own reading refuses fails the whole specification: the
    // window would otherwise open at the size of a result it cannot draw.
    if (type == "previewTable") {
        const json& table = required(object, "table");
        if (!table.is_object()) fail("Expected a table object for key \"table\".");
        try {
            // Called only for its exception; the result is discarded and the raw JSON is kept, so
            // toJSON writes back the same table.
            UITableBridge::fromJSON(table, "table");
        } catch (const WidgetDataError& error) {
            fail(std::string("The stored table cannot be read: ") + error.what());
        }
        return {PreviewTable{table}};
    }
    if (type == "previewWidget") {
        const json& widget = required(object, "widgetData");
        if (!widget.is_object()) fail("Expected a widget object for key \"widgetData\".");
        try {
            // Read only to test it, as with the table; the specification keeps the JSON itself.
            WidgetData::fromJSON(widget);
        } catch (const WidgetDataError& error) {
            fail(std::string("The stored widget cannot be read: ") + error.what());
        }
        std::string familyText = requiredString(object, "widgetFamily");
        auto family = siriUIWidgetFamilyFromRawValue(familyText);
        if (!family) fail("Cannot initialize SiriUIWidgetFamily from invalid String value " + familyText);
        // The sharp pictures only improve the drawing: a list that is not one is left out.
        auto sharp = object.find("sharpImages");
        // The condition covers both tests, so the iterator is not dereferenced when the member is
        // missing.
        return {PreviewWidget{widget, *family, sharp != object.end() && sharp->is_array() ? *sharp : json::array()}};
    }
    if (type == "presentWebViewWithHTML") {
        std::string html = requiredString(object, "html");
        // The base URL is checked only for being text, unlike the URLs read through requiredURL.
        auto baseURL = optionalString(object, "baseURL");
        return {PresentWebViewWithHTML{html, baseURL, optionalSize(object)}};
    }
    if (type == "presentWebViewWithFilePath") {
        std::string path = requiredString(object, "filePath");
        return {PresentWebViewWithFilePath{path, optionalSize(object)}};
    }
    if (type == "presentWebViewWithURL") {
        std::string url = requiredURL(object, "url");
        return {PresentWebViewWithURL{url, optionalSize(object)}};
    }
    fail("Unsupported type: '" + type + "'");
}

}  // namespace velmora::intents

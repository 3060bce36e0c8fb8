/*
 * Turns the native inputs of a run into the values a script reads from `args`. The item getters
 * walk `inputItems` in order and pick entries by their variant alternative, while
 * `shortcutParameter` converts its own optional list. Getters that build script values themselves
 * make them in the context that is current at the time of the read. Images and notifications need
 * function pointers that the two static setters store process-wide; until these are set, `images`
 * yields an empty array and `notification` yields null.
 */
#include "VelmoraKit/runtime/Arguments.h"

#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <atomic>

namespace velmora {

const char* const Arguments::kLengthDeprecationMessage =
    "Instead of relying on this property, take the length of the array containing the data type you are interested in.";
const char* const Arguments::kAllDeprecationMessage =
    "Instead of relying on this property, access the array containing the data type you are interested in.";

namespace {

JSCContext* current() { return js::currentContext(); }

void reportDeprecation(const char* apiName, const char* message) {
    // Without hooks for the current call the report is dropped, and the property still returns its
    // value.
    if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->logDeprecation(apiName, "1.3", std::string(message));
}

OwnedValue opaqueObject(JSCContext* ctx) { return js::adopt(jsc_value_new_object(ctx, nullptr, nullptr)); }

}  // namespace

// The quoted names are what scripts see, so renaming a C++ getter leaves scripts working as long
// as its string stays.
void Arguments::declare(ClassBuilder<Arguments>& c) {
    c.property<&Arguments::length>("length")
        .property<&Arguments::all>("all")
        .property<&Arguments::plainTexts>("plainTexts")
        .property<&Arguments::urls>("urls")
        .property<&Arguments::fileURLs>("fileURLs")
        .property<&Arguments::images>("images")
        .property<&Arguments::queryParameters>("queryParameters")
        .property<&Arguments::siriShortcutArguments>("siriShortcutArguments")
        .property<&Arguments::shortcutParameter>("shortcutParameter")
        .property<&Arguments::widgetParameter>("widgetParameter")
        .property<&Arguments::notification>("notification");
}

OwnedValue Arguments::length() const {
    reportDeprecation("args.length", kLengthDeprecationMessage);
    // Counts items of every kind, so it matches the length of `all`, not that of any one typed
    // array.
    return js::number(current(), double(inputItems.size()));
}

OwnedValue Arguments::all() const {
    reportDeprecation("args.all", kAllDeprecationMessage);
    JSCContext* ctx = current();
    OwnedValue array = js::adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
    guint index = 0;
    for (const auto& item : inputItems) {
        // Each item yields exactly one element, which keeps positions aligned with `inputItems`:
        // the text "a", an image and the URL "u" become ["a", {}, "u"].
        OwnedValue value = std::visit(
            [ctx](const auto& v) -> OwnedValue {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, ActionExtensionArgument::PlainText>) return js::string(ctx, v.text);
                else if constexpr (std::is_same_v<V, ActionExtensionArgument::URL>) return js::string(ctx, v.text);
                else return opaqueObject(ctx);  // platform images and file URLs are opaque to scripts
            },
            item.value);
        jsc_value_object_set_property_at_index(array.get(), index++, value.get());
    }
    return array;
}

std::vector<std::string> Arguments::plainTexts() const {
    std::vector<std::string> result;
    for (const auto& item : inputItems)
        if (auto* text = std::get_if<ActionExtensionArgument::PlainText>(&item.value)) result.push_back(text->text);
    return result;
}

std::vector<std::string> Arguments::urls() const {
    std::vector<std::string> result;
    for (const auto& item : inputItems)
        if (auto* url = std::get_if<ActionExtensionArgument::URL>(&item.value)) result.push_back(url->text);
    return result;
}

// Gives plain file system paths, without the file scheme that `shortcutParameter` puts on its
// paths.
std::vector<std::string> Arguments::fileURLs() const {
    std::vector<std::string> result;
    for (const auto& item : inputItems)
        if (auto* file = std::get_if<ActionExtensionArgument::FileURL>(&item.value)) result.push_back(file->path.string());
    return result;
}

namespace {
// Atomic, so that installing a wrapper cannot race with a script's read on another thread.
std::atomic<Arguments::ImageWrapper> imageWrapper{nullptr};
}

void Arguments::setImageWrapper(ImageWrapper wrapper) { imageWrapper = wrapper; }

OwnedValue Arguments::images() const {
    JSCContext* ctx = current();
    // A new Image for every read, as every read computes the property anew.
    std::vector<std::shared_ptr<BridgeObject>> images;
    // The pointer is loaded once, so all images of one read go through the same wrapper even if
    // another is installed meanwhile.
    if (auto wrap = imageWrapper.load())
        for (const auto& item : inputItems)
            if (auto* image = std::get_if<ActionExtensionArgument::Image>(&item.value)) images.push_back(wrap(image->image));
    return toJS(ctx, images);
}

OwnedValue Arguments::shortcutParameter() const {
    JSCContext* ctx = current();
    // An absent list gives null, whereas a list that is present but empty reaches the end and
    // gives an empty array.
    if (!rawShortcutParameters) return js::null(ctx);
    std::vector<OwnedValue> converted;
    for (const auto& parameter : *rawShortcutParameters) {
        converted.push_back(std::visit(
            [ctx](const auto& p) -> OwnedValue {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, RunScriptIntentInputParameter::JSON>) {
                    // The value crosses into the script engine as JSON text; the named string
                    // keeps the buffer behind `c_str()` alive during the parse.
                    const std::string json = p.value.dump();
                    return js::adopt(jsc_value_new_from_json(ctx, json.c_str()));
                } else if constexpr (std::is_same_v<P, RunScriptIntentInputParameter::Text>) {
                    return js::string(ctx, p.text);
                } else {
                    GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(p.path).c_str(), nullptr, nullptr));
                    return js::string(ctx, uri ? uri.get() : p.path);
                }
            },
            parameter.value));
    }
    // A lone parameter is handed over bare: one text "a" reads as "a", while "a" and "b" read as
    // ["a", "b"].
    if (converted.size() == 1) return converted.front();
    return toJS(ctx, converted);
}

namespace {
std::atomic<Arguments::NotificationWrapper> notificationWrapper{nullptr};
}

void Arguments::setNotificationWrapper(NotificationWrapper wrapper) { notificationWrapper = wrapper; }

OwnedValue Arguments::notification() const {
    JSCContext* ctx = current();
    auto wrap = notificationWrapper.load();
    auto object = wrap ? wrap(ctx) : nullptr;
    // Covers both a wrapper that was never installed and one that found no notification for this
    // context.
    if (!object) return js::null(ctx);
    return ClassRegistry::of(ctx).wrap(object);
}

}  // namespace velmora

/*
 * Shows an item given by a script in a preview and tells the script, through a promise, when it is
 * dismissed. QuickLookBridge::present chooses by what the value is: known native objects go to the
 * executor's hooks or a widget's presenter, other objects become a JSON entity, and remaining
 * values become text, which presentText tries as a file path, then as a URL, then shows as it is.
 * The QuickLook functions do the conversions and also make text previews cut at a byte limit,
 * where a split last character is removed before a file's bytes are checked as UTF-8.
 */
#include "VelmoraKit/bridges/web/QuickLookBridge.h"

#include "VelmoraKit/bridges/CalendarEventProvider.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/WidgetBridges.h"
#include "VelmoraKit/bridges/web/WebViewBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/TypeWriter.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/widgets/WidgetPresenter.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velmora {

namespace QuickLook {

namespace {

std::string isoDate(Date date) {
    double ms = millisecondsOf(date);
    // Rounds down rather than toward zero so the milliseconds stay non-negative before 1970: -1 ms
    // gives second -1 and 999, written 1969-12-31T23:59:59.999Z.
    double seconds = std::floor(ms / 1000);
    int millis = static_cast<int>(std::llround(ms - seconds * 1000));
    // Rounding can reach 1000, which would print four digits: 1999.7 ms gives second 1 and 999.7,
    // rounded to 1000, and becomes second 2 and 0.
    if (millis == 1000) {
        seconds += 1;
        millis = 0;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

}  // namespace

// Arrays and dictionaries are converted recursively, so one unsupported element at any depth fails
// the whole value; present turns that exception into its unsupported error.
JSONPreviewEntity previewEntity(const NativeValue& value) {
    if (value.is<bool>()) return {value.get<bool>()};
    if (value.is<double>()) {
        // The bound below stays under 2^63, about 9.223e18, beyond which the cast would be
        // undefined. 3.0 becomes the integer 3; 2.5, infinities and NaN stay doubles.
        double d = value.get<double>();
        // Whole numbers are integers, as the engine hands them over.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return {static_cast<int64_t>(d)};
        return {d};
    }
    if (value.is<NativeArray>()) {
        JSONPreviewEntity::Array array;
        for (const auto& element : value.get<NativeArray>()) array.push_back(previewEntity(element));
        return {std::move(array)};
    }
    if (value.is<NativeDictionary>()) {
        JSONPreviewEntity::Dictionary dictionary;
        for (const auto& [key, element] : value.get<NativeDictionary>()) dictionary.emplace(key, previewEntity(element));
        return {std::move(dictionary)};
    }
    if (value.is<std::string>()) return {value.get<std::string>()};
    if (value.isNull()) return {JSONPreviewEntity::Null{}};
    if (value.is<Date>()) return {isoDate(value.get<Date>())};
    throw std::invalid_argument("unsupported value");
}

bool canPreviewFile(const std::string& path) {
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::string mime = mimeTypeForFile(path);
    return mime.rfind("image/", 0) == 0 || mime.rfind("text/", 0) == 0 || mime == "application/pdf" ||
           mime == "application/json" || mime == "application/javascript" || mime == "application/xml";
}

namespace {

// Drops the last character of a text cut at a byte limit when the cut split it: steps
// back over its continuation bytes to its first byte, and leaves it out if it does not
// end inside the part kept.
void dropSplitCharacter(std::string& text) {
    // Ends up just past the last byte that is not a continuation byte; three steps suffice because
    // a UTF-8 character has at most four bytes.
    std::size_t start = text.size();
    while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    // The first byte tells the full length. A text ending in E2 82 has lead E2, length 3 and two
    // bytes present, so both go; ending in E2 82 AC it is complete and stays.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (start - 1 + length > text.size()) text.resize(start - 1);
}

}  // namespace

PreviewText previewText(const std::string& path, std::size_t limit) {
    PreviewText preview;
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!in || error) {
        preview.status = PreviewText::Status::unreadable;
        return preview;
    }
    preview.fileSize = size;
    preview.text.resize(std::size_t(std::min<std::uintmax_t>(size, limit)));
    in.read(preview.text.data(), std::streamsize(preview.text.size()));
    preview.text.resize(std::size_t(in.gcount()));
    // Done only when the text is shorter than the file: a broken character at the true end of a
    // file is left in and makes it notText.
    if (preview.text.size() < size) dropSplitCharacter(preview.text);
    // A zero byte also fails this check, so many binary files end up here. fileSize stays set.
    if (!g_utf8_validate(preview.text.data(), static_cast<gssize>(preview.text.size()), nullptr)) {
        preview.status = PreviewText::Status::notText;
        preview.text.clear();
    }
    return preview;
}

PreviewText previewOfText(const std::string& text, std::size_t limit) {
    PreviewText preview;
    preview.fileSize = text.size();
    preview.text = text.substr(0, limit);
    if (preview.text.size() < text.size()) dropSplitCharacter(preview.text);
    return preview;
}

std::string PreviewText::cutNotice() const {
    if (status != Status::ok || !isCut()) return {};
    // g_format_size counts in powers of 1000 with one decimal, so 1000000 and 1048576 both show as
    // 1.0 MB and the long form is needed.
    GCharPtr shown(g_format_size(text.size())), whole(g_format_size(fileSize));
    // Sizes that round alike ("1.0 MB of 1.0 MB") say nothing: then both give their bytes.
    if (std::strcmp(shown.get(), whole.get()) == 0) {
        shown.reset(g_format_size_full(text.size(), G_FORMAT_SIZE_LONG_FORMAT));
        whole.reset(g_format_size_full(fileSize, G_FORMAT_SIZE_LONG_FORMAT));
    }
    return "Showing the first " + std::string(shown.get()) + " of " + whole.get() + ".";
}

}  // namespace QuickLook

class QuickLookBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(QuickLookBridge)
public:
    static void declare(ClassBuilder<QuickLookBridge>& c) {
        c.staticMethod<&QuickLookBridge::present>("present", {"item", {"fullscreen", byDefault(false)}});
    }

    // The item is any value: what it is decides how it is shown.
    static OwnedValue present(CallContext& call, OwnedValue given, Defaulted<bool> fullscreen) {
        JSCContext* ctx = call.context();
        JSCValue* item = given.get();
        if (jsc_value_is_undefined(item) || jsc_value_is_null(item)) throw QuickLookBridgeError::itemUnavailable();

        auto hooks = ExecutorHooks::ofCurrentCall();
        Promise<NullValue> promise;
        // Resolves the promise when the hooks report dismissal, so a script can wait for the
        // preview to close.
        auto dismissed = [promise] { promise.resolve(NullValue{}); };
        if (jsc_value_is_object(item)) {
            auto native = js::nativeObject(item);
            if (auto image = std::dynamic_pointer_cast<ImageBridge>(native)) {
                if (hooks) hooks->presentPreview(image->backingImage(), fullscreen, dismissed);
            } else if (auto table = std::dynamic_pointer_cast<UITableBridge>(native)) {
                // Tested before the flag is touched, so a second call does not disturb a
                // presentation under way.
                if (table->isPresented()) throw UITableBridgeError::tableIsAlreadyPresented();
                table->setPresented(true);
                if (hooks) {
                    try {
                        hooks->presentPreview(table, fullscreen, [promise, table] {
                            // Changes queued while the table was shown are applied before it is
                            // marked free and before the promise resolves. The captured pointer
                            // keeps the table alive until then.
                            table->applyQueuedOperations();
                            table->setPresented(false);
                            promise.resolve(NullValue{});
                        });
                    } catch (...) {
                        // Nothing is shown: the table stays free for a later presentation.
                        table->setPresented(false);
                        throw;
                    }
                }
            } else if (auto event = std::dynamic_pointer_cast<CalendarEventProvider>(native)) {
                if (hooks) hooks->presentPreview(event->calendarEventItem(), fullscreen, dismissed);
            } else if (auto webView = std::dynamic_pointer_cast<WebViewBridge>(native)) {
                if (hooks) hooks->presentWebView(webView->webView(), fullscreen, dismissed);
            } else if (auto widget = std::dynamic_pointer_cast<ListWidgetBridge>(native)) {
                // The widget's presenter brings a promise of its own; the one made above and the
                // fullscreen flag play no part.
                return widget->presenter()->present(widget->snapshot(), WidgetFamily::systemSmall).bind(ctx);
            } else {
                // Plain script objects and arrays come here, as do native objects of other kinds.
                NativeValue value;
                try {
                    value = typeCheck<NativeValue>(item);
                    auto entity = QuickLook::previewEntity(value);
                    if (hooks) hooks->presentPreview(entity, fullscreen, dismissed);
                } catch (const LocalizedError&) {
                    // Caught ahead of the general handler so that an error which is already
                    // localized reaches the caller unchanged.
                    throw;
                } catch (const std::exception&) {
                    // Names the type of the item as a whole, even if a nested element was the
                    // unsupported one.
                    throw QuickLookBridgeError::unsupported(TypeWriter::writeTypeOf(item));
                }
            }
            return promise.bind(ctx);
        }

        std::string text = js::toString(item);
        if (hooks) presentText(*hooks, text, fullscreen, dismissed);
        return promise.bind(ctx);
    }

private:
    static void presentText(ExecutorHooks& hooks, const std::string& text, bool fullscreen, ExecutorHooks::Dismissed dismissed) {
        // A path: an image, or another file the preview window shows.
        std::error_code error;
        if (!text.empty() && std::filesystem::is_regular_file(text, error)) {
            if (mimeTypeForFile(text).rfind("image", 0) == 0) {
                // An image that cannot be loaded is not the end: control falls through to the file
                // preview below.
                if (auto image = platform::PlatformImage::fromFile(text)) {
                    hooks.presentPreview(*image, fullscreen, dismissed);
                    return;
                }
            }
            if (QuickLook::canPreviewFile(text)) {
                // Made absolute first because g_filename_to_uri refuses relative paths.
                GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(text).c_str(), nullptr, nullptr));
                if (uri) {
                    hooks.presentQuickLook(uri.get(), fullscreen, dismissed);
                    return;
                }
            }
        }
        // A URL: a local file the preview shows, or a web page with a host.
        GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        if (uri) {
            std::unique_ptr<GUri, decltype(&g_uri_unref)> holder(uri, &g_uri_unref);
            if (g_strcmp0(g_uri_get_scheme(uri), "file") == 0) {
                GCharPtr path(g_filename_from_uri(text.c_str(), nullptr, nullptr));
                if (path && QuickLook::canPreviewFile(path.get())) {
                    hooks.presentQuickLook(text, fullscreen, dismissed);
                    return;
                }
            }
            // A URL needs a host to count as a web page; a mailto: address parses but has none and
            // is shown as text.
            const char* host = g_uri_get_host(uri);
            if (host && *host) {
                hooks.presentWebsite(text, true, fullscreen, dismissed);
                return;
            }
        }
        hooks.presentPreview(text, fullscreen, dismissed);
    }
};

VELMORA_INSTALL_BRIDGE(QuickLookBridge)

}  // namespace velmora

/*
 * Names screen classes, sorts a screen into a class by idiom and pixel height, reads one query
 * item out of a URL, and shrinks images. One table serves both directions of the name lookup, so
 * they cannot disagree. Both public image functions only decode, from a file or from bytes, and
 * pass the bitmap to one routine that turns, measures and scales it.
 */
#include "VelmoraKit/core/PlatformHelpers.h"

#include "platform/GRef.h"
#include "platform/ImageDecoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {
// Each enumerator has one row and a distinct name, so a name read back gives the value it came
// from. A new enumerator needs a row and a larger array count, or rawValue reports it as
// "unknown".
constexpr std::array<std::pair<ScreenType, std::string_view>, 10> kScreenTypes{{
    {ScreenType::iPhone5, "iPhone5"},
    {ScreenType::iPhone6, "iPhone6"},
    {ScreenType::iPhone6Plus, "iPhone6Plus"},
    {ScreenType::iPhoneX, "iPhoneX"},
    {ScreenType::iPhoneXSMax, "iPhoneXSMax"},
    {ScreenType::iPad, "iPad"},
    {ScreenType::iPadPro105, "iPadPro105"},
    {ScreenType::iPadPro11, "iPadPro11"},
    {ScreenType::iPadPro129, "iPadPro129"},
    {ScreenType::unknown, "unknown"},
}};
}  // namespace

std::string_view rawValue(ScreenType type) {
    for (auto [t, raw] : kScreenTypes)
        if (t == type) return raw;
    return "unknown";
}

std::optional<ScreenType> screenTypeFromRawValue(std::string_view raw) {
    for (auto [t, r] : kScreenTypes)
        if (r == raw) return t;
    // Unrecognised text gives none, whereas "unknown" is itself a row and gives
    // ScreenType::unknown.
    return std::nullopt;
}

// Heights match exactly, within their idiom: 2048 is iPad for a pad but unknown for a phone.
ScreenType screenType(DeviceIdiom idiom, int nativeHeight) {
    switch (idiom) {
    case DeviceIdiom::phone:
        switch (nativeHeight) {
        case 1136: return ScreenType::iPhone5;
        case 1334: return ScreenType::iPhone6;
        case 1920:
        case 2208: return ScreenType::iPhone6Plus;
        case 2436: return ScreenType::iPhoneX;
        case 2688: return ScreenType::iPhoneXSMax;
        default: return ScreenType::unknown;
        }
    case DeviceIdiom::pad:
        switch (nativeHeight) {
        case 2048: return ScreenType::iPad;
        case 2224: return ScreenType::iPadPro105;
        case 2388: return ScreenType::iPadPro11;
        case 2732: return ScreenType::iPadPro129;
        default: return ScreenType::unknown;
        }
    case DeviceIdiom::desktop: break;
    }
    return ScreenType::unknown;
}

ScreenType currentScreenType() {
    // The desktop case never reads the height, so 0 is only a filler.
    return screenType(DeviceIdiom::desktop, 0);
}

std::optional<std::string> queryItemValue(std::string_view url, std::string_view key) {
    auto question = url.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    auto query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    std::size_t start = 0;
    // The start may equal the size, for an empty query or after a trailing "&"; substr then gives
    // an empty item.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        auto item = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto equals = item.find('=');
        // Only the first "=" splits: "a=b=c" is name "a", value "b=c". Without one, the whole item
        // is the name.
        std::string name(item.substr(0, equals));
        // Names are compared decoded; one whose escapes do not decode gives null and its item is
        // passed over. A "+" stays a "+".
        GCharPtr decodedName(g_uri_unescape_string(name.c_str(), nullptr));
        if (decodedName && key == decodedName.get()) {
            if (equals == std::string_view::npos) return std::nullopt;
            std::string value(item.substr(equals + 1));
            GCharPtr decoded(g_uri_unescape_string(value.c_str(), nullptr));
            // A value whose escapes do not decode is handed back as written.
            return decoded ? std::string(decoded.get()) : value;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

GApplication* sharedApplication() {
    return g_application_get_default();
}

namespace ImageDownsampler {

namespace {

std::optional<platform::PlatformImage> downsample(GdkPixbuf* source, int maxPixelSize) {
    if (!source || maxPixelSize <= 0) return std::nullopt;
    // Upright first, so the size limit applies to the image as it is seen.
    auto upright = adoptGRef(gdk_pixbuf_apply_embedded_orientation(source));
    if (!upright) return std::nullopt;
    int width = gdk_pixbuf_get_width(upright.get());
    int height = gdk_pixbuf_get_height(upright.get());
    int longer = std::max(width, height);
    // A smaller image keeps its size and is never enlarged.
    if (longer <= maxPixelSize) return platform::PlatformImage::fromPixbuf(upright.get(), 1.0);
    // One factor for both sides keeps the proportions: 4000 by 3000 with a limit of 1000 gives
    // 0.25, hence 1000 by 750. A very thin side could round to 0, so each is held to at least 1.
    double factor = double(maxPixelSize) / longer;
    int w = std::max(1, int(std::lround(width * factor)));
    int h = std::max(1, int(std::lround(height * factor)));
    auto scaled = adoptGRef(gdk_pixbuf_scale_simple(upright.get(), w, h, GDK_INTERP_BILINEAR));
    if (!scaled) return std::nullopt;
    return platform::PlatformImage::fromPixbuf(scaled.get(), 1.0);
}

}  // namespace

std::optional<platform::PlatformImage> downsampledImage(const std::string& path, int maxPixelSize) {
    // The decoded temporary lives until this full expression ends, so the borrowed pointer stays
    // valid throughout the call.
    return downsample(platform::decodeImageFile(path).pixbuf.get(), maxPixelSize);
}

std::optional<platform::PlatformImage> downsampledImage(const std::vector<std::uint8_t>& data, int maxPixelSize) {
    return downsample(platform::decodeImage(data.data(), data.size()).pixbuf.get(), maxPixelSize);
}

}  // namespace ImageDownsampler

}  // namespace velmora

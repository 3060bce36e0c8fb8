#pragma once
// Helpers of the shared views: screen classification, query parameters of URLs, the
// application object where there is one, and one-expression construction.

#include "platform/PlatformImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GApplication GApplication;

namespace velmora {

enum class ScreenType { iPhone5, iPhone6, iPhone6Plus, iPhoneX, iPhoneXSMax, iPad, iPadPro105, iPadPro11, iPadPro129, unknown };
enum class DeviceIdiom { phone, pad, desktop };

std::string_view rawValue(ScreenType type);
std::optional<ScreenType> screenTypeFromRawValue(std::string_view raw);
// Classifies a screen by its idiom and its native portrait height in pixels.
ScreenType screenType(DeviceIdiom idiom, int nativeHeight);
// This device: a desktop, which no phone or tablet class fits.
ScreenType currentScreenType();

// The value of the first query item named exactly `key`; none when the URL has no
// query, no such item, or that first item has no "=".
std::optional<std::string> queryItemValue(std::string_view url, std::string_view key);

// The running GApplication, or none outside an application (extensions, tools).
GApplication* sharedApplication();

// Runs `configure` on `object` and hands the object back, for building in one expression.
template <typename T, typename F>
T make(T object, F&& configure) {
    configure(object);
    return object;
}

// Reads an image (file or bytes) into a bitmap whose longer side is at most
// `maxPixelSize`, upright by its orientation tag, at scale 1; none when unreadable.
namespace ImageDownsampler {
std::optional<platform::PlatformImage> downsampledImage(const std::string& path, int maxPixelSize);
std::optional<platform::PlatformImage> downsampledImage(const std::vector<std::uint8_t>& data, int maxPixelSize);
}  // namespace ImageDownsampler

}  // namespace velmora

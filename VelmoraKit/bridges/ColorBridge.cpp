#include "VelmoraKit/bridges/ColorBridge.h"

#include "VelmoraKit/bridges/ThemeAppearance.h"
#include "VelmoraKit/runtime/Bridge.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace velmora {

namespace {
std::atomic<WidgetAppearance> gAppearance{WidgetAppearance::light};
// Until a host with windows says which appearance they draw in, the theme setting
// decides, read when a script first asks and again whenever it changes.
std::atomic<bool> gToldByHost{false};

void followThemeSetting() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the life of the process, which may post a change until it ends.
        static const SettingsStore* settings = new SettingsStore();
        gAppearance.store(appearanceOfTheme(settings->theme()));
        new platform::NotificationToken(settings->subscribeToChanges([] {
            if (gToldByHost.load()) return;
            gAppearance.store(appearanceOfTheme(settings->theme()));
            liveValuesChanged();
        }));
    });
}

Color fixed(double r, double g, double b, double a = 1) { return Color(r, g, b, a); }
Color adaptive(uint32_t light, uint32_t dark) {
    auto c = [](uint32_t rgb) {
        return Color::Components{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
    };
    return Color(c(light), c(dark));
}

template <Color (*Make)()>
std::shared_ptr<ColorBridge> named() {
    return ColorBridge::make(Make());
}

namespace palette {
Color black() { return fixed(0, 0, 0); }
Color darkGray() { return fixed(1 / 3.0, 1 / 3.0, 1 / 3.0); }
Color lightGray() { return fixed(2 / 3.0, 2 / 3.0, 2 / 3.0); }
Color white() { return fixed(1, 1, 1); }
Color gray() { return adaptive(0x8E8E93, 0x8E8E93); }
Color red() { return adaptive(0xFF3B30, 0xFF453A); }
Color green() { return adaptive(0x34C759, 0x30D158); }
Color blue() { return adaptive(0x007AFF, 0x0A84FF); }
Color cyan() { return fixed(0, 1, 1); }
Color yellow() { return adaptive(0xFFCC00, 0xFFD60A); }
Color magenta() { return fixed(1, 0, 1); }
Color orange() { return adaptive(0xFF9500, 0xFF9F0A); }
Color purple() { return adaptive(0xAF52DE, 0xBF5AF2); }
Color brown() { return fixed(0.6, 0.4, 0.2); }
Color clear() { return fixed(0, 0, 0, 0); }
}  // namespace palette

// The digits up to the first character that is not one, as a number (0 without any).
uint64_t scanHex(const std::string& text) {
    uint64_t value = 0;
    for (char ch : text) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) break;
        value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                                                                                               : std::toupper(ch) - 'A' + 10);
    }
    return value;
}
}  // namespace

std::shared_ptr<ColorBridge> ColorBridge::make(Color lightColor, Color darkColor) {
    auto c = std::make_shared<ColorBridge>();
    c->lightColor_ = lightColor;
    c->darkColor_ = darkColor;
    const auto& light = lightColor.resolved(WidgetAppearance::light);
    c->fixed_ = light == lightColor.resolved(WidgetAppearance::dark) && light == darkColor.resolved(WidgetAppearance::light) &&
                light == darkColor.resolved(WidgetAppearance::dark);
    return c;
}

Color ColorBridge::color() const {
    return Color(lightColor_.resolved(WidgetAppearance::light), darkColor_.resolved(WidgetAppearance::dark));
}

// The appearance in force, which the readable properties resolve for and which
// `Device.isUsingDarkAppearance` reports: the one a host's windows draw in, which it sets
// whenever that changes; in a process without windows, the theme setting's.
WidgetAppearance ColorBridge::currentAppearance() {
    if (!gToldByHost.load()) followThemeSetting();
    return gAppearance.load();
}
void ColorBridge::setCurrentAppearance(WidgetAppearance appearance) {
    gToldByHost.store(true);
    // Stored first: a script that sees the new generation reads the new appearance.
    gAppearance.store(appearance);
    liveValuesChanged();
}

Color::Components ColorBridge::resolved() const {
    auto appearance = currentAppearance();
    return (appearance == WidgetAppearance::dark ? darkColor_ : lightColor_).resolved(appearance);
}

std::string ColorBridge::normalizedHexString(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string s = text.substr(start, end - start);
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() == 2) s = s + s + s;
    else if (s.size() == 3) s = s + s;
    return s;
}

Color ColorBridge::colorFromHex(const std::string& hex, double alpha) {
    if (hex.size() == 8) {
        // The scan stops at the first non-digit; the digits read stand right-aligned.
        uint64_t v = scanHex(hex);
        return Color(((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
                     (v & 0xFF) / 255.0);
    }
    if (hex.size() == 6) {
        uint64_t v = scanHex(hex);
        return Color(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, alpha);
    }
    return Color(0, 0, 0, 1);
}

std::shared_ptr<ColorBridge> ColorBridge::construct(OrRaiseLater<std::string> hex, std::optional<double> alpha) {
    // When both are wrong, the alpha's error is the one the script sees.
    return make(colorFromHex(normalizedHexString(*hex), alpha.value_or(1)));
}

std::shared_ptr<ColorBridge> ColorBridge::dynamic(std::shared_ptr<ColorBridge> light, std::shared_ptr<ColorBridge> dark) {
    return make(light->lightColor_, dark->darkColor_);
}

std::optional<std::string> ColorBridge::hex() const {
    auto c = resolved();
    auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channel(c.red) & 0xFF, channel(c.green) & 0xFF,
                  channel(c.blue) & 0xFF);
    return std::string(buffer);
}

void ColorBridge::declare(ClassBuilder<ColorBridge>& c) {
    c.constructor<&ColorBridge::construct>({"hex", "alpha"})
        .staticMethod<&named<palette::black>>("black")
        .staticMethod<&named<palette::darkGray>>("darkGray")
        .staticMethod<&named<palette::lightGray>>("lightGray")
        .staticMethod<&named<palette::white>>("white")
        .staticMethod<&named<palette::gray>>("gray")
        .staticMethod<&named<palette::red>>("red")
        .staticMethod<&named<palette::green>>("green")
        .staticMethod<&named<palette::blue>>("blue")
        .staticMethod<&named<palette::cyan>>("cyan")
        .staticMethod<&named<palette::yellow>>("yellow")
        .staticMethod<&named<palette::magenta>>("magenta")
        .staticMethod<&named<palette::orange>>("orange")
        .staticMethod<&named<palette::purple>>("purple")
        .staticMethod<&named<palette::brown>>("brown")
        .staticMethod<&named<palette::clear>>("clear")
        .staticMethod<&ColorBridge::dynamic>("dynamic", {"light", "dark"})
        .property<&ColorBridge::hex>("hex")
        .property<&ColorBridge::red>("red")
        .property<&ColorBridge::green>("green")
        .property<&ColorBridge::blue>("blue")
        .property<&ColorBridge::alpha>("alpha");
}

VELMORA_INSTALL_BRIDGE(ColorBridge)

}  // namespace velmora

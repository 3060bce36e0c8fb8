#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"

#include "VelmoraKit/bridges/FontBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "platform/CairoRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace velmora {

VELMORA_INSTALL_BRIDGE(SFSymbolBridge)

void SFSymbolBridge::declare(ClassBuilder<SFSymbolBridge>& c) {
    c.property<&SFSymbolBridge::image>("image")
        .method<&SFSymbolBridge::applyFont>("applyFont")
        .method<&SFSymbolBridge::applyUltraLightWeight>("applyUltraLightWeight")
        .method<&SFSymbolBridge::applyThinWeight>("applyThinWeight")
        .method<&SFSymbolBridge::applyLightWeight>("applyLightWeight")
        .method<&SFSymbolBridge::applyRegularWeight>("applyRegularWeight")
        .method<&SFSymbolBridge::applyMediumWeight>("applyMediumWeight")
        .method<&SFSymbolBridge::applySemiboldWeight>("applySemiboldWeight")
        .method<&SFSymbolBridge::applyBoldWeight>("applyBoldWeight")
        .method<&SFSymbolBridge::applyHeavyWeight>("applyHeavyWeight")
        .method<&SFSymbolBridge::applyBlackWeight>("applyBlackWeight")
        .staticMethod<&SFSymbolBridge::named>("named");
}

namespace {

// Symbols are drawn at the size of body text unless a font says otherwise.
constexpr double kDefaultPointSize = 17;
constexpr double kRegularWeight = 400;

// Symbol names scripts use most, and the symbolic icon that draws each.
const std::map<std::string, std::string>& symbolTable() {
    static const std::map<std::string, std::string> table = {
        {"magnifyingglass", "edit-find"},
        {"doc.on.doc", "edit-copy"},
        {"trash", "user-trash"},
        {"trash.fill", "user-trash"},
        {"square.and.arrow.down", "document-save"},
        {"folder", "folder"},
        {"folder.fill", "folder"},
        {"doc", "text-x-generic"},
        {"doc.text", "text-x-generic"},
        {"doc.badge.plus", "document-new"},
        {"pencil", "document-edit"},
        {"square.and.pencil", "document-edit"},
        {"envelope", "mail-unread"},
        {"envelope.fill", "mail-unread"},
        {"paperplane", "mail-send"},
        {"paperplane.fill", "mail-send"},
        {"paperclip", "mail-attachment"},
        {"star", "non-starred"},
        {"star.fill", "starred"},
        {"heart", "emblem-favorite"},
        {"heart.fill", "emblem-favorite"},
        {"house", "go-home"},
        {"house.fill", "go-home"},
        {"chevron.left", "go-previous"},
        {"chevron.right", "go-next"},
        {"chevron.up", "go-up"},
        {"chevron.down", "go-down"},
        {"arrow.left", "go-previous"},
        {"arrow.right", "go-next"},
        {"arrow.up", "go-up"},
        {"arrow.down", "go-down"},
        {"plus", "list-add"},
        {"minus", "list-remove"},
        {"xmark", "window-close"},
        {"arrow.clockwise", "view-refresh"},
        {"gear", "emblem-system"},
        {"gearshape", "emblem-system"},
        {"gearshape.fill", "emblem-system"},
        {"slider.horizontal.3", "preferences-system"},
        {"play", "media-playback-start"},
        {"play.fill", "media-playback-start"},
        {"pause", "media-playback-pause"},
        {"pause.fill", "media-playback-pause"},
        {"stop", "media-playback-stop"},
        {"stop.fill", "media-playback-stop"},
        {"forward.fill", "media-skip-forward"},
        {"backward.fill", "media-skip-backward"},
        {"speaker.wave.3", "audio-volume-high"},
        {"speaker.wave.3.fill", "audio-volume-high"},
        {"speaker.slash", "audio-volume-muted"},
        {"speaker.slash.fill", "audio-volume-muted"},
        {"camera", "camera-photo"},
        {"camera.fill", "camera-photo"},
        {"phone", "call-start"},
        {"phone.fill", "call-start"},
        {"person", "avatar-default"},
        {"person.fill", "avatar-default"},
        {"person.crop.circle", "avatar-default"},
        {"info.circle", "dialog-information"},
        {"info.circle.fill", "dialog-information"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"exclamationmark.triangle.fill", "dialog-warning"},
        {"xmark.octagon", "dialog-error"},
        {"xmark.octagon.fill", "dialog-error"},
        {"questionmark.circle", "help-about"},
        {"sun.max", "weather-clear"},
        {"sun.max.fill", "weather-clear"},
        {"cloud.sun", "weather-few-clouds"},
        {"cloud.sun.fill", "weather-few-clouds"},
        {"cloud", "weather-overcast"},
        {"cloud.fill", "weather-overcast"},
        {"cloud.rain", "weather-showers"},
        {"cloud.rain.fill", "weather-showers"},
        {"cloud.snow", "weather-snow"},
        {"cloud.snow.fill", "weather-snow"},
        {"cloud.bolt", "weather-storm"},
        {"cloud.bolt.fill", "weather-storm"},
        {"cloud.fog", "weather-fog"},
        {"cloud.fog.fill", "weather-fog"},
        {"moon", "weather-clear-night"},
        {"moon.fill", "weather-clear-night"},
        {"moon.stars", "weather-clear-night"},
        {"alarm", "alarm"},
        {"clock", "alarm"},
        {"bookmark", "bookmark-new"},
        {"wifi", "network-wireless"},
        {"battery.100", "battery-full"},
        {"battery.25", "battery-low"},
        {"calendar", "x-office-calendar"},
        {"calendar.badge.plus", "appointment-new"},
        {"square.and.arrow.up", "send-to"},
        {"checkmark", "object-select"},
        {"checkmark.circle", "emblem-ok"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"leaf", "emoji-nature"},
        {"leaf.fill", "emoji-nature"},
        {"lock", "changes-prevent"},
        {"lock.fill", "changes-prevent"},
        {"lock.open", "changes-allow"},
        {"lock.open.fill", "changes-allow"},
        {"square.grid.2x2", "view-grid"},
        {"list.bullet", "view-list"},
        {"location", "find-location"},
        {"location.fill", "find-location"},
        {"mappin", "mark-location"},
        {"mappin.and.ellipse", "mark-location"},
        {"printer", "printer"},
        {"printer.fill", "printer"},
        {"desktopcomputer", "computer"},
        {"iphone", "phone"},
        {"photo", "image-x-generic"},
        {"photo.fill", "image-x-generic"},
        {"film", "video-x-generic"},
        {"globe", "web-browser"},
        {"link", "insert-link"},
        {"hourglass", "content-loading"},
        {"nosign", "action-unavailable"},
        {"gamecontroller", "applications-games"},
        {"gamecontroller.fill", "applications-games"},
        {"fork.knife", "emoji-food"},
        {"airplane", "emoji-travel"},
        {"ellipsis", "view-more"},
        {"square.grid.3x3", "view-app-grid"},
    };
    return table;
}

double textStyleSize(const std::string& style) {
    static const std::map<std::string, double> sizes = {
        {"largeTitle", 34}, {"title1", 28}, {"title2", 22}, {"title3", 20}, {"headline", 17}, {"subheadline", 15},
        {"body", 17},       {"callout", 16}, {"footnote", 13}, {"caption1", 12}, {"caption2", 11},
    };
    auto it = sizes.find(style);
    return it == sizes.end() ? kDefaultPointSize : it->second;
}

}  // namespace

std::optional<std::string> SFSymbolBridge::iconFile(const std::string& symbolName) {
    const auto& table = symbolTable();
    auto it = table.find(symbolName);
    if (it == table.end()) return std::nullopt;
    const std::string file = it->second + "-symbolic.svg";
    std::vector<std::string> roots;
    roots.push_back(g_get_user_data_dir());
    for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir) roots.push_back(*dir);
    for (const auto& root : roots) {
        const auto scalable = std::filesystem::path(root) / "icons" / "Adwaita" / "scalable";
        std::error_code error;
        for (const auto& context : std::filesystem::directory_iterator(scalable, error)) {
            const auto candidate = context.path() / file;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        }
    }
    return std::nullopt;
}

std::optional<platform::PlatformImage> renderSymbol(const std::string& file, double pointSize, double weight) {
    // Bounded before rounding: a size past what an integer holds has no rounded value.
    const int side = int(std::lround(std::clamp(pointSize, 1.0, 1024.0)));
    GErrorHolder error;
    GRef<RsvgHandle> handle = adoptGRef(rsvg_handle_new_from_file(file.c_str(), error.out()));
    if (!handle) return std::nullopt;
    // The icon's own rendering, used as a mask: symbols are black template images.
    GRef<cairo_surface_t> shape = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    {
        GRef<cairo_t> cr = adoptGRef(cairo_create(shape.get()));
        RsvgRectangle viewport{0, 0, double(side), double(side)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, error.out())) return std::nullopt;
    }
    GRef<cairo_surface_t> result = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    GRef<cairo_t> cr = adoptGRef(cairo_create(result.get()));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // Heavier weights thicken the strokes by stamping the shape around a small circle.
    const double radius = weight > kRegularWeight ? (weight - kRegularWeight) / 500.0 * side * 0.025 : 0;
    const int stamps = radius > 0 ? 8 : 0;
    cairo_mask_surface(cr.get(), shape.get(), 0, 0);
    for (int i = 0; i < stamps; ++i) {
        const double angle = 2 * G_PI * i / stamps;
        cairo_mask_surface(cr.get(), shape.get(), radius * std::cos(angle), radius * std::sin(angle));
    }
    cairo_surface_flush(result.get());

    GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
    const unsigned char* in = cairo_image_surface_get_data(result.get());
    const int inStride = cairo_image_surface_get_stride(result.get()), outStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    // Some icons are drawn faint on purpose (an empty star); a symbol is solid black,
    // so the strongest coverage of the icon becomes full.
    unsigned strongest = 0;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(in + std::ptrdiff_t(y) * inStride);
        for (int x = 0; x < side; ++x) strongest = std::max(strongest, unsigned(row[x] >> 24));
    }
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(in + std::ptrdiff_t(y) * inStride);
        for (int x = 0; x < side; ++x) {
            guchar* o = out + std::ptrdiff_t(y) * outStride + 4 * x;
            o[0] = o[1] = o[2] = 0;
            const unsigned alpha = row[x] >> 24;
            o[3] = guchar(strongest ? std::min(255u, (alpha * 255 + strongest / 2) / strongest) : 0);
        }
    }
    return platform::PlatformImage::fromPixbuf(pixbuf.get(), 1.0);
}

std::optional<std::shared_ptr<SFSymbolBridge>> SFSymbolBridge::named(std::string name) {
    auto file = iconFile(name);
    if (!file) return std::nullopt;
    auto image = renderSymbol(*file, kDefaultPointSize, kRegularWeight);
    if (!image) return std::nullopt;
    return std::shared_ptr<SFSymbolBridge>(new SFSymbolBridge(*file, *image));
}

std::shared_ptr<ImageBridge> SFSymbolBridge::image() const { return ImageBridge::make(backingImage_); }

void SFSymbolBridge::applyWeight(double weight) {
    Configuration update;
    update.weight = weight;
    apply(update);
}

void SFSymbolBridge::applyFont(std::shared_ptr<FontBridge> font) {
    const BackingFont& backing = font->backingFont();
    Configuration update;
    if (backing.kind() == BackingFont::Kind::textStyle) {
        update.textStyle = backing.textStyleName();
    } else {
        update.pointSize = backing.size();
        if (backing.kind() == BackingFont::Kind::systemWithWeight ||
            backing.kind() == BackingFont::Kind::monospacedSystemWithWeight ||
            backing.kind() == BackingFont::Kind::roundedSystem)
            update.weight = backing.weight();
    }
    // A font with no usable size yields no font: only the text style is dropped.
    if (update.pointSize && (!std::isfinite(*update.pointSize) || *update.pointSize <= 0)) {
        if (!configuration_) return;
        configuration_->textStyle.reset();
        return redraw();
    }
    apply(update);
}

void SFSymbolBridge::apply(const Configuration& update) {
    Configuration combined = configuration_.value_or(Configuration{});
    if (update.pointSize) {
        combined.pointSize = update.pointSize;
        combined.textStyle.reset();  // a size replaces a text style and the other way round
    }
    if (update.textStyle) {
        combined.textStyle = update.textStyle;
        combined.pointSize.reset();
    }
    if (update.weight) combined.weight = update.weight;
    configuration_ = combined;
    redraw();
}

void SFSymbolBridge::redraw() {
    const auto& c = configuration_.value_or(Configuration{});
    const double size = c.pointSize ? *c.pointSize : c.textStyle ? textStyleSize(*c.textStyle) : kDefaultPointSize;
    if (auto image = renderSymbol(file_, size, c.weight.value_or(kRegularWeight))) backingImage_ = *image;
}

}  // namespace velmora

// `Device`: facts about the machine, read anew on every call. Battery values come
// from UPower, screen values from GDK and the output volume from the sound server; on a
// machine without a battery, without UPower, without a display or without a sound
// server each member answers its unknown value instead of failing. This library is loaded only when a script reads `Device`, so GTK stays out
// of runs that never ask, and GTK is started only when a display is there.

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/bridges/DeviceFacts.h"
#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libupower-glib/upower.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace {

struct Battery {
    float level = -1;  // the platform's unknown level
    device::BatteryState state = device::BatteryState::unknown;
};

// Asked of UPower's display device, which stands for the machine's batteries
// together; absent or not a battery: the unknown values.
Battery readBattery() {
    Battery battery;
    GErrorHolder error;
    auto client = adoptGRef<UpClient>(up_client_new_full(nullptr, error.out()));
    if (!client) return battery;
    auto display = adoptGRef<UpDevice>(up_client_get_display_device(client.get()));
    if (!display) return battery;
    gboolean present = FALSE;
    guint kind = UP_DEVICE_KIND_UNKNOWN, state = UP_DEVICE_STATE_UNKNOWN;
    gdouble percentage = 0;
    g_object_get(display.get(), "is-present", &present, "kind", &kind, "state", &state, "percentage", &percentage, nullptr);
    if (!present || kind != UP_DEVICE_KIND_BATTERY) return battery;
    battery.level = float(std::clamp(percentage, 0.0, 100.0) / 100.0);
    battery.state = device::batteryStateFromUPower(state);
    return battery;
}

// What one question to the sound server has learnt so far.
struct VolumeQuery {
    bool finished = false;
    std::optional<double> volume;
};

void sinkAnswered(pa_context*, const pa_sink_info* sink, int last, void* data) {
    auto* query = static_cast<VolumeQuery*>(data);
    if (sink) query->volume = device::outputVolume(pa_cvolume_max(&sink->volume), PA_VOLUME_NORM);
    if (last || !sink) query->finished = true;
}

void serverAnswered(pa_context* context, const pa_server_info* server, void* data) {
    auto* query = static_cast<VolumeQuery*>(data);
    pa_operation* asked = server && server->default_sink_name
                              ? pa_context_get_sink_info_by_name(context, server->default_sink_name, sinkAnswered, query)
                              : nullptr;
    if (asked) pa_operation_unref(asked);
    else query->finished = true;
}

// The default output's volume, asked of the sound server (PulseAudio, or PipeWire's
// server of the same protocol) on a connection of its own; none when no server answers
// within two seconds or it has no output. Asking never starts a server.
std::optional<double> readOutputVolume() {
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
    if (!loop) return std::nullopt;
    auto release = [](pa_context* context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    };
    std::unique_ptr<pa_context, decltype(release)> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Velmora"), release);
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;

    VolumeQuery query;
    bool asked = false;
    const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!query.finished) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) return std::nullopt;
        if (pa_mainloop_prepare(loop.get(), int(left)) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
            pa_mainloop_dispatch(loop.get()) < 0)
            return std::nullopt;
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (!PA_CONTEXT_IS_GOOD(state)) return std::nullopt;
        if (state == PA_CONTEXT_READY && !asked) {
            asked = true;
            pa_operation* operation = pa_context_get_server_info(context.get(), serverAnswered, &query);
            if (!operation) return std::nullopt;
            pa_operation_unref(operation);
        }
    }
    return query.volume;
}

bool hasDisplayEnvironment() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The default display, starting GTK for it when the process has not yet; none
// without a display.
GdkDisplay* defaultDisplay() {
    if (!gtk_is_initialized()) {
        if (!hasDisplayEnvironment() || !gtk_init_check()) return nullptr;
    }
    return gdk_display_get_default();
}

struct Screen {
    double width = 0, height = 0;  // points
    double scale = 1;
};

// The first monitor stands for the main screen.
std::optional<Screen> readScreen() {
    GdkDisplay* display = defaultDisplay();
    if (!display) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (!monitors || g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    auto monitor = adoptGRef<GdkMonitor>(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor.get(), &geometry);
    int scale = gdk_monitor_get_scale_factor(monitor.get());
    return Screen{double(geometry.width), double(geometry.height), double(scale > 0 ? scale : 1)};
}

// The first backlight's brightness from 0 to 1; none without a backlight.
struct Backlight {
    std::string name;
    double brightness, maximum;
};

std::optional<double> readNumber(const std::string& path) {
    char* contents = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) return std::nullopt;
    GCharPtr text(contents);
    char* end = nullptr;
    double value = g_ascii_strtod(text.get(), &end);
    if (end == text.get()) return std::nullopt;
    return value;
}

std::optional<Backlight> readBacklight() {
    const std::string folder = "/sys/class/backlight";
    auto directory = adoptGRef<GFile>(g_file_new_for_path(folder.c_str()));
    auto entries = adoptGRef(
        g_file_enumerate_children(directory.get(), G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!entries) return std::nullopt;
    while (GFileInfo* raw = g_file_enumerator_next_file(entries.get(), nullptr, nullptr)) {
        auto info = adoptGRef<GFileInfo>(raw);
        std::string name = g_file_info_get_name(info.get());
        auto brightness = readNumber(folder + "/" + name + "/brightness");
        auto maximum = readNumber(folder + "/" + name + "/max_brightness");
        if (brightness && maximum && *maximum > 0) return Backlight{name, *brightness, *maximum};
    }
    return std::nullopt;
}

// The appearance in force where the script runs: the one the app's windows draw in,
// in a process without windows the theme setting's, the same the colours resolve for.
bool prefersDarkAppearance() { return ColorBridge::currentAppearance() == WidgetAppearance::dark; }

}  // namespace

class DeviceBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DeviceBridge)
public:
    static void declare(ClassBuilder<DeviceBridge>& c) {
        c.staticMethod<&DeviceBridge::name>("name")
            .staticMethod<&device::systemName>("systemName")
            .staticMethod<&device::systemVersion>("systemVersion")
            .staticMethod<&device::model>("model")
            .staticMethod<&DeviceBridge::no>("isPhone")
            .staticMethod<&DeviceBridge::no>("isPad")
            .staticMethod<&DeviceBridge::screenSize>("screenSize")
            .staticMethod<&DeviceBridge::screenResolution>("screenResolution")
            .staticMethod<&DeviceBridge::screenScale>("screenScale")
            .staticMethod<&DeviceBridge::screenBrightness>("screenBrightness")
            .staticMethod<&DeviceBridge::setScreenBrightness>("setScreenBrightness", {"brightness"})
            // The physical orientation is unknown on this machine, and unknown answers
            // false for every orientation.
            .staticMethod<&DeviceBridge::no>("isInPortrait")
            .staticMethod<&DeviceBridge::no>("isInPortraitUpsideDown")
            .staticMethod<&DeviceBridge::no>("isInLandscapeLeft")
            .staticMethod<&DeviceBridge::no>("isInLandscapeRight")
            .staticMethod<&DeviceBridge::no>("isFaceUp")
            .staticMethod<&DeviceBridge::no>("isFaceDown")
            .staticMethod<&DeviceBridge::batteryLevel>("batteryLevel")
            .staticMethod<&DeviceBridge::isBattery<device::BatteryState::unplugged>>("isDischarging")
            .staticMethod<&DeviceBridge::isBattery<device::BatteryState::charging>>("isCharging")
            .staticMethod<&DeviceBridge::isBattery<device::BatteryState::full>>("isFullyCharged")
            .staticMethod<&locale::preferredLanguages>("preferredLanguages")
            .staticMethod<&locale::currentIdentifier>("locale")
            .staticMethod<&DeviceBridge::language>("language")
            .staticMethod<&prefersDarkAppearance>("isUsingDarkAppearance")
            .staticMethod<&DeviceBridge::volume>("volume");
    }

    static std::string name() {
        const char* host = g_get_host_name();
        return host && *host ? host : "localhost";
    }
    static bool no() { return false; }

    static std::shared_ptr<SizeBridge> screenSize() {
        auto screen = readScreen().value_or(Screen{});
        return SizeBridge::make(screen.width, screen.height);
    }
    static std::shared_ptr<SizeBridge> screenResolution() {
        auto screen = readScreen().value_or(Screen{});
        return SizeBridge::make(screen.width * screen.scale, screen.height * screen.scale);
    }
    static double screenScale() { return readScreen().value_or(Screen{}).scale; }

    // -1 when no backlight can be read (an external monitor, a virtual machine).
    static double screenBrightness() {
        auto backlight = readBacklight();
        return backlight ? backlight->brightness / backlight->maximum : -1;
    }

    // The number must be one (the builder raises the type error otherwise). The
    // backlight takes whole steps from 0 to its maximum, so the value is brought into
    // that range; the session manager sets it, since the backlight file itself is
    // writable only by root. Without a backlight nothing happens.
    static void setScreenBrightness(double brightness) {
        auto backlight = readBacklight();
        if (!backlight || std::isnan(brightness)) return;
        const guint32 level = guint32(std::lround(std::clamp(brightness, 0.0, 1.0) * backlight->maximum));
        auto bus = adoptGRef<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
        if (!bus) return;
        g_dbus_connection_call(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                               "org.freedesktop.login1.Session", "SetBrightness",
                               g_variant_new("(ssu)", "backlight", backlight->name.c_str(), level), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr, nullptr);
    }

    // The level as the platform's 32-bit value, widened without rounding.
    static double batteryLevel() { return double(readBattery().level); }
    template <device::BatteryState State>
    static bool isBattery() {
        return readBattery().state == State;
    }

    static std::optional<std::string> language() { return locale::languageCode(locale::currentIdentifier()); }

    static std::optional<double> volume() { return readOutputVolume(); }
};

VELMORA_INSTALL_BRIDGE(DeviceBridge)

}  // namespace velmora

/*
 * Turns raw system sources into the plain values scripts see. Names and versions come from text
 * files that are read whole, cut into trimmed lines and unquoted; each step reports "nothing
 * usable" as an empty optional or empty string, which lets the caller fall back to the next source
 * and finally to a fixed word. No results are cached, so each call reads the files again. The
 * battery and volume functions are pure conversions of numbers the caller supplies.
 */
#include "VelmoraKit/bridges/DeviceFacts.h"

#include <glib.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace velmora::device {

namespace {

std::optional<std::string> readTextFile(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty string, not nullopt, so callers can tell it from a file that
    // could not be opened.
    return text.str();
}

std::string trimmed(std::string_view s) {
    const char* space = " \t\r\n";
    size_t begin = s.find_first_not_of(space);
    // Text of nothing but white space ends here, before npos could enter the length computed
    // below.
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(space);
    return std::string(s.substr(begin, end - begin + 1));
}

// The value of one os-release assignment; none when its quoting is broken.
std::optional<std::string> unquote(std::string_view value) {
    // Must come first, as front() on an empty view is undefined.
    if (value.empty()) return std::string();
    char quote = value.front();
    if (quote != '"' && quote != '\'') return std::string(value);
    // The size check matters for a lone quote character, which is its own front and back: size() -
    // 2 would wrap around.
    if (value.size() < 2 || value.back() != quote) return std::nullopt;
    std::string_view inner = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        // Only double quotes have escapes: "a\$b" yields a$b, while 'a\$b' keeps its backslash. A
        // backslash at the very end has nothing to escape and is kept.
        if (quote == '"' && inner[i] == '\\' && i + 1 < inner.size()) {
            out += inner[++i];
        } else {
            out += inner[i];
        }
    }
    return out;
}

}  // namespace

OSRelease parseOSRelease(std::string_view text) {
    OSRelease release;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands past size()
        // and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        std::string key = line.substr(0, equals);
        auto value = unquote(std::string_view(line).substr(equals + 1));
        // An empty value leaves the field unset, so systemName() and systemVersion() move on to
        // uname(). If a key occurs twice, the later usable value wins.
        if (!value || value->empty()) continue;
        if (key == "NAME") release.name = *value;
        else if (key == "VERSION_ID") release.version = *value;
    }
    return release;
}

OSRelease readOSRelease() {
    // The first file that opens decides, even when it holds neither key; the two are never merged.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto text = readTextFile(path)) return parseOSRelease(*text);
    return {};
}

std::string systemName() {
    if (auto name = readOSRelease().name) return *name;
    struct utsname system {};
    if (uname(&system) == 0 && system.sysname[0]) return system.sysname;
    return "Linux";
}

std::string systemVersion() {
    if (auto version = readOSRelease().version) return *version;
    struct utsname system {};
    if (uname(&system) == 0 && system.release[0]) return system.release;
    return "unknown";
}

std::string model() {
    for (const char* path : {"/sys/devices/virtual/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        if (auto text = readTextFile(path)) {
            // The device tree's model ends in a zero byte.
            std::string name = trimmed(std::string_view(text->c_str()));
            // An empty or non-UTF-8 name counts as no answer, and the loop tries the next path.
            if (!name.empty() && g_utf8_validate(name.data(), gssize(name.size()), nullptr)) return name;
        }
    }
    return "unknown";
}

BatteryState batteryStateFromUPower(uint32_t state) {
    switch (state) {
    case 1:  // charging
    case 5:  // pending charge
        return BatteryState::charging;
    case 2:  // discharging
    case 3:  // empty
    case 6:  // pending discharge
        return BatteryState::unplugged;
    case 4:  // fully charged
        return BatteryState::full;
    default:
        return BatteryState::unknown;
    }
}

double outputVolume(uint32_t loudestChannel, uint32_t normal) {
    if (normal == 0) return 0;
    // With normal = 65536, a channel at 98304 gives 1.5 and is capped to 1, and one at 21845 gives
    // 0.33333, rounded to 0.333.
    const double fraction = std::min(1.0, double(loudestChannel) / double(normal));
    return std::round(fraction * 1000) / 1000;
}

}  // namespace velmora::device

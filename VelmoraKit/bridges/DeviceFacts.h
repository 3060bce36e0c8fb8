#pragma once
// What the Device bridge reads from the system, in forms that need no service: the
// operating system's release file, the meaning of UPower's battery states and of the
// sound server's volumes. The bridge library over UPower, GDK and the sound server
// reads the live values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::device {

struct OSRelease {
    std::optional<std::string> name;     // NAME ("Debian GNU/Linux")
    std::optional<std::string> version;  // VERSION_ID ("12")
};

// Parses os-release text: KEY=value lines, values optionally quoted with the shell's
// escapes; comments and malformed lines are skipped.
OSRelease parseOSRelease(std::string_view text);
// /etc/os-release, else /usr/lib/os-release; empty fields when neither is readable.
OSRelease readOSRelease();

// The name and version of the operating system, never empty: os-release first, then
// the kernel's own name and release.
std::string systemName();
std::string systemVersion();
// The machine's product name from the firmware tables, or "unknown".
std::string model();

enum class BatteryState { unknown, unplugged, charging, full };

// UPower's device state numbers (UpDeviceState) as the battery states scripts see:
// running on battery (discharging, empty, waiting to discharge) is unplugged; on power
// but not full (charging, waiting to charge) is charging.
BatteryState batteryStateFromUPower(uint32_t state);

// The output volume scripts see, from the sound server's volume of the loudest channel
// of the default output, where `normal` is full volume (the desktop's 100 %): a fraction
// rounded to three decimals, halves away from zero. An output turned up past 100 %
// reads 1, the loudest a script can be told.
double outputVolume(uint32_t loudestChannel, uint32_t normal);

}  // namespace velmora::device

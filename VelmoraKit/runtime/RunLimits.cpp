/*
 * Turns byte counts into the megabyte figures shown in messages: file sizes round up, while the
 * memory bound drops any part of a megabyte.
 */
#include "VelmoraKit/runtime/RunLimits.h"

#include <cstdio>

namespace velmora {

std::string scriptSizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t megabyte = std::uintmax_t(1) << 20;
    char text[48];
    if (bytes >= 100 * megabyte) {
        std::snprintf(text, sizeof text, "%ju MB", (bytes + megabyte - 1) / megabyte);
    } else {
        // Tenths of a megabyte, rounded up.
        const std::uintmax_t tenths = (bytes * 10 + megabyte - 1) / megabyte;
        // 8 MB plus one byte gives 81 tenths, printed as "8.1 MB".
        std::snprintf(text, sizeof text, "%ju.%ju MB", tenths / 10, tenths % 10);
    }
    return text;
}

std::string outOfMemoryMessage(std::uint64_t bytes) {
    return "The script was stopped because it used more than " + std::to_string(bytes >> 20) + " MB of memory.";
}

}  // namespace velmora

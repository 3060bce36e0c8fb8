#pragma once
// Fetches the bytes at a URL for a cell that shows them, up to a size: an image URL
// that points at an endless stream (a server that never ends its body, or
// file:///dev/zero) stops at the limit instead of filling memory.

#include "platform/GRef.h"

#include <glib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace velmora::windows {

inline constexpr size_t kRemoteImageByteLimit = size_t(32) << 20;
// Fetches read at the same time; the others wait their turn, so a table of many endless
// image URLs holds at most this many bodies in memory.
inline constexpr size_t kMaximumRunningFetches = 6;

// Calls `done` once, on the main context, with the body of `url` (http, https or
// file), or with null when the scheme is another, the load fails, the server answers
// with an unsuccessful status, or the body is longer than `limit`. Main context only.
void fetchBounded(const std::string& url, size_t limit, std::function<void(GRef<GBytes>)> done);

}  // namespace velmora::windows

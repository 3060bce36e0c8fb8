#pragma once
// For posters whose notifications cost something to watch for (a file monitor, a
// thread): start watching only once someone listens.
//
//   whenObserved(NotificationCenter::defaultCenter(), UserDefaults::didChangeNotification,
//                [suite] { startMonitor(suite); });

#include "platform/NotificationCenter.h"

#include <functional>
#include <string>

namespace velmora::platform {

// Calls `start` once: the first time an observer of `name` (or of every name) registers
// on `center`, on the registering thread, or at once when one has registered already.
void whenObserved(NotificationCenter& center, const std::string& name, std::function<void()> start);

}  // namespace velmora::platform

#pragma once
// The user's "keep the order of scripts in the cloud" setting as the order and the list
// watcher use it: read through the settings store (false when absent), with a
// subscription to every change of the user defaults in this process.

#include "platform/NotificationCenter.h"

#include <functional>
#include <string>

namespace velmora {

struct ScriptOrderSetting {
    // Bundle identifier + ".SettingsStore.syncScriptOrder".
    static const std::string& key();
    static bool syncScriptOrder();
    // The handler runs on the thread that changed any user defaults.
    [[nodiscard]] static platform::NotificationToken subscribeToChanges(std::function<void()> handler);
};

}  // namespace velmora

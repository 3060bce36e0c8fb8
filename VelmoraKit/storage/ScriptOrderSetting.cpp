/*
 * Passes each read or subscription for this setting to a SettingsStore built for that call, so no
 * setting value is cached here; only the key string is kept.
 */
#include "VelmoraKit/storage/ScriptOrderSetting.h"

#include "VelmoraKit/settings/SettingsStore.h"

namespace velmora {

const std::string& ScriptOrderSetting::key() {
    static const std::string value = SettingsStore::key("syncScriptOrder");
    return value;
}

bool ScriptOrderSetting::syncScriptOrder() {
    return SettingsStore().syncScriptOrder();
}

platform::NotificationToken ScriptOrderSetting::subscribeToChanges(std::function<void()> handler) {
    return SettingsStore().subscribeToChanges(std::move(handler));
}

}  // namespace velmora

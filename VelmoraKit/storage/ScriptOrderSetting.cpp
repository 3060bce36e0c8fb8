#include "VelmoraKit/storage/ScriptOrderSetting.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

namespace velmora {

const std::string& ScriptOrderSetting::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".SettingsStore.syncScriptOrder";
    return value;
}

bool ScriptOrderSetting::syncScriptOrder() {
    auto value = platform::UserDefaults::appGroup().object(key());
    if (!value) return false;
    if (auto* flag = value->get<bool>()) return *flag;
    return platform::UserDefaults::appGroup().boolean(key());
}

platform::NotificationToken ScriptOrderSetting::subscribeToChanges(std::function<void()> handler) {
    return platform::NotificationCenter::defaultCenter().observe(
        platform::UserDefaults::didChangeNotification, nullptr,
        [handler = std::move(handler)](const platform::Notification&) { handler(); });
}

}  // namespace velmora

#include "VelmoraKit/bridges/keychain/KeychainBridge.h"
#include "VelmoraKit/core/PlatformExtensions.h"
#include "VelmoraKit/core/ReservedKeyPrefixes.h"
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BundleInfo.h"

#include <glib.h>

namespace velmora {

VELMORA_INSTALL_BRIDGE(KeychainBridge)

void KeychainBridge::declare(ClassBuilder<KeychainBridge>& c) {
    c.staticMethod<&KeychainBridge::contains>("contains", {"key"})
        .staticMethod<&KeychainBridge::set>("set", {"key", "value"})
        .staticMethod<&KeychainBridge::get>("get", {"key"})
        .staticMethod<&KeychainBridge::remove>("remove", {"key"});
}

namespace {

// Error texts travel as C strings from here to the script, so a NUL in the key would end
// the message there; the key is shown with each NUL written as "\0" instead.
std::string shownKey(const std::string& key) {
    std::string shown;
    shown.reserve(key.size());
    for (char c : key) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return shown;
}

}  // namespace

KeychainBridgeError KeychainBridgeError::keyDoesNotExist(const std::string& key) {
    return KeychainBridgeError("The key '" + shownKey(key) + "' does not exist in the keychain.");
}
// The value is a secret: an error a script does not catch ends up in its log, on screen
// and in an intent's response, so the message names only the key.
KeychainBridgeError KeychainBridgeError::cannotSet(const std::string& key, const std::string& reason) {
    return KeychainBridgeError("Cannot set value for key '" + shownKey(key) + "' to keychain" +
                               (reason.empty() ? "." : ": " + reason + "."));
}
KeychainBridgeError KeychainBridgeError::reservedKeyPrefix(const std::string& key, const std::string& prefix) {
    return KeychainBridgeError("The key '" + shownKey(key) + "' is illegal because the prefix '" + prefix + "' is reserved.");
}

// One list guards keychain keys and notification user-info keys alike.
const std::vector<std::string>& KeychainBridge::reservedKeyPrefixes() {
    return ReservedKeyPrefixes::all();
}

KeychainStore KeychainBridge::store() {
    return KeychainStore{platform::BundleInfo::bundleIdentifier() + ".UserKeychain", AppConfig::keychainAccessGroupName(),
                         KeychainStore::Accessibility::afterFirstUnlock};
}

namespace {

void checkReservedPrefix(const std::string& key) {
    for (const auto& prefix : KeychainBridge::reservedKeyPrefixes())
        if (key.compare(0, prefix.size(), prefix) == 0) throw KeychainBridgeError::reservedKeyPrefix(key, prefix);
}


}  // namespace

bool KeychainBridge::contains(std::string key) {
    checkReservedPrefix(key);
    return store().contains(key);
}

void KeychainBridge::set(std::string key, StrictText value) {
    checkReservedPrefix(key);
    // Text with a lone surrogate has no lossless UTF-8 form.
    if (value.hasLoneSurrogate)
        throw KeychainBridgeError::cannotSet(key, "the value holds a lone surrogate, which no keychain item can hold");
    std::string reason;
    if (!store().set(KeychainData(value.text.begin(), value.text.end()), key, &reason)) throw KeychainBridgeError::cannotSet(key, reason);
}

std::optional<std::string> KeychainBridge::get(std::string key) {
    checkReservedPrefix(key);
    auto keychain = store();
    if (!keychain.contains(key)) throw KeychainBridgeError::keyDoesNotExist(key);
    auto data = keychain.data(key);
    if (!data) return std::nullopt;
    std::string text(data->begin(), data->end());
    if (!isUTF8(text)) return std::nullopt;
    return text;
}

void KeychainBridge::remove(std::string key) {
    checkReservedPrefix(key);
    auto keychain = store();
    if (!keychain.contains(key)) throw KeychainBridgeError::keyDoesNotExist(key);
    keychain.remove(key);
}

}  // namespace velmora

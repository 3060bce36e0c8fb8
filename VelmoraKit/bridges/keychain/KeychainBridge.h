#pragma once
// `Keychain`: string values under string keys, shared by all scripts, in the keychain
// store of the app's service and access group. Keys with a reserved prefix are refused.

#include "VelmoraKit/bridges/StrictText.h"
#include "VelmoraKit/bridges/keychain/KeychainStore.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class KeychainBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static KeychainBridgeError keyDoesNotExist(const std::string& key);
    // `reason`, when known, says what went wrong (what is missing), after the key.
    static KeychainBridgeError cannotSet(const std::string& key, const std::string& reason = {});
    static KeychainBridgeError reservedKeyPrefix(const std::string& key, const std::string& prefix);
};

class KeychainBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(KeychainBridge)
public:
    static void declare(ClassBuilder<KeychainBridge>& c);

    static bool contains(std::string key);
    static void set(std::string key, StrictText value);
    static std::optional<std::string> get(std::string key);
    static void remove(std::string key);

    // The store every call makes: the app's service and access group, after first unlock.
    static KeychainStore store();
    // In the order they are tested; the first that matches is reported.
    static const std::vector<std::string>& reservedKeyPrefixes();
};

}  // namespace velmora

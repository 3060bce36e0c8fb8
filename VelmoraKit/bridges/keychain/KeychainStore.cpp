/*
 * Turns a service, an access group and a key into queries, sends them to one process-wide backend
 * and reduces the answers to found or not, stored or not. The store methods fetch that backend
 * anew through KeychainBackend::current(), which creates the Secret Service one when the slot is
 * empty. The in-memory backend keeps its items in a map under its own mutex, separate from the one
 * guarding the slot.
 */
#include "VelmoraKit/bridges/keychain/KeychainStore.h"

namespace velmora {

std::shared_ptr<KeychainBackend> makeSecretServiceBackend();  // SecretServiceBackend.cpp

namespace {

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeychainBackend>& backendSlot() {
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

}  // namespace

// Creation happens under the lock, so threads racing on the first call share one backend. The
// caller's own reference keeps it alive if setCurrent replaces it during a call.
std::shared_ptr<KeychainBackend> KeychainBackend::current() {
    std::lock_guard lock(backendMutex());
    auto& slot = backendSlot();
    if (!slot) slot = makeSecretServiceBackend();
    return slot;
}

// Setting null empties the slot, so the next current() creates the Secret Service backend again.
void KeychainBackend::setCurrent(std::shared_ptr<KeychainBackend> backend) {
    std::lock_guard lock(backendMutex());
    backendSlot() = std::move(backend);
}

// MARK: In memory

InMemoryKeychainBackend::Key InMemoryKeychainBackend::keyOf(const KeychainQuery& query) {
    // A missing group or account becomes empty text, so an item added without a group is also
    // found with the group "".
    return {query.service, query.accessGroup.value_or(""), query.account.value_or("")};
}

KeychainStatus InMemoryKeychainBackend::copyMatching(const KeychainQuery& query, KeychainData* data) {
    std::lock_guard lock(mutex_);
    auto found = items_.find(keyOf(query));
    if (found == items_.end()) return KeychainStatus::itemNotFound;
    // Callers that only test for existence pass null; on a miss `data` is left untouched.
    if (query.returnData && data) *data = found->second.data;
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychainBackend::add(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    // try_emplace never overwrites: adding a key twice keeps the first item and answers failed.
    auto [position, inserted] =
        items_.try_emplace(keyOf(query), Item{query.valueData.value_or(KeychainData{}), query.accessible.value_or("")});
    return inserted ? KeychainStatus::success : KeychainStatus::failed;
}

KeychainStatus InMemoryKeychainBackend::update(const KeychainQuery& query, const KeychainData& data) {
    std::lock_guard lock(mutex_);
    auto found = items_.find(keyOf(query));
    if (found == items_.end()) return KeychainStatus::itemNotFound;
    // The protection class stays the one given to add.
    found->second.data = data;
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychainBackend::remove(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    return items_.erase(keyOf(query)) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

std::optional<std::string> InMemoryKeychainBackend::accessibleOf(const std::string& service,
                                                                 const std::optional<std::string>& group,
                                                                 const std::string& account) {
    std::lock_guard lock(mutex_);
    auto found = items_.find({service, group.value_or(""), account});
    if (found == items_.end()) return std::nullopt;
    return found->second.accessible;
}

size_t InMemoryKeychainBackend::itemCount() {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void InMemoryKeychainBackend::insert(const std::string& service, const std::optional<std::string>& group,
                                     const std::string& account, KeychainData data) {
    std::lock_guard lock(mutex_);
    // Unlike add, this replaces an existing item whole, its protection class included.
    items_[{service, group.value_or(""), account}] = Item{std::move(data), ""};
}

// MARK: The store

const char* KeychainStore::constant(Accessibility accessibility) {
    switch (accessibility) {
        case Accessibility::whenUnlocked: return "kSecAttrAccessibleWhenUnlocked";
        case Accessibility::afterFirstUnlock: return "kSecAttrAccessibleAfterFirstUnlock";
        case Accessibility::whenPasscodeSetThisDeviceOnly: return "kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly";
        case Accessibility::whenUnlockedThisDeviceOnly: return "kSecAttrAccessibleWhenUnlockedThisDeviceOnly";
        case Accessibility::afterFirstUnlockThisDeviceOnly: return "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly";
    }
    return "";
}

KeychainQuery KeychainStore::baseQuery() const {
    KeychainQuery query;
    query.service = service;
    query.accessGroup = accessGroup;
    return query;
}

KeychainQuery KeychainStore::readQuery(const std::string& key) const {
    KeychainQuery query = baseQuery();
    query.returnData = true;
    query.matchLimitOne = true;
    query.account = key;
    return query;
}

KeychainQuery KeychainStore::addQuery(const std::string& key, const KeychainData& data) const {
    KeychainQuery query = baseQuery();
    query.account = key;
    query.valueData = data;
    query.accessible = constant(accessibility);
    return query;
}

// Leaves returnData false, so no secret is requested. A locked or unreachable keyring reads as
// false too.
bool KeychainStore::contains(const std::string& key) const {
    KeychainQuery query = baseQuery();
    query.account = key;
    return KeychainBackend::current()->copyMatching(query, nullptr) == KeychainStatus::success;
}

// An item with no bytes gives an empty vector, while any status but success gives nullopt.
std::optional<KeychainData> KeychainStore::data(const std::string& key) const {
    KeychainData bytes;
    if (KeychainBackend::current()->copyMatching(readQuery(key), &bytes) != KeychainStatus::success) return std::nullopt;
    return bytes;
}

bool KeychainStore::set(const KeychainData& bytes, const std::string& key, std::string* reason) const {
    // Exactly 4194304 bytes still pass; shifting that limit right by 20 gives the 4 in the
    // message.
    if (bytes.size() > maximumValueSize) {
        if (reason) *reason = "the value is larger than the " + std::to_string(maximumValueSize >> 20) + " MiB an item may hold";
        return false;
    }
    // One backend serves the lookup, the write and the reason, so the reason comes from the
    // backend that failed.
    auto backend = KeychainBackend::current();
    KeychainQuery match = baseQuery();
    match.account = key;
    // Any lookup failure leads to add, whose own result then decides.
    const bool stored = backend->copyMatching(match, nullptr) != KeychainStatus::success
                            ? backend->add(addQuery(key, bytes)) == KeychainStatus::success
                            : backend->update(match, bytes) == KeychainStatus::success;
    // Must follow the failed call directly on this thread, since the reason describes only the
    // thread's latest call.
    if (!stored && reason) *reason = backend->lastFailureReason();
    return stored;
}

// The status is dropped; KeychainBridge::remove calls contains first to report a missing key.
void KeychainStore::remove(const std::string& key) const {
    KeychainQuery query = baseQuery();
    query.account = key;
    KeychainBackend::current()->remove(query);
}

}  // namespace velmora

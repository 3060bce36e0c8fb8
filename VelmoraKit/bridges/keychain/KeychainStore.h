#pragma once
// The keychain items of scripts: generic-password items of one service and one access
// group, each script key an item's account and the stored bytes its data. The store
// builds the queries and reads the answers; it raises no errors and reports only found
// or not found, success or failure.
//
// The items live behind a KeychainBackend: the Secret Service (libsecret) in the
// product, an in-memory one for tests that are not about the keyring. A backend that
// cannot reach its keyring (no Secret Service, a locked collection) answers with a
// failing status like any other, says why once on standard error, and tells the reason
// to the caller that asks (lastFailureReason), for the error the script sees.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {

using KeychainData = std::vector<uint8_t>;

// The answer of one keychain call.
enum class KeychainStatus { success, itemNotFound, locked, unavailable, failed };

// One query: the item class is always generic password.
struct KeychainQuery {
    std::string service;
    std::optional<std::string> accessGroup;  // none: the default group
    std::optional<std::string> account;
    bool returnData = false;
    bool matchLimitOne = false;
    std::optional<KeychainData> valueData;  // adding
    std::optional<std::string> accessible;  // adding: the protection class
};

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // Finds the item of `query`; with returnData its data goes to `data`.
    virtual KeychainStatus copyMatching(const KeychainQuery& query, KeychainData* data) = 0;
    virtual KeychainStatus add(const KeychainQuery& query) = 0;
    // Replaces the data of the item `query` finds.
    virtual KeychainStatus update(const KeychainQuery& query, const KeychainData& data) = 0;
    virtual KeychainStatus remove(const KeychainQuery& query) = 0;
    // What the latest call of the calling thread found missing when it failed ("the
    // Secret Service has no default keyring"); empty when that call did not fail for its
    // keyring or the backend cannot tell. Never holds a secret.
    virtual std::string lastFailureReason() const { return {}; }

    // The backend every store uses; the Secret Service unless one was set.
    static std::shared_ptr<KeychainBackend> current();
    static void setCurrent(std::shared_ptr<KeychainBackend> backend);
};

// Items in this process only.
class InMemoryKeychainBackend : public KeychainBackend {
public:
    KeychainStatus copyMatching(const KeychainQuery& query, KeychainData* data) override;
    KeychainStatus add(const KeychainQuery& query) override;
    KeychainStatus update(const KeychainQuery& query, const KeychainData& data) override;
    KeychainStatus remove(const KeychainQuery& query) override;

    // The protection class an item was added with.
    std::optional<std::string> accessibleOf(const std::string& service, const std::optional<std::string>& group,
                                            const std::string& account);
    size_t itemCount();
    // Stores raw bytes as an item, bypassing the store (for items other programs wrote).
    void insert(const std::string& service, const std::optional<std::string>& group, const std::string& account,
                KeychainData data);

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Item {
        KeychainData data;
        std::string accessible;
    };
    static Key keyOf(const KeychainQuery& query);
    std::mutex mutex_;
    std::map<Key, Item> items_;
};

struct KeychainStore {
    enum class Accessibility {
        whenUnlocked,
        afterFirstUnlock,
        whenPasscodeSetThisDeviceOnly,
        whenUnlockedThisDeviceOnly,
        afterFirstUnlockThisDeviceOnly,
    };
    // The constant each protection class writes.
    static const char* constant(Accessibility accessibility);

    std::string service;
    std::optional<std::string> accessGroup;
    Accessibility accessibility = Accessibility::afterFirstUnlock;

    KeychainQuery baseQuery() const;
    KeychainQuery readQuery(const std::string& key) const;
    KeychainQuery addQuery(const std::string& key, const KeychainData& data) const;

    // The most bytes a value may have. The Secret Service is reached over D-Bus, whose
    // messages end at 64 MiB (at 32 MiB on a bus that keeps the defaults): a larger
    // value makes the bus drop the connection, and the process with it. A keychain holds
    // passwords and tokens; 4 MiB is far beyond them and well within any bus.
    static constexpr std::size_t maximumValueSize = std::size_t(4) << 20;

    bool contains(const std::string& key) const;
    std::optional<KeychainData> data(const std::string& key) const;
    // Adds the item or replaces its data; true on success. False, with nothing sent,
    // for data larger than maximumValueSize. On failure `reason`, when given, gets what
    // went wrong when it is known (empty otherwise).
    bool set(const KeychainData& data, const std::string& key, std::string* reason = nullptr) const;
    void remove(const std::string& key) const;
};

}  // namespace velmora

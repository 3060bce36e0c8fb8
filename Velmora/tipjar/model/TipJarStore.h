#pragma once
// The record of the tips the user has given: a list of small records kept in the app's
// own user defaults and in the cloud key-value store, merged between the two so every
// machine of the user shows the same tips. Every step (load, merge, add) runs one at a
// time on the store's own queue; after each step the delegate hears of it on the main
// queue, whether the step changed the tips, changed nothing or failed. Failures are
// diagnostics on standard error only: a tip is voluntary and unlocks nothing.
//
// Stored form, under "<bundle id>.TipJarStore.tips" in both stores: the JSON text of an
// array of {"identifier": UUID, "tipType": "small"|"medium"|"large"}, as data in the
// user defaults and as a string in the key-value store (whose values are JSON).

#include "platform/OperationQueue.h"
#include "platform/Ubiquity.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class TipJarStore;

class TipJarStoreDelegate {
public:
    virtual ~TipJarStoreDelegate() = default;
    virtual void tipJarStoreDidUpdateTips(TipJarStore& store) = 0;
};

class TipJarStore : public std::enable_shared_from_this<TipJarStore> {
public:
    struct StoredTip {
        enum class TipType { small, medium, large };
        std::string identifier;
        TipType tipType = TipType::small;
        friend bool operator==(const StoredTip&, const StoredTip&) = default;
    };
    using TipType = StoredTip::TipType;

    // The three tip products; their raw values are the store's product identifiers.
    enum class ProductIdentifier { smallTip, mediumTip, largeTip };
    static const std::vector<ProductIdentifier>& allProductIdentifiers();
    static std::string rawValue(ProductIdentifier identifier);
    // None for a text that names none of the three.
    static std::optional<ProductIdentifier> productIdentifier(const std::string& rawValue);

    static std::string rawValue(TipType type);
    static std::optional<TipType> tipType(const std::string& rawValue);

    // The key of the records in both stores.
    static std::string storageKey();
    // The stored form of a list, and back; decoding throws std::runtime_error for text
    // that is not such a list (a missing member, a tip type none of the three).
    static std::string encode(const std::vector<StoredTip>& tips);
    static std::vector<StoredTip> decode(const std::string& text);
    // The union of two lists: a tip in both, or twice in one, counts once; the same
    // identifier with two tip types stays two tips. First-seen order.
    static std::vector<StoredTip> merged(const std::vector<StoredTip>& first, const std::vector<StoredTip>& second);

    // The app-wide store over the app's own defaults and the default cloud store,
    // created (and its first load and merge queued) on first use.
    static std::shared_ptr<TipJarStore> shared();
    // A store over the given stores; queues the load and the first merge.
    static std::shared_ptr<TipJarStore> make(platform::UserDefaults localStore,
                                             platform::UbiquitousKeyValueStore& iCloudStore);
    ~TipJarStore();

    // Held weakly; called on the main queue after every step.
    void setDelegate(std::weak_ptr<TipJarStoreDelegate> delegate);
    // The result of the last successful load or merge.
    std::vector<StoredTip> localStoredTips() const;

    // Records a new tip of the type; returns at once (add with its merge, then notify).
    void addTip(TipType type);
    // Queues a merge of both stores, then a notify. Callable from any thread.
    void queueMergeiCloudAndLocal();

    // Blocks until every queued step has run (the notifications still go through the
    // main queue). For tests and for the app's end.
    void waitUntilIdle();

private:
    TipJarStore(platform::UserDefaults localStore, platform::UbiquitousKeyValueStore& iCloudStore);
    void start();
    void queueStep(std::function<void()> step);

    std::vector<StoredTip> readLocal() const;
    std::vector<StoredTip> readICloud() const;
    void writeLocal(const std::vector<StoredTip>& tips);
    void writeICloud(const std::vector<StoredTip>& tips);
    void load();
    void merge();
    void add(TipType type);

    platform::UserDefaults localStore_;
    platform::UbiquitousKeyValueStore& iCloudStore_;
    mutable std::mutex mutex_;
    std::weak_ptr<TipJarStoreDelegate> delegate_;
    std::vector<StoredTip> localStoredTips_;
    platform::ObservationToken iCloudObservation_;
    // Last, so it goes first: its destructor lets the queued steps finish while the
    // fields they use still exist.
    platform::OperationQueue operationQueue_{1, "TipJarStore"};
};

}  // namespace velmora

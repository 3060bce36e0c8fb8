/*
 * Keeps the list of tips in two stored copies, one in the local defaults and one in the cloud
 * store, and joins them into a union without duplicates. Changes are queued as steps on
 * operationQueue_, and each step is followed by a notice to the delegate on the main queue. The
 * steps work from the stored copies; localStoredTips_ is the copy in memory for readers, guarded
 * by mutex_ together with the delegate. A store has to be made through make, which calls start
 * once a shared_ptr owns it.
 */
#include "Velmora/tipjar/model/TipJarStore.h"

#include "platform/BoundedJSON.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>

namespace velmora {

namespace {

void printDiagnostic(const std::string& what, const std::exception& error) {
    std::cerr << "velmora: tip jar store: " << what << ": " << error.what() << '\n';
}

// A fresh identifier for each tip keeps two tips of the same type apart when lists are merged.
std::string freshIdentifier() {
    GCharPtr uuid(g_uuid_string_random());
    std::string identifier(uuid.get());
    // toupper is defined for values of unsigned char, so the parameter type keeps a negative char
    // from reaching it.
    std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return identifier;
}

}  // namespace

const std::vector<TipJarStore::ProductIdentifier>& TipJarStore::allProductIdentifiers() {
    static const std::vector<ProductIdentifier> all{ProductIdentifier::smallTip, ProductIdentifier::mediumTip,
                                                    ProductIdentifier::largeTip};
    return all;
}

std::string TipJarStore::rawValue(ProductIdentifier identifier) {
    const auto& bundle = platform::BundleInfo::bundleIdentifier();
    switch (identifier) {
    case ProductIdentifier::smallTip: return bundle + ".smallTip";
    case ProductIdentifier::mediumTip: return bundle + ".mediumTip";
    case ProductIdentifier::largeTip: return bundle + ".largeTip";
    }
    return {};
}

// Searches by comparing with rawValue, so the two directions cannot drift apart; text that matches
// no product gives nullopt.
std::optional<TipJarStore::ProductIdentifier> TipJarStore::productIdentifier(const std::string& raw) {
    for (auto identifier : allProductIdentifiers())
        if (rawValue(identifier) == raw) return identifier;
    return std::nullopt;
}

// These words are part of the stored format: decode refuses a list with a word it does not know,
// so changing one would make lists already stored unreadable.
std::string TipJarStore::rawValue(TipType type) {
    switch (type) {
    case TipType::small: return "small";
    case TipType::medium: return "medium";
    case TipType::large: return "large";
    }
    return {};
}

std::optional<TipJarStore::TipType> TipJarStore::tipType(const std::string& raw) {
    for (auto type : {TipType::small, TipType::medium, TipType::large})
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

std::string TipJarStore::storageKey() { return platform::BundleInfo::bundleIdentifier() + ".TipJarStore.tips"; }

std::string TipJarStore::encode(const std::vector<StoredTip>& tips) {
    auto array = nlohmann::json::array();
    // Each inner pair begins with a string, so the JSON library turns the braces into an object,
    // such as {"identifier":"A","tipType":"small"}.
    for (const auto& tip : tips) array.push_back({{"identifier", tip.identifier}, {"tipType", rawValue(tip.tipType)}});
    // Identifiers are our own UUIDs or text decoded from valid JSON, so this never
    // meets invalid UTF-8; replace rather than throw should it ever.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: one bad element throws and no partial list is returned. The callers write back
// what they read, so skipping an element would delete that tip from the store.
std::vector<TipJarStore::StoredTip> TipJarStore::decode(const std::string& text) {
    // The cloud copy comes from other machines: bounded, so a hostile depth is refused.
    auto array = platform::parseBoundedJSON(text);
    if (array.is_discarded()) throw std::runtime_error("the stored tips are not JSON of a list of tips");
    if (!array.is_array()) throw std::runtime_error("the stored tips are not an array");
    std::vector<StoredTip> tips;
    for (const auto& element : array) {
        if (!element.is_object()) throw std::runtime_error("a stored tip is not an object");
        auto identifier = element.find("identifier");
        auto type = element.find("tipType");
        if (identifier == element.end() || !identifier->is_string())
            throw std::runtime_error("a stored tip has no identifier text");
        if (type == element.end() || !type->is_string()) throw std::runtime_error("a stored tip has no tip type text");
        // The qualified name is needed because the new variable already hides the function of the
        // same name in its own initializer.
        auto tipType = TipJarStore::tipType(type->get<std::string>());
        if (!tipType) throw std::runtime_error("a stored tip has the unknown tip type \"" + type->get<std::string>() + "\"");
        tips.push_back({identifier->get<std::string>(), *tipType});
    }
    return tips;
}

// Keeps the order of the first list and appends what only the second has: [A, B] and [B, C] give
// [A, B, C]. A tip missing from one list is therefore restored from the other, never removed.
std::vector<TipJarStore::StoredTip> TipJarStore::merged(const std::vector<StoredTip>& first,
                                                        const std::vector<StoredTip>& second) {
    std::vector<StoredTip> result;
    for (const auto* list : {&first, &second})
        for (const auto& tip : *list)
            if (std::find(result.begin(), result.end(), tip) == result.end()) result.push_back(tip);
    return result;
}

std::shared_ptr<TipJarStore> TipJarStore::shared() {
    static auto store = make(platform::UserDefaults::standard(), platform::UbiquitousKeyValueStore::defaultStore());
    return store;
}

// start takes weak pointers to the store, and these would be empty if it ran in the constructor,
// before a shared_ptr owns the object.
std::shared_ptr<TipJarStore> TipJarStore::make(platform::UserDefaults localStore,
                                               platform::UbiquitousKeyValueStore& iCloudStore) {
    std::shared_ptr<TipJarStore> store(new TipJarStore(std::move(localStore), iCloudStore));
    store->start();
    return store;
}

TipJarStore::TipJarStore(platform::UserDefaults localStore, platform::UbiquitousKeyValueStore& iCloudStore)
    : localStore_(std::move(localStore)), iCloudStore_(iCloudStore) {}

TipJarStore::~TipJarStore() {
    // The order matters: ending the observation first stops new merges from being queued, then the
    // wait lets the queued steps, which use a plain `this`, finish while the members still exist.
    iCloudObservation_.reset();
    operationQueue_.waitUntilAllOperationsAreFinished();
}

void TipJarStore::start() {
    std::weak_ptr<TipJarStore> weak = weak_from_this();
    // A weak pointer, because the store owns the observation and a shared one would keep the store
    // alive through itself.
    iCloudObservation_ = iCloudStore_.observeExternalChanges([weak](const std::vector<std::string>&) {
        if (auto self = weak.lock()) self->queueMergeiCloudAndLocal();
    });
    // Called after the observer is in place, so that changes it brings in are not missed.
    iCloudStore_.synchronize();
    // Loading is a step of its own, so the local tips are available even when the merge after it
    // fails to read the cloud copy.
    queueStep([this] { load(); });
    queueStep([this] { merge(); });
}

void TipJarStore::setDelegate(std::weak_ptr<TipJarStoreDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Returns a copy taken under the lock. A tip just passed to addTip is missing from it until the
// queued step has run.
std::vector<TipJarStore::StoredTip> TipJarStore::localStoredTips() const {
    std::lock_guard lock(mutex_);
    return localStoredTips_;
}

void TipJarStore::addTip(TipType type) {
    queueStep([this, type] { add(type); });
}

void TipJarStore::queueMergeiCloudAndLocal() {
    queueStep([this] { merge(); });
}

void TipJarStore::waitUntilIdle() { operationQueue_.waitUntilAllOperationsAreFinished(); }

// One step, then its notification: the notify step runs after the step has finished,
// so the delegate sees at least that step's result.
void TipJarStore::queueStep(std::function<void()> step) {
    operationQueue_.addOperation(std::move(step));
    std::weak_ptr<TipJarStore> weak = weak_from_this();
    // The notice also follows a step that failed, so it does not prove that the tips changed. It
    // holds the store weakly, as the main queue may get to it after the store has gone.
    operationQueue_.addOperation([weak] {
        platform::MainQueue::async([weak] {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<TipJarStoreDelegate> delegate;
            {
                // The lock covers only the fetching of the delegate. The delegate is called
                // without it, since it may well call localStoredTips, which takes the same mutex.
                std::lock_guard lock(self->mutex_);
                delegate = self->delegate_.lock();
            }
            if (delegate) delegate->tipJarStoreDidUpdateTips(*self);
        });
    });
}

// No stored value means no tips yet and gives an empty list, while a value of the wrong kind
// throws. The difference matters to merge and add, which go on to write after the first and stop
// after the second.
std::vector<TipJarStore::StoredTip> TipJarStore::readLocal() const {
    auto value = localStore_.object(storageKey());
    if (!value) return {};
    const auto* data = value->get<platform::DefaultsData>();
    if (!data) throw std::runtime_error("the local tips are not data");
    return decode(std::string(data->begin(), data->end()));
}

// The cloud copy is held as JSON text, where the local one is held as the bytes of the same text.
std::vector<TipJarStore::StoredTip> TipJarStore::readICloud() const {
    auto value = iCloudStore_.object(storageKey());
    if (!value) return {};
    if (!value->is_string()) throw std::runtime_error("the cloud tips are not data");
    return decode(value->get<std::string>());
}

void TipJarStore::writeLocal(const std::vector<StoredTip>& tips) {
    auto text = encode(tips);
    localStore_.set(storageKey(), platform::DefaultsData(text.begin(), text.end()));
}

void TipJarStore::writeICloud(const std::vector<StoredTip>& tips) {
    iCloudStore_.set(storageKey(), encode(tips));
    iCloudStore_.synchronize();
}

void TipJarStore::load() {
    try {
        auto tips = readLocal();
        // Taken only after the read, so readers are not held up by it. If the read throws, the
        // list in memory stays as it was.
        std::lock_guard lock(mutex_);
        localStoredTips_ = std::move(tips);
    } catch (const std::exception& error) {
        printDiagnostic("could not load the tips", error);
    }
}

// Both copies are read before either is written, so a copy that cannot be read stops the merge
// with both stores untouched.
void TipJarStore::merge() {
    std::vector<StoredTip> local, cloud;
    try {
        local = readLocal();
        cloud = readICloud();
    } catch (const std::exception& error) {
        printDiagnostic("could not merge the tips", error);
        return;
    }
    auto tips = merged(local, cloud);
    try {
        // The local copy goes first; if that write throws, the cloud write is skipped.
        writeLocal(tips);
        writeICloud(tips);
    } catch (const std::exception& error) {
        // A store that refused the write keeps its old list; the next merge tries again.
        printDiagnostic("could not write the merged tips", error);
    }
    // The list in memory takes the union even when a write failed, so readers see the tips of both
    // copies.
    std::lock_guard lock(mutex_);
    localStoredTips_ = std::move(tips);
}

// Starts from the stored list, not the one in memory. If that list cannot be read nothing is
// written, since the new tip alone would replace it.
void TipJarStore::add(TipType type) {
    std::vector<StoredTip> tips;
    try {
        tips = readLocal();
    } catch (const std::exception& error) {
        printDiagnostic("could not record the tip", error);
        return;
    }
    tips.push_back({freshIdentifier(), type});
    try {
        writeLocal(tips);
    } catch (const std::exception& error) {
        printDiagnostic("could not record the tip", error);
        return;
    }
    // Called directly because this already runs as a queued step; the one notice after it covers
    // both the new tip and the merge.
    merge();
}

}  // namespace velmora

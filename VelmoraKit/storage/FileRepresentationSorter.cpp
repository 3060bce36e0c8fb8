/*
 * Turns the user's priority list into a sort order and keeps that list up to date in two stores,
 * one in the app group's defaults and one in the cloud key-value store. A sort picks one store,
 * reads its list into a hash map of positions, gives each record a key and then compares nothing
 * but keys. Edits of single entries run as a read-modify-write on the list as stored at that
 * moment, while storing a whole order replaces it. A cached flag, refreshed by a settings
 * subscription, and the presence of a cloud identity decide together which list a sort uses.
 */
#include "VelmoraKit/storage/FileRepresentationSorter.h"

#include "VelmoraKit/settings/SettingsStore.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/ScriptOrderSetting.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/UserDefaults.h"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

namespace velmora {

using platform::DefaultsArray;
using platform::DefaultsValue;
using platform::UbiquitousKeyValueStore;
using platform::UserDefaults;

// An accented letter can be one code point or a base letter plus a combining mark; NFC gives both
// the same bytes, so equality and hashing agree on them. g_utf8_normalize answers null for text
// that is not valid UTF-8, and the name is then used unchanged.
std::string canonicalName(const std::string& name) {
    GCharPtr composed(g_utf8_normalize(name.c_str(), static_cast<gssize>(name.size()), G_NORMALIZE_NFC));
    return composed ? std::string(composed.get()) : name;
}

const std::string& LocalPriorityStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".PriorityStore.PrioritizedDocumentIdentifiers";
    return value;
}

namespace {

// The stored array of integers; anything else reads as empty.
std::vector<std::int64_t> identifiersIn(const std::optional<DefaultsValue>& value) {
    // A missing value and a value of another type both end as a null pointer here.
    auto* array = value ? value->get<DefaultsArray>() : nullptr;
    if (!array) return {};
    std::vector<std::int64_t> identifiers;
    for (auto& element : *array) {
        // A number may be held as signed or unsigned; an unsigned one is accepted only up to
        // INT64_MAX, where the cast keeps its value. One element that fails both tests discards
        // the whole list, so 5, "x", 7 reads as empty and not as 5, 7.
        if (auto* number = element.get<std::int64_t>())
            identifiers.push_back(*number);
        else if (auto* unsignedValue = element.get<std::uint64_t>(); unsignedValue && *unsignedValue <= INT64_MAX)
            identifiers.push_back(static_cast<std::int64_t>(*unsignedValue));
        else
            return {};
    }
    return identifiers;
}

DefaultsValue identifiersValue(const std::vector<std::int64_t>& identifiers) {
    DefaultsArray array;
    for (auto identifier : identifiers) array.emplace_back(identifier);
    return DefaultsValue(std::move(array));
}

// The stored array when every element is a string; anything else reads as empty.
std::vector<std::string> namesIn(const nlohmann::json* value) {
    if (!value || !value->is_array()) return {};
    std::vector<std::string> names;
    for (auto& element : *value) {
        if (!element.is_string()) return {};
        names.push_back(element.get<std::string>());
    }
    return names;
}

}  // namespace

std::vector<std::int64_t> LocalPriorityStore::prioritizedDocumentIdentifiers() const {
    return identifiersIn(UserDefaults::appGroup().object(key()));
}

// Replaces the whole list without looking at what is stored. An edit of single entries belongs in
// changePrioritizedDocumentIdentifiers, which starts from the stored list.
void LocalPriorityStore::setPrioritizedDocumentIdentifiers(const std::vector<std::int64_t>& identifiers) {
    // The order is kept for the next listing; settings that cannot be written (a read-only
    // or full disk) keep the order of this session only.
    writeOrReport(key(), [&] { UserDefaults::appGroup().set(key(), identifiersValue(identifiers)); });
}

void LocalPriorityStore::changePrioritizedDocumentIdentifiers(
    const std::function<bool(std::vector<std::int64_t>&)>& change) {
    writeOrReport(key(), [&] {
        UserDefaults::appGroup().update(key(), [&](std::optional<DefaultsValue> stored) {
            // When `change` declines, `stored` goes back exactly as it was read, so an absent
            // value or one of another type is not turned into an empty array.
            auto identifiers = identifiersIn(stored);
            return change(identifiers) ? std::optional<DefaultsValue>(identifiersValue(identifiers)) : stored;
        });
    });
}

const std::string& iCloudPriorityStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".iCloudPriorityStore.prioritizedFileNames";
    return value;
}

std::vector<std::string> iCloudPriorityStore::prioritizedFileNames() const {
    auto value = UbiquitousKeyValueStore::defaultStore().object(key());
    return namesIn(value ? &*value : nullptr);
}

void iCloudPriorityStore::setPrioritizedFileNames(const std::vector<std::string>& names, bool synchronize) {
    auto& store = UbiquitousKeyValueStore::defaultStore();
    // Like the local list: a cloud folder that cannot be written (read-only, full, or
    // damaged) keeps the order of this session only. The list is written from the file
    // queue and from completions on the main queue, where a failure would end the app.
    if (!writeOrReport(key(), [&] { store.set(key(), nlohmann::json(names)); })) return;
    // Reached only after the write went through, since a failed one has returned above.
    if (synchronize) store.synchronize();
}

void iCloudPriorityStore::changePrioritizedFileNames(const std::function<bool(std::vector<std::string>&)>& change,
                                                     bool synchronize) {
    auto& store = UbiquitousKeyValueStore::defaultStore();
    // Stays false when the update throws before assigning it, so a failed write does not ask for
    // synchronizing.
    bool written = false;
    writeOrReport(key(), [&] {
        written = store.update(key(), [&](const nlohmann::json* stored) -> std::optional<nlohmann::json> {
            auto names = namesIn(stored);
            // An empty optional stands for "no new value" here, where the local store hands the
            // old value back instead.
            if (!change(names)) return std::nullopt;
            return nlohmann::json(names);
        });
    });
    if (written && synchronize) store.synchronize();
}

// Also true for an empty or malformed list, which prioritizedFileNames reads as empty; the two
// answers can differ.
bool iCloudPriorityStore::hasPrioritizedFileNames() const {
    return UbiquitousKeyValueStore::defaultStore().object(key()).has_value();
}

std::shared_ptr<FileRepresentationSorter> FileRepresentationSorter::create() {
    std::shared_ptr<FileRepresentationSorter> sorter(new FileRepresentationSorter());
    // The callbacks hold the sorter weakly; a strong reference would keep it alive for as long as
    // a subscription holds its callback.
    std::weak_ptr<FileRepresentationSorter> weak = sorter;
    sorter->cloudStoreToken_ = UbiquitousKeyValueStore::defaultStore().observeExternalChanges(
        [weak](const std::vector<std::string>& changedKeys) {
            auto self = weak.lock();
            if (!self) return;
            // Changes to other keys of the cloud store do not concern the order and are passed
            // over.
            if (std::find(changedKeys.begin(), changedKeys.end(), iCloudPriorityStore::key()) == changedKeys.end()) return;
            if (auto delegate = self->delegate_.lock())
                delegate->fileRepresentationSorterCloudSortingDidChangeExternally(*self);
        });
    // The setting is copied once here and then on each change, so inCloudMode reads an atomic and
    // not the settings.
    sorter->prefersCloudPriorities_ = ScriptOrderSetting::syncScriptOrder();
    sorter->settingsNotificationToken_ = ScriptOrderSetting::subscribeToChanges([weak] {
        if (auto self = weak.lock()) self->prefersCloudPriorities_ = ScriptOrderSetting::syncScriptOrder();
    });
    return sorter;
}

bool FileRepresentationSorter::isiCloudSortingAvailable() const {
    return platform::Ubiquity::identityToken().has_value();
}

bool FileRepresentationSorter::hasPrioritiesStoredIniCloud() const {
    return cloudPriorityStore_.hasPrioritizedFileNames();
}

// The identity is asked for at each call and not cached, so the mode follows it without a
// notification. With the preference on but no identity, the local list is used.
bool FileRepresentationSorter::inCloudMode() const {
    return prefersCloudPriorities_.load() && isiCloudSortingAvailable();
}

// A record's place: its position in the priority list, or after all listed ones; among
// unlisted records dated ones (by date) come before undated ones (by name). Every record
// gets one key and keys compare lexicographically, so the order is a strict weak ordering
// even when dated and undated records mix.
struct FileRepresentationSorter::OrderKey {
    int group = 0;  // 0 listed, 1 unlisted with a date, 2 unlisted without
    // Each field below counts in one group only: position in group 0, date in group 1, name in
    // group 2. The others keep their defaults and are not compared.
    std::size_t position = 0;
    FileDate date;
    std::string name;

    // The group is compared first, so the later lines compare fields that both keys have filled
    // in. A listed record at position 9 comes before any unlisted one, however old, because group
    // 0 is less than group 1.
    bool operator<(const OrderKey& other) const {
        if (group != other.group) return group < other.group;
        if (group == 0) return position < other.position;
        if (group == 1) return date < other.date;
        return name < other.name;  // UTF-8 bytes order as the Unicode scalars they encode
    }
};

// The returned function works on a snapshot: a list stored later is not seen by it. The map sits
// behind a shared pointer, so copying the function does not copy the map.
std::function<FileRepresentationSorter::OrderKey(const FileRepresentation&)> FileRepresentationSorter::keyFunction() const {
    // The stored list is read once here and looked up by hash for every record.
    std::function<std::optional<std::size_t>(const FileRepresentation&)> positionOf;
    if (inCloudMode()) {
        auto positions = std::make_shared<std::unordered_map<std::string, std::size_t>>();
        auto names = cloudPriorityStore_.prioritizedFileNames();
        // emplace leaves an existing entry alone, so the first of several equal names decides: for
        // a, b, a the name a stays at 0. Names that differ only in their composition count as
        // equal here.
        for (std::size_t i = 0; i < names.size(); ++i) positions->emplace(canonicalName(names[i]), i);
        positionOf = [positions](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = positions->find(canonicalName(record.fileName()));
            if (it == positions->end()) return std::nullopt;
            return it->second;
        };
    } else {
        auto positions = std::make_shared<std::unordered_map<std::int64_t, std::size_t>>();
        auto identifiers = localPriorityStore_.prioritizedDocumentIdentifiers();
        // The first place wins here too: 7, 9, 7 puts 7 at 0 and 9 at 1. The unused position 2
        // does no harm, as positions are only compared.
        for (std::size_t i = 0; i < identifiers.size(); ++i) positions->emplace(identifiers[i], i);
        positionOf = [positions](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = positions->find(record.documentIdentifier());
            if (it == positions->end()) return std::nullopt;
            return it->second;
        };
    }
    return [positionOf](const FileRepresentation& record) {
        OrderKey key;
        // Tests whether a position exists, not its value, so position 0 counts as listed.
        if (auto position = positionOf(record)) {
            key.group = 0;
            key.position = *position;
        } else if (record.creationDate()) {
            key.group = 1;
            key.date = *record.creationDate();
        } else {
            key.group = 2;
            key.name = canonicalName(record.fileName());
        }
        return key;
    };
}

// Answers whether a comes strictly before b, so it is false for equal keys. Each call reads the
// stored list again, which is why sort builds its key function once instead of calling this.
bool FileRepresentationSorter::isFileRepresentation(const FileRepresentation& a, const FileRepresentation& b) const {
    auto keyOf = keyFunction();
    return keyOf(a) < keyOf(b);
}

FileRepresentationList FileRepresentationSorter::sort(FileRepresentationList list) const {
    auto keyOf = keyFunction();
    std::vector<std::pair<OrderKey, FileRepresentationPtr>> keyed;
    keyed.reserve(list.size());
    // std::move is only a cast here; the pointer is taken when the pair is built, after keyOf has
    // read the record.
    for (auto& record : list) keyed.emplace_back(keyOf(*record), std::move(record));
    // Records with equal keys, such as two unlisted ones with the same date, keep the order in
    // which they came.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The list still has its full size but holds moved-from pointers, and each slot is filled
    // again.
    for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].second);
    return list;
}

// The local list is written in both modes, so it holds the latest order should the cloud become
// unavailable.
void FileRepresentationSorter::storeSorting(const FileRepresentationList& list) {
    storeSortingLocally(list);
    if (inCloudMode()) storeSortingIniCloud(list);
}

// A script missing from the list loses its stored place and sorts among the unlisted ones from
// then on.
void FileRepresentationSorter::storeSortingLocally(const FileRepresentationList& list) {
    std::vector<std::int64_t> identifiers;
    for (auto& record : list) identifiers.push_back(record->documentIdentifier());
    localPriorityStore_.setPrioritizedDocumentIdentifiers(identifiers);
}

void FileRepresentationSorter::storeSortingIniCloud(const FileRepresentationList& list) {
    std::vector<std::string> names;
    // Names are stored as the records give them; keyFunction composes both sides when it looks
    // them up.
    for (auto& record : list) names.push_back(record->fileName());
    cloudPriorityStore_.setPrioritizedFileNames(names, true);
}

void FileRepresentationSorter::insertFile(const std::filesystem::path& newFileURL, const std::filesystem::path& afterFileURL) {
    auto newAttributes = fileAttributes(newFileURL);
    auto afterAttributes = fileAttributes(afterFileURL);
    // Changed as stored now, under the settings' lock: a reordering stored while the copy
    // was being made is kept, not written over with the list read before it.
    localPriorityStore_.changePrioritizedDocumentIdentifiers([&](std::vector<std::int64_t>& identifiers) {
        auto it = std::find(identifiers.begin(), identifiers.end(), afterAttributes.documentIdentifier);
        // With the other file unlisted there is no place to insert at, so nothing is written and
        // the new file sorts as unlisted.
        if (it == identifiers.end()) return false;
        // With 4, 8, 15 stored, placing 20 after 8 gives 4, 8, 20, 15.
        identifiers.insert(it + 1, newAttributes.documentIdentifier);
        return true;
    });
    if (!inCloudMode()) return;
    cloudPriorityStore_.changePrioritizedFileNames(
        [&](std::vector<std::string>& names) {
            auto it = std::find(names.begin(), names.end(), fileNameOf(afterFileURL));
            if (it == names.end()) return false;
            names.insert(it + 1, fileNameOf(newFileURL));
            return true;
        },
        false);
}

// The pairs are applied in turn to one list, so the new identifier of one pair must not be the old
// one of another. The watcher's merge meets this: its old identifiers are absent from the incoming
// list and its new ones are in it.
void FileRepresentationSorter::replaceDocumentIdentifiers(const std::vector<std::pair<std::int64_t, std::int64_t>>& replaced) {
    if (replaced.empty()) return;
    localPriorityStore_.changePrioritizedDocumentIdentifiers([&](std::vector<std::int64_t>& identifiers) {
        bool changed = false;
        for (const auto& [before, after] : replaced) {
            auto it = std::find(identifiers.begin(), identifiers.end(), before);
            // An unlisted script has no place to carry over; the remaining pairs are still tried.
            if (it == identifiers.end()) continue;
            *it = after;
            changed = true;
        }
        return changed;
    });
}

// The local list holds identifiers and not names, so only the cloud list is edited. Renaming b to
// d turns a, b, c into a, d, c.
void FileRepresentationSorter::resortRenamedFile(const std::filesystem::path& oldURL, const std::filesystem::path& newURL) {
    if (!inCloudMode()) return;
    cloudPriorityStore_.changePrioritizedFileNames(
        [&](std::vector<std::string>& names) {
            auto it = std::find(names.begin(), names.end(), fileNameOf(oldURL));
            if (it == names.end()) return false;
            *it = fileNameOf(newURL);
            return true;
        },
        true);
}

}  // namespace velmora

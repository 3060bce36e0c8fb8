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

std::string canonicalName(const std::string& name) {
    GCharPtr composed(g_utf8_normalize(name.c_str(), static_cast<gssize>(name.size()), G_NORMALIZE_NFC));
    return composed ? std::string(composed.get()) : name;
}

const std::string& LocalPriorityStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".PriorityStore.PrioritizedDocumentIdentifiers";
    return value;
}

std::vector<std::int64_t> LocalPriorityStore::prioritizedDocumentIdentifiers() const {
    auto array = UserDefaults::appGroup().array(key());
    if (!array) return {};
    std::vector<std::int64_t> identifiers;
    for (auto& element : *array) {
        if (auto* value = element.get<std::int64_t>())
            identifiers.push_back(*value);
        else if (auto* unsignedValue = element.get<std::uint64_t>(); unsignedValue && *unsignedValue <= INT64_MAX)
            identifiers.push_back(static_cast<std::int64_t>(*unsignedValue));
        else
            return {};
    }
    return identifiers;
}

void LocalPriorityStore::setPrioritizedDocumentIdentifiers(const std::vector<std::int64_t>& identifiers) {
    DefaultsArray array;
    for (auto identifier : identifiers) array.emplace_back(identifier);
    // The order is kept for the next listing; settings that cannot be written (a read-only
    // or full disk) keep the order of this session only.
    writeOrReport(key(), [&] { UserDefaults::appGroup().set(key(), DefaultsValue(std::move(array))); });
}

const std::string& iCloudPriorityStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".iCloudPriorityStore.prioritizedFileNames";
    return value;
}

std::vector<std::string> iCloudPriorityStore::prioritizedFileNames() const {
    auto value = UbiquitousKeyValueStore::defaultStore().object(key());
    if (!value || !value->is_array()) return {};
    std::vector<std::string> names;
    for (auto& element : *value) {
        if (!element.is_string()) return {};
        names.push_back(element.get<std::string>());
    }
    return names;
}

void iCloudPriorityStore::setPrioritizedFileNames(const std::vector<std::string>& names, bool synchronize) {
    auto& store = UbiquitousKeyValueStore::defaultStore();
    // Like the local list: a cloud folder that cannot be written (read-only, full, or
    // damaged) keeps the order of this session only. The list is written from the file
    // queue and from completions on the main queue, where a failure would end the app.
    if (!writeOrReport(key(), [&] { store.set(key(), nlohmann::json(names)); })) return;
    if (synchronize) store.synchronize();
}

bool iCloudPriorityStore::hasPrioritizedFileNames() const {
    return UbiquitousKeyValueStore::defaultStore().object(key()).has_value();
}

std::shared_ptr<FileRepresentationSorter> FileRepresentationSorter::create() {
    std::shared_ptr<FileRepresentationSorter> sorter(new FileRepresentationSorter());
    std::weak_ptr<FileRepresentationSorter> weak = sorter;
    sorter->cloudStoreToken_ = UbiquitousKeyValueStore::defaultStore().observeExternalChanges(
        [weak](const std::vector<std::string>& changedKeys) {
            auto self = weak.lock();
            if (!self) return;
            if (std::find(changedKeys.begin(), changedKeys.end(), iCloudPriorityStore::key()) == changedKeys.end()) return;
            if (auto delegate = self->delegate_.lock())
                delegate->fileRepresentationSorterCloudSortingDidChangeExternally(*self);
        });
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

bool FileRepresentationSorter::inCloudMode() const {
    return prefersCloudPriorities_.load() && isiCloudSortingAvailable();
}

// A record's place: its position in the priority list, or after all listed ones; among
// unlisted records dated ones (by date) come before undated ones (by name). Every record
// gets one key and keys compare lexicographically, so the order is a strict weak ordering
// even when dated and undated records mix.
struct FileRepresentationSorter::OrderKey {
    int group = 0;  // 0 listed, 1 unlisted with a date, 2 unlisted without
    std::size_t position = 0;
    FileDate date;
    std::string name;

    bool operator<(const OrderKey& other) const {
        if (group != other.group) return group < other.group;
        if (group == 0) return position < other.position;
        if (group == 1) return date < other.date;
        return name < other.name;  // UTF-8 bytes order as the Unicode scalars they encode
    }
};

std::function<FileRepresentationSorter::OrderKey(const FileRepresentation&)> FileRepresentationSorter::keyFunction() const {
    // The stored list is read once here and looked up by hash for every record.
    std::function<std::optional<std::size_t>(const FileRepresentation&)> positionOf;
    if (inCloudMode()) {
        auto positions = std::make_shared<std::unordered_map<std::string, std::size_t>>();
        auto names = cloudPriorityStore_.prioritizedFileNames();
        for (std::size_t i = 0; i < names.size(); ++i) positions->emplace(canonicalName(names[i]), i);
        positionOf = [positions](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = positions->find(canonicalName(record.fileName()));
            if (it == positions->end()) return std::nullopt;
            return it->second;
        };
    } else {
        auto positions = std::make_shared<std::unordered_map<std::int64_t, std::size_t>>();
        auto identifiers = localPriorityStore_.prioritizedDocumentIdentifiers();
        for (std::size_t i = 0; i < identifiers.size(); ++i) positions->emplace(identifiers[i], i);
        positionOf = [positions](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = positions->find(record.documentIdentifier());
            if (it == positions->end()) return std::nullopt;
            return it->second;
        };
    }
    return [positionOf](const FileRepresentation& record) {
        OrderKey key;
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

bool FileRepresentationSorter::isFileRepresentation(const FileRepresentation& a, const FileRepresentation& b) const {
    auto keyOf = keyFunction();
    return keyOf(a) < keyOf(b);
}

FileRepresentationList FileRepresentationSorter::sort(FileRepresentationList list) const {
    auto keyOf = keyFunction();
    std::vector<std::pair<OrderKey, FileRepresentationPtr>> keyed;
    keyed.reserve(list.size());
    for (auto& record : list) keyed.emplace_back(keyOf(*record), std::move(record));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].second);
    return list;
}

void FileRepresentationSorter::storeSorting(const FileRepresentationList& list) {
    storeSortingLocally(list);
    if (inCloudMode()) storeSortingIniCloud(list);
}

void FileRepresentationSorter::storeSortingLocally(const FileRepresentationList& list) {
    std::vector<std::int64_t> identifiers;
    for (auto& record : list) identifiers.push_back(record->documentIdentifier());
    localPriorityStore_.setPrioritizedDocumentIdentifiers(identifiers);
}

void FileRepresentationSorter::storeSortingIniCloud(const FileRepresentationList& list) {
    std::vector<std::string> names;
    for (auto& record : list) names.push_back(record->fileName());
    cloudPriorityStore_.setPrioritizedFileNames(names, true);
}

void FileRepresentationSorter::insertFile(const std::filesystem::path& newFileURL, const std::filesystem::path& afterFileURL) {
    auto newAttributes = fileAttributes(newFileURL);
    auto afterAttributes = fileAttributes(afterFileURL);
    auto identifiers = localPriorityStore_.prioritizedDocumentIdentifiers();
    auto it = std::find(identifiers.begin(), identifiers.end(), afterAttributes.documentIdentifier);
    if (it != identifiers.end()) {
        identifiers.insert(it + 1, newAttributes.documentIdentifier);
        localPriorityStore_.setPrioritizedDocumentIdentifiers(identifiers);
    }
    if (!inCloudMode()) return;
    auto names = cloudPriorityStore_.prioritizedFileNames();
    auto nameIt = std::find(names.begin(), names.end(), fileNameOf(afterFileURL));
    if (nameIt == names.end()) return;
    names.insert(nameIt + 1, fileNameOf(newFileURL));
    cloudPriorityStore_.setPrioritizedFileNames(names, false);
}

void FileRepresentationSorter::resortRenamedFile(const std::filesystem::path& oldURL, const std::filesystem::path& newURL) {
    if (!inCloudMode()) return;
    auto names = cloudPriorityStore_.prioritizedFileNames();
    auto it = std::find(names.begin(), names.end(), fileNameOf(oldURL));
    if (it == names.end()) return;
    *it = fileNameOf(newURL);
    cloudPriorityStore_.setPrioritizedFileNames(names, true);
}

}  // namespace velmora

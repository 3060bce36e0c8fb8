#include "VelmoraKit/storage/FileRepresentationSorter.h"

#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/ScriptOrderSetting.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/UserDefaults.h"

#include <glib.h>

#include <algorithm>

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
    UserDefaults::appGroup().set(key(), DefaultsValue(std::move(array)));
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
    store.set(key(), nlohmann::json(names));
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

std::function<bool(const FileRepresentation&, const FileRepresentation&)> FileRepresentationSorter::comparator() const {
    // A record's place: its position in the priority list, or after all listed ones;
    // among unlisted records dated ones (by date) come before undated ones (by name).
    // Every record gets one key and keys compare lexicographically, so the order is a
    // strict weak ordering even when dated and undated records mix.
    struct Key {
        std::size_t position;
        int group;  // 0 listed, 1 unlisted with a date, 2 unlisted without
        Date date;
        std::string name;
    };
    std::function<std::optional<std::size_t>(const FileRepresentation&)> positionOf;
    if (inCloudMode()) {
        auto names = std::make_shared<std::vector<std::string>>();
        for (auto& name : cloudPriorityStore_.prioritizedFileNames()) names->push_back(canonicalName(name));
        positionOf = [names](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = std::find(names->begin(), names->end(), canonicalName(record.fileName()));
            if (it == names->end()) return std::nullopt;
            return static_cast<std::size_t>(it - names->begin());
        };
    } else {
        auto identifiers = std::make_shared<std::vector<std::int64_t>>(localPriorityStore_.prioritizedDocumentIdentifiers());
        positionOf = [identifiers](const FileRepresentation& record) -> std::optional<std::size_t> {
            auto it = std::find(identifiers->begin(), identifiers->end(), record.documentIdentifier());
            if (it == identifiers->end()) return std::nullopt;
            return static_cast<std::size_t>(it - identifiers->begin());
        };
    }
    auto keyOf = [positionOf](const FileRepresentation& record) {
        if (auto position = positionOf(record)) return Key{*position, 0, {}, {}};
        if (record.creationDate()) return Key{SIZE_MAX, 1, *record.creationDate(), {}};
        return Key{SIZE_MAX, 2, {}, canonicalName(record.fileName())};
    };
    return [keyOf](const FileRepresentation& a, const FileRepresentation& b) {
        auto ka = keyOf(a);
        auto kb = keyOf(b);
        if (ka.group == 0 || kb.group == 0) {
            if (ka.group == 0 && kb.group == 0) return ka.position < kb.position;
            return ka.group == 0;
        }
        if (ka.group != kb.group) return ka.group < kb.group;
        if (ka.group == 1) return ka.date < kb.date;
        // UTF-8 bytes order as the Unicode scalars they encode.
        return ka.name < kb.name;
    };
}

bool FileRepresentationSorter::isFileRepresentation(const FileRepresentation& a, const FileRepresentation& b) const {
    return comparator()(a, b);
}

FileRepresentationList FileRepresentationSorter::sort(FileRepresentationList list) const {
    auto before = comparator();
    std::stable_sort(list.begin(), list.end(),
                     [&](const FileRepresentationPtr& a, const FileRepresentationPtr& b) { return before(*a, *b); });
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

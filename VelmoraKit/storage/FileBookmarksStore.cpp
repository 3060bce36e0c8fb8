/*
 * Keeps named bookmarks to files and folders in the app group's user defaults, where the app and
 * its intents share them. Each bookmark has its own data entry, a place in one list of names and
 * an entry in one JSON map of sources, and a change updates these within a single locked update.
 * Names and data are read from the suite at each call, but source() answers from a snapshot that
 * refresh() loads, so a change shows there only after the next refresh. Resolving a bookmark also
 * renews stale data.
 */
#include "VelmoraKit/storage/FileBookmarksStore.h"

#include "platform/BoundedJSON.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/SecurityScope.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace velmora {

using platform::DefaultsDictionary;
using platform::DefaultsValue;

namespace {

// Part of the key of every stored value: a different prefix would leave existing bookmarks
// unreachable.
std::string prefix() {
    return platform::BundleInfo::bundleIdentifier() + ".FileBookmarksStore.";
}

// Folds letters beyond ASCII as well, so "É" matches "é". The result is only compared, never
// stored; if GLib returns nothing, the text is compared as it is.
std::string lowercased(const std::string& text) {
    GCharPtr folded(g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())));
    return folded ? std::string(folded.get()) : text;
}

// `localizedName` is the name meant for display and `name` the one on disk; either can be absent.
struct ItemDetails {
    std::optional<std::string> localizedName;
    std::optional<std::string> name;
    bool isDirectory = false;
};

// Queries without the no-follow flag, so a link to a folder is described as a folder. None when
// the item cannot be queried.
std::optional<ItemDetails> readDetails(const std::filesystem::path& url) {
    auto file = adoptGRef(g_file_new_for_path(url.c_str()));
    GError* rawError = nullptr;
    auto info = adoptGRef(g_file_query_info(file.get(),
                                            G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                                                           "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                            G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
    // Takes ownership before the early return, so the error is freed on that path too.
    GErrorPtr error(rawError);
    if (!info) return std::nullopt;
    ItemDetails details;
    if (auto* display = g_file_info_get_display_name(info.get())) details.localizedName = display;
    if (auto* name = g_file_info_get_name(info.get())) details.name = name;
    details.isDirectory = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
    return details;
}

bool containsIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    auto wanted = lowercased(name);
    return std::any_of(names.begin(), names.end(), [&](const std::string& stored) { return lowercased(stored) == wanted; });
}

// The pointer leads into `values`, so callers decode what it points to before they change the
// dictionary. Null stands for a missing key, which namesIn and sourcesIn read as empty.
const DefaultsValue* valueIn(const DefaultsDictionary& values, const std::string& key) {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// Read as loadBookmarkNames reads them: anything but a list of strings is no names.
std::vector<std::string> namesIn(const DefaultsValue* value) {
    if (!value) return {};
    return value->strings().value_or(std::vector<std::string>{});
}

// The sources the stored value encodes; none, with why, for a value that does not
// decode as a map of known sources.
std::optional<std::map<std::string, FileBookmarkSource>> decodedSources(const DefaultsValue& value, std::string& problem) {
    auto* bytes = value.get<platform::DefaultsData>();
    if (!bytes) {
        problem = "they are no data";
        return std::nullopt;
    }
    // Stored data another process may have written: deeper than any sources map can be
    // is refused like any other damage.
    auto json = platform::parseBoundedJSON(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // The parser reports malformed text as a discarded value, not by throwing. Valid JSON of
    // another kind, such as a list, is refused here as well.
    if (json.is_discarded() || !json.is_object()) {
        problem = "they are no map of sources";
        return std::nullopt;
    }
    std::map<std::string, FileBookmarkSource> sources;
    // One unknown source refuses the whole map: with "hostApp" for one key and "other" for a
    // second, the first is not returned alone. A partial map would lose the remaining entries once
    // it was written back.
    for (auto& [key, value] : json.items()) {
        auto source = value.is_string() ? fileBookmarkSourceFromRawValue(value.get<std::string>()) : std::nullopt;
        if (!source) {
            problem = "the source of " + key + " is unknown";
            return std::nullopt;
        }
        sources[key] = *source;
    }
    return sources;
}

// Read as the store reads them: sources that do not decode are none, said on standard
// error (standard output is a headless program's answer).
std::map<std::string, FileBookmarkSource> sourcesIn(const DefaultsValue* value) {
    // A missing value is the normal state before the first bookmark, so it gives an empty map
    // without a warning.
    if (!value) return {};
    std::string problem;
    auto sources = decodedSources(*value, problem);
    if (!sources) {
        g_warning("Failed decoding the bookmark sources: %s", problem.c_str());
        return {};
    }
    return std::move(*sources);
}

// What a change of the bookmarks needs of the names and the sources: a store holding
// either of another kind is kept aside before the change, never written over.
std::vector<platform::DefaultsKeyShape> bookmarkShape() {
    return {{FileBookmarksStore::namesKey(), [](const DefaultsValue& value) { return value.strings().has_value(); },
             "list of texts"},
            {FileBookmarksStore::sourcesKey(),
             [](const DefaultsValue& value) {
                 // Only whether the value decodes matters here; the reason is dropped.
                 std::string problem;
                 return decodedSources(value, problem).has_value();
             },
             "map of bookmark sources"}};
}

DefaultsValue encodedSources(const std::map<std::string, FileBookmarkSource>& sources) {
    // Starts as an object on purpose: a default json value is null, so an empty map would be
    // written as "null", which decodedSources refuses, instead of "{}".
    nlohmann::json json = nlohmann::json::object();
    for (auto& [key, source] : sources) json[key] = rawValue(source);
    auto text = json.dump();
    return DefaultsValue(platform::DefaultsData(text.begin(), text.end()));
}

}  // namespace

// These texts are stored, so they must stay as they are and match fileBookmarkSourceFromRawValue.
// Any value other than siriIntent is written as "hostApp", so a new source needs a branch in both
// functions.
std::string rawValue(FileBookmarkSource source) {
    return source == FileBookmarkSource::siriIntent ? "siriIntent" : "hostApp";
}

std::optional<FileBookmarkSource> fileBookmarkSourceFromRawValue(const std::string& raw) {
    if (raw == "hostApp") return FileBookmarkSource::hostApp;
    if (raw == "siriIntent") return FileBookmarkSource::siriIntent;
    return std::nullopt;
}

std::string FileBookmarksStore::namesKey() {
    return prefix() + "bookmarkNamesb";
}

std::string FileBookmarksStore::sourcesKey() {
    return prefix() + "bookmarkSources";
}

// Names the data entry and is also the bookmark's key in the sources map. The name goes in
// unchanged, so "Docs" gives a key ending in "bookmarkMap[Docs]", and data is found by the
// spelling it was stored under.
std::string FileBookmarksStore::dataKey(const std::string& name) {
    return prefix() + "bookmarkMap[" + name + "]";
}

FileBookmarksStore::FileBookmarksStore() : store_(platform::UserDefaults::appGroup()) {
    refresh();
}

// Replaces the snapshot with what is stored now. Setting or removing a bookmark does not call
// this.
void FileBookmarksStore::refresh() {
    bookmarkNames_ = loadBookmarkNames();
    sources_ = loadBookmarkSources();
}

std::vector<std::string> FileBookmarksStore::loadBookmarkNames() const {
    return store_.stringArray(namesKey()).value_or(std::vector<std::string>{});
}

std::map<std::string, FileBookmarkSource> FileBookmarksStore::loadBookmarkSources() const {
    auto value = store_.object(sourcesKey());
    return sourcesIn(value ? &*value : nullptr);
}

// A bookmark without an entry in the snapshot counts as made by the host app.
FileBookmarkSource FileBookmarksStore::source(const std::string& bookmarkName) const {
    auto it = sources_.find(dataKey(bookmarkName));
    return it == sources_.end() ? FileBookmarkSource::hostApp : it->second;
}

// Reads the stored list, not the snapshot, so a name just added by another process is found.
bool FileBookmarksStore::bookmarkExists(const std::string& name) const {
    return containsIgnoringCase(loadBookmarkNames(), name);
}

BookmarkData FileBookmarksStore::createBookmark(const std::filesystem::path& url) const {
    // Held until the data has been made, as the local is destroyed only after the return value is
    // built.
    platform::SecurityScopedAccess access(url);
    return platform::createBookmarkData(url);
}

// The names list and the sources map are shared by every process that keeps bookmarks
// (intents run side by side): each change is made to the values stored now, under the
// suite's lock, so bookmarks made at the same time never drop each other from the list.
void FileBookmarksStore::setBookmark(const BookmarkData& data, const std::string& name, FileBookmarkSource source) {
    store_.updateValues([&](DefaultsDictionary& values) {
        // Written before the name is looked up, so setting an existing bookmark replaces its data.
        // The return below then leaves the list and the recorded source as they were: a hostApp
        // bookmark set again with siriIntent stays hostApp.
        values.insert_or_assign(dataKey(name), DefaultsValue(platform::DefaultsData(data)));
        auto names = namesIn(valueIn(values, namesKey()));
        if (containsIgnoringCase(names, name)) return true;
        names.push_back(name);
        values.insert_or_assign(namesKey(), DefaultsValue::stringArray(names));
        auto sources = sourcesIn(valueIn(values, sourcesKey()));
        sources[dataKey(name)] = source;
        values.insert_or_assign(sourcesKey(), encodedSources(sources));
        return true;
    }, bookmarkShape());
}

std::optional<BookmarkData> FileBookmarksStore::bookmark(const std::string& name) const {
    return store_.data(dataKey(name));
}

void FileBookmarksStore::removeBookmark(const std::string& name) {
    store_.updateValues([&](DefaultsDictionary& values) {
        values.erase(dataKey(name));
        auto wanted = lowercased(name);
        auto names = namesIn(valueIn(values, namesKey()));
        // Drops every spelling of the name that differs only in case, the same match
        // bookmarkExists uses.
        std::erase_if(names, [&](const std::string& stored) { return lowercased(stored) == wanted; });
        values.insert_or_assign(namesKey(), DefaultsValue::stringArray(names));
        auto sources = sourcesIn(valueIn(values, sourcesKey()));
        sources.erase(dataKey(name));
        values.insert_or_assign(sourcesKey(), encodedSources(sources));
        return true;
    }, bookmarkShape());
}

// None means that no data is stored under the name. Otherwise the answer has `info` when the item
// could be read, `missingItem` when it is gone, and neither when resolving, renewing or reading
// failed in another way.
std::optional<ResolvedBookmark> FileBookmarksStore::resolveBookmark(const std::string& name) {
    auto data = bookmark(name);
    if (!data) return std::nullopt;
    auto bookmarkSource = source(name);
    ResolvedBookmark resolved{name, bookmarkSource, std::nullopt, std::nullopt};
    platform::ResolvedBookmarkData target;
    try {
        target = platform::resolveBookmarkData(*data);
    } catch (const platform::BookmarkedItemMissingError& missing) {
        resolved.missingItem = missing.path();
        return resolved;
    } catch (const std::exception&) {
        return resolved;
    }
    std::optional<ItemDetails> details;
    {
        // One access covers both renewing the data and reading the details, and ends before the
        // answer is put together.
        platform::SecurityScopedAccess access(target.path);
        if (target.isStale) {
            try {
                // Makes new data from the path just found and stores it under the same name. As
                // the name is normally listed already, this replaces the data alone.
                setBookmark(createBookmark(target.path), name, bookmarkSource);
            } catch (const std::exception&) {
                return resolved;
            }
        }
        details = readDetails(target.path);
    }
    if (!details) return resolved;
    resolved.info = ResolvedBookmark::Info{target.path, details->localizedName, details->name, details->isDirectory};
    return resolved;
}

// Works on data that need not be stored yet, so stale data is not renewed here. None when the item
// cannot be found or queried.
std::optional<std::string> FileBookmarksStore::suggestedNameFromBookmark(const BookmarkData& data) const {
    platform::ResolvedBookmarkData target;
    try {
        target = platform::resolveBookmarkData(data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto details = readDetails(target.path);
    if (!details) return std::nullopt;
    if (details->localizedName) return details->localizedName;
    if (details->name) return details->name;
    // The last resort when the query gave neither name: "/a/notes.js" gives "notes.js".
    return target.path.filename().string();
}

}  // namespace velmora

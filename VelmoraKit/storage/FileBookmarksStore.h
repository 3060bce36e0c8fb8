#pragma once
// Named bookmarks of files and folders outside the app's storage, in the app group's
// defaults so the app, its extensions and scripts share them. Each records the source
// that made it (the app or the create-bookmark intent).

#include "platform/UserDefaults.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class FileBookmarkSource { hostApp, siriIntent };
std::string rawValue(FileBookmarkSource source);
std::optional<FileBookmarkSource> fileBookmarkSourceFromRawValue(const std::string& raw);

struct ResolvedBookmark {
    struct Info {
        std::filesystem::path url;
        std::optional<std::string> localizedFileName;
        std::optional<std::string> fileName;
        bool isDirectory = false;
    };
    std::string name;
    FileBookmarkSource source = FileBookmarkSource::hostApp;
    // Present for a bookmark that resolved; none for one that no longer does.
    std::optional<Info> info;
    // Where the item was, for one that is neither there nor renamed in its folder any more.
    std::optional<std::filesystem::path> missingItem;
    bool isValid() const { return info.has_value(); }
};

using BookmarkData = std::vector<std::uint8_t>;

class FileBookmarksStore {
public:
    // Opens the app group's suite and loads the names and sources.
    FileBookmarksStore();

    void refresh();
    const std::vector<std::string>& bookmarkNames() const { return bookmarkNames_; }
    FileBookmarkSource source(const std::string& bookmarkName) const;
    // Ignoring letter case, against the stored names.
    bool bookmarkExists(const std::string& name) const;
    // Throws platform::BookmarkDataError for an item that does not exist.
    BookmarkData createBookmark(const std::filesystem::path& url) const;
    void setBookmark(const BookmarkData& data, const std::string& name, FileBookmarkSource source);
    std::optional<BookmarkData> bookmark(const std::string& name) const;
    void removeBookmark(const std::string& name);
    std::optional<ResolvedBookmark> resolveBookmark(const std::string& name);
    std::optional<std::string> suggestedNameFromBookmark(const BookmarkData& data) const;

    std::vector<std::string> loadBookmarkNames() const;
    std::map<std::string, FileBookmarkSource> loadBookmarkSources() const;

    // Bundle identifier + ".FileBookmarksStore." + the rest.
    static std::string namesKey();
    static std::string sourcesKey();
    static std::string dataKey(const std::string& name);

private:
    platform::UserDefaults store_;
    std::vector<std::string> bookmarkNames_;
    std::map<std::string, FileBookmarkSource> sources_;
};

}  // namespace velmora

#pragma once
// The app's search index: one item per script ("openscript-<document identifier>",
// its name, its icon as a 180-point PNG), kept in the app group under
// "Library/SearchIndex/" so the search provider (and any other process) reads what the
// app last wrote. Every change of the script list rebuilds the whole index on a serial
// background queue; each call's delete-and-index runs as one step, so the steps of two
// calls never interleave.

#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/OperationQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct SearchableItem {
    std::string uniqueIdentifier;
    std::string domainIdentifier;
    std::string title;
    std::optional<std::filesystem::path> thumbnail;  // PNG file, none when the icon could not be drawn
    friend bool operator==(const SearchableItem&, const SearchableItem&) = default;
};

// The index on disk.
class SearchIndex {
public:
    static std::filesystem::path defaultFolder();  // <app group>/Library/SearchIndex
    explicit SearchIndex(std::filesystem::path folder = defaultFolder());

    // Items as last written; none when there is no readable index.
    std::vector<SearchableItem> items() const;
    // Deletes every item of the app (all domains) and their thumbnails. Throws
    // std::filesystem::filesystem_error.
    void deleteAllItems();
    // Writes the items, replacing the index atomically. Throws std::runtime_error.
    void indexItems(const std::vector<SearchableItem>& items);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

class SpotlightIndexer {
public:
    static std::string scriptDomain();  // bundle identifier + ".SpotlightIndexer.ScriptDomain"

    explicit SpotlightIndexer(SearchIndex index = SearchIndex());
    ~SpotlightIndexer();

    // Replaces the whole index with one item per script; returns at once.
    void reindex(const std::vector<FileRepresentationPtr>& fileRepresentations);
    // Waits until every queued reindex has run (tests, shutdown).
    void waitUntilIdle();

    // What one script's item holds, read on the caller's thread.
    struct ScriptSnapshot {
        std::int64_t documentIdentifier;
        std::string fileName;
        Color::Components iconColor;
        std::string glyphUnicode;
    };
    static ScriptSnapshot snapshot(const FileRepresentation& file);
    // Draws the thumbnail into the index folder and builds the item.
    SearchableItem makeSearchableItem(const ScriptSnapshot& script) const;

private:
    SearchIndex index_;
    platform::OperationQueue queue_;
};

}  // namespace velmora

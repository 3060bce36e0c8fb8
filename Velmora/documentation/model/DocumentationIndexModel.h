#pragma once
// What the documentation index screen shows, without widgets: the letter sections or,
// while searching, one section of matches; the rows' texts; the letter index; which
// page an initial display opens. Searches run on the search updater's worker thread,
// the table reads on the main thread: the worker keeps its own list (the one a
// refinement narrows) under a lock and hands each result to the main thread, which
// alone owns what the table shows.

#include "Velmora/documentation/model/DocumentationIndex.h"
#include "Velmora/documentation/model/DocumentationInitialDisplay.h"

#include <mutex>

namespace velmora {

// The texts of one index row; a text that is absent hides its label.
struct DocumentationIndexRowContent {
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> summary;
    std::optional<std::string> deprecation;
};
DocumentationIndexRowContent documentationIndexRowContent(const DocumentationIndexEntry& entry);
// The deprecation line of an entry: with a message when `withMessage` and one exists.
std::string documentationDeprecationText(const DocumentationDeprecation& deprecation, bool withMessage);

// The worker side of the search: the entries searched and the last result list.
class DocumentationSearch {
public:
    void setEntries(std::shared_ptr<const std::vector<DocumentationIndexEntry>> entries);
    // A refinement narrows the previous result; any other query searches every entry.
    std::vector<DocumentationIndexEntry> search(const std::string& query, bool isRefinement, bool showsDeprecatedAPIs);
    // The main thread recomputed the shown result (a settings change): later refinements narrow it.
    void replaceResult(std::vector<DocumentationIndexEntry> result);
    void clear();

private:
    std::mutex mutex_;
    std::shared_ptr<const std::vector<DocumentationIndexEntry>> entries_;
    std::vector<DocumentationIndexEntry> result_;
};

class DocumentationIndexModel {
public:
    void setParserResult(DocumentationIndexParserResult result);
    bool hasLoadedIndex() const { return parserResult_.has_value(); }
    const std::optional<DocumentationIndexParserResult>& parserResult() const { return parserResult_; }

    // The shown groups for the setting, and (in search mode with text) the matches again.
    void reloadContent(bool showsDeprecatedAPIs, const std::optional<std::string>& activeSearchText);
    void setSearchActive(bool active) { searchActive_ = active; }
    bool isSearchActive() const { return searchActive_; }
    void setSearchResult(std::vector<DocumentationIndexEntry> result) { searchResult_ = std::move(result); }
    const std::vector<DocumentationIndexEntry>& searchResult() const { return searchResult_; }
    const std::vector<DocumentationIndexEntryGroup>& rootGroups() const { return rootGroups_; }

    std::size_t numberOfSections() const;
    std::size_t numberOfRows(std::size_t section) const;
    std::optional<DocumentationIndexEntry> entry(std::size_t section, std::size_t row) const;
    // The header of a section: the group's letter; none in search mode.
    std::optional<std::string> sectionHeader(std::size_t section) const;
    // A to Z outside search mode, nothing in it.
    std::vector<std::string> sectionIndexTitles() const;
    // The last section whose letter is `title`; -1 when none.
    int sectionForSectionIndexTitle(const std::string& title) const;

    // The guide listed above the letter sections outside search mode: the first entry whose
    // subtitle is "Guide" (the generated Getting Started page). It is no root entry, so
    // it sorts under no letter, and a search finds it like any other entry.
    std::optional<DocumentationIndexEntry> guideEntry() const;
    // Whether the screen says that nothing matches: in search mode, with text typed, once
    // the index has loaded and the result is empty.
    bool showsNoResults(const std::string& searchText) const;

    // The entry an initial display opens, and the member it names; none without a loaded
    // index or a matching title.
    struct InitialDisplayTarget {
        DocumentationIndexEntry entry;
        std::optional<std::string> methodOrPropertyName;
    };
    std::optional<InitialDisplayTarget> initialDisplayTarget(const DocumentationInitialDisplay& display) const;

private:
    std::optional<DocumentationIndexParserResult> parserResult_;
    std::vector<DocumentationIndexEntryGroup> rootGroups_;
    std::vector<DocumentationIndexEntry> searchResult_;
    bool searchActive_ = false;
};

}  // namespace velmora

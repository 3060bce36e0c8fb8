/*
 * Holds what the index screen lists and answers the table's questions about it.
 * DocumentationSearch guards its own entries and last result with a mutex, while
 * DocumentationIndexModel has no lock and must stay on one thread. In the model, setParserResult
 * stores a finished load, reloadContent derives the shown groups and matches from it, and the
 * section and row methods read those, with searchActive_ choosing between the two. After a new
 * parser result or a changed deprecation setting, reloadContent therefore has to run before the
 * table is read.
 */
#include "Velmora/documentation/model/DocumentationIndexModel.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

std::string documentationDeprecationText(const DocumentationDeprecation& deprecation, bool withMessage) {
    if (withMessage && deprecation.message)
        return localizedFormat(Localizable::documentationDeprecationWithMessageFormat(), {deprecation.version, *deprecation.message});
    return localizedFormat(Localizable::documentationDeprecationFormat(), {deprecation.version});
}

DocumentationIndexRowContent documentationIndexRowContent(const DocumentationIndexEntry& entry) {
    DocumentationIndexRowContent content{entry.title, entry.subtitle, entry.summary, std::nullopt};
    // The list names only the version; the page shows the message.
    if (entry.deprecation) content.deprecation = documentationDeprecationText(*entry.deprecation, false);
    return content;
}

// Leaves result_ as it is, so the first search over new entries must not be a refinement, or it
// would narrow matches taken from the old ones.
void DocumentationSearch::setEntries(std::shared_ptr<const std::vector<DocumentationIndexEntry>> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

std::vector<DocumentationIndexEntry> DocumentationSearch::search(const std::string& query, bool isRefinement,
                                                                 bool showsDeprecatedAPIs) {
    std::lock_guard lock(mutex_);
    static const std::vector<DocumentationIndexEntry> none;
    // A refinement can drop entries but not regain them: going from "al" to "ale" may narrow,
    // while a shorter query, or turning deprecated entries on, needs a full search. Before
    // setEntries the empty list stands in.
    const auto& source = isRefinement ? result_ : (entries_ ? *entries_ : none);
    // The matches are built in a new vector before the assignment, so the source may be result_
    // itself.
    result_ = searchDocumentationIndex(query, showsDeprecatedAPIs, source);
    return result_;
}

void DocumentationSearch::replaceResult(std::vector<DocumentationIndexEntry> result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

// The entries stay, but a refinement after this finds nothing until a full search or replaceResult
// fills the list again.
void DocumentationSearch::clear() {
    std::lock_guard lock(mutex_);
    result_.clear();
}

// allEntries must not be null, since the methods below dereference it once a result is stored.
void DocumentationIndexModel::setParserResult(DocumentationIndexParserResult result) { parserResult_ = std::move(result); }

// Starts from the stored parser result, not from what is shown, so deprecated entries return when
// the setting is turned back on. searchActive_ is neither read nor changed here.
void DocumentationIndexModel::reloadContent(bool showsDeprecatedAPIs, const std::optional<std::string>& activeSearchText) {
    if (activeSearchText && !activeSearchText->empty() && parserResult_)
        searchResult_ = searchDocumentationIndex(*activeSearchText, showsDeprecatedAPIs, *parserResult_->allEntries);
    else
        searchResult_.clear();
    if (!parserResult_)
        rootGroups_.clear();
    else
        rootGroups_ = showsDeprecatedAPIs ? parserResult_->rootGroups : removingDeprecatedEntries(parserResult_->rootGroups);
}

std::size_t DocumentationIndexModel::numberOfSections() const { return searchActive_ ? 1 : rootGroups_.size(); }

std::size_t DocumentationIndexModel::numberOfRows(std::size_t section) const {
    if (searchActive_) return section == 0 ? searchResult_.size() : 0;
    return section < rootGroups_.size() ? rootGroups_[section].entries.size() : 0;
}

std::optional<DocumentationIndexEntry> DocumentationIndexModel::entry(std::size_t section, std::size_t row) const {
    if (searchActive_) {
        if (section != 0 || row >= searchResult_.size()) return std::nullopt;
        return searchResult_[row];
    }
    if (section >= rootGroups_.size() || row >= rootGroups_[section].entries.size()) return std::nullopt;
    return rootGroups_[section].entries[row];
}

std::optional<std::string> DocumentationIndexModel::sectionHeader(std::size_t section) const {
    if (searchActive_ || section >= rootGroups_.size()) return std::nullopt;
    return rootGroups_[section].letter;
}

std::vector<std::string> DocumentationIndexModel::sectionIndexTitles() const {
    std::vector<std::string> titles;
    if (searchActive_) return titles;
    for (char letter = 'A'; letter <= 'Z'; ++letter) titles.emplace_back(1, letter);
    return titles;
}

// The loop has no early exit, so a later group with the same letter wins. With groups A, C and D,
// "C" gives 1 and "B" gives -1.
int DocumentationIndexModel::sectionForSectionIndexTitle(const std::string& title) const {
    int found = -1;
    for (size_t i = 0; i < rootGroups_.size(); ++i)
        if (rootGroups_[i].letter == title) found = int(i);
    return found;
}

std::optional<DocumentationIndexEntry> DocumentationIndexModel::guideEntry() const {
    if (searchActive_ || !parserResult_) return std::nullopt;
    for (const auto& entry : *parserResult_->allEntries)
        if (!entry.isRootEntry && entry.subtitle == "Guide") return entry;
    return std::nullopt;
}

bool DocumentationIndexModel::showsNoResults(const std::string& searchText) const {
    return searchActive_ && parserResult_ && !searchText.empty() && searchResult_.empty();
}

// Searches the full list, so a target is found even when search mode or the deprecation setting
// keeps it off the table. The member name is passed on as given, without checking that the page
// has it.
std::optional<DocumentationIndexModel::InitialDisplayTarget> DocumentationIndexModel::initialDisplayTarget(
    const DocumentationInitialDisplay& display) const {
    if (!parserResult_) return std::nullopt;
    auto entry = entryForBridgeName(*parserResult_->allEntries, display.bridgeName);
    if (!entry) return std::nullopt;
    InitialDisplayTarget target{*entry, std::nullopt};
    if (display.kind == DocumentationInitialDisplay::Kind::methodOrProperty) target.methodOrPropertyName = display.methodOrPropertyName;
    return target;
}

}  // namespace velmora

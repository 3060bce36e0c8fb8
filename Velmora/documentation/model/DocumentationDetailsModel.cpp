/*
 * Answers by section and row number what a documentation page shows. install() keeps the whole
 * page in loaded_, and updateActive() derives active_ from it, which the queries for sections,
 * rows and the link target then read. The two free functions at the end gather the texts of a page
 * or a nested entry for its cell.
 */
#include "Velmora/documentation/model/DocumentationDetailsModel.h"

#include "Velmora/documentation/model/DocumentationIndexModel.h"
#include "Velmora/documentation/model/DocumentationInitialDisplay.h"
#include "Velmora/documentation/model/DocumentationText.h"

namespace velmora {

void DocumentationDetailsModel::install(DocumentationDetails page, bool showsDeprecatedAPIs) {
    loaded_ = std::move(page);
    updateActive(showsDeprecatedAPIs);
}

void DocumentationDetailsModel::updateActive(bool showsDeprecatedAPIs) {
    // Filtering starts from the whole page each time, so entries removed earlier come back when
    // the setting is turned on again. The assignment replaces active_, so pointers handed out by
    // info(), nestedDetails() or initialDisplayTarget() must not be kept across it.
    if (!loaded_)
        active_.reset();
    else
        active_ = showsDeprecatedAPIs ? *loaded_ : loaded_->removingDeprecatedDetails();
}

std::size_t DocumentationDetailsModel::numberOfSections() const {
    // Without a page there is not even a header section.
    if (!active_) return 0;
    return 1 + active_->infoSections.size() + active_->detailsSections.size();
}

DocumentationDetailsModel::RowKind DocumentationDetailsModel::rowKind(std::size_t section) const {
    if (section == 0 || !active_) return RowKind::header;
    // The upper end is not checked: a section past the last one also counts as nestedDetails,
    // which is why the other queries compare with numberOfSections() first.
    return section - 1 < active_->infoSections.size() ? RowKind::info : RowKind::nestedDetails;
}

std::size_t DocumentationDetailsModel::numberOfRows(std::size_t section) const {
    if (section >= numberOfSections()) return 0;
    if (section == 0) return 1;
    const size_t infos = active_->infoSections.size();
    if (section - 1 < infos) return active_->infoSections[section - 1].infos.size();
    // With 2 info sections, section 3 is the first with nested entries: 3 - 1 - 2 = 0.
    return active_->detailsSections[section - 1 - infos].details.size();
}

std::optional<std::string> DocumentationDetailsModel::sectionTitle(std::size_t section) const {
    if (section == 0 || section >= numberOfSections()) return std::nullopt;
    const size_t infos = active_->infoSections.size();
    if (section - 1 < infos) return active_->infoSections[section - 1].title;
    return active_->detailsSections[section - 1 - infos].title;
}

const DocumentationInfo* DocumentationDetailsModel::info(std::size_t section, std::size_t row) const {
    if (section == 0 || section >= numberOfSections() || rowKind(section) != RowKind::info) return nullptr;
    const auto& infos = active_->infoSections[section - 1].infos;
    return row < infos.size() ? &infos[row] : nullptr;
}

const DocumentationDetails* DocumentationDetailsModel::nestedDetails(std::size_t section, std::size_t row) const {
    if (section == 0 || section >= numberOfSections() || rowKind(section) != RowKind::nestedDetails) return nullptr;
    const auto& details = active_->detailsSections[section - 1 - active_->infoSections.size()].details;
    return row < details.size() ? &details[row] : nullptr;
}

std::optional<std::string> DocumentationDetailsModel::rowCopyText(std::size_t section, std::size_t row) const {
    // Each lookup checks the section's kind, so at most one of them finds an item, and the header
    // row falls through to none.
    if (const auto* item = info(section, row)) return item->copyDecleration;
    if (const auto* entry = nestedDetails(section, row)) return entry->copyDecleration;
    return std::nullopt;
}

const DocumentationDetails* DocumentationDetailsModel::initialDisplayTarget(const std::string& methodOrPropertyName) const {
    if (!active_) return nullptr;
    const std::string wanted = initialDisplayMemberName(methodOrPropertyName);
    // Only the entry's name is folded here, so the wanted name has to be in folded form already.
    // The first match wins.
    for (const auto& section : active_->detailsSections)
        for (const auto& entry : section.details)
            if (documentation::folded(entry.shortName) == wanted) return &entry;
    return nullptr;
}

DocumentationHeaderContent documentationHeaderContent(const DocumentationDetails& page) {
    // The values are matched to the fields by position, so their order must follow the struct. The
    // empty value holds the place of the deprecation text, and any characteristic at all marks the
    // page as read-only.
    DocumentationHeaderContent content{page.headline, page.shortName, page.subtitle, page.summary, page.description,
                                       page.decleration, page.copyDecleration, std::nullopt, !page.characteristics.empty()};
    if (page.deprecation) content.deprecation = documentationDeprecationText(*page.deprecation, true);
    return content;
}

DocumentationNestedRowContent documentationNestedRowContent(const DocumentationDetails& entry) {
    DocumentationNestedRowContent content{entry.longName, entry.subtitle, entry.summary, std::nullopt, !entry.characteristics.empty()};
    if (entry.deprecation) content.deprecation = documentationDeprecationText(*entry.deprecation, true);
    return content;
}

}  // namespace velmora

#pragma once
// What a documentation page shows, without widgets: section 0 is the header row, then
// the info sections, then the sections of nested entries; which member an initial
// display opens; when the bar's title shows.

#include "Velmora/documentation/model/DocumentationPage.h"

namespace velmora {

class DocumentationDetailsModel {
public:
    // Installs the obtained page and filters it for the setting.
    void install(DocumentationDetails page, bool showsDeprecatedAPIs);
    // Filters the obtained page again (the setting changed).
    void updateActive(bool showsDeprecatedAPIs);
    const std::optional<DocumentationDetails>& loaded() const { return loaded_; }
    const std::optional<DocumentationDetails>& active() const { return active_; }

    enum class RowKind { header, info, nestedDetails };
    std::size_t numberOfSections() const;
    std::size_t numberOfRows(std::size_t section) const;
    RowKind rowKind(std::size_t section) const;
    // The section's title; none for section 0 and out of range.
    std::optional<std::string> sectionTitle(std::size_t section) const;
    const DocumentationInfo* info(std::size_t section, std::size_t row) const;
    const DocumentationDetails* nestedDetails(std::size_t section, std::size_t row) const;
    // The text the row's Copy puts on the clipboard: never for the header row (it has
    // its own), else the info's or nested entry's copy text.
    std::optional<std::string> rowCopyText(std::size_t section, std::size_t row) const;
    double headerHeight(std::size_t section) const { return section == 0 ? 0 : 30; }
    double footerHeight(std::size_t section) const { return section + 1 >= numberOfSections() ? 0 : 10; }

    // The first nested entry, section by section, whose folded short name equals the
    // member name read from a link; searched on the active page only.
    const DocumentationDetails* initialDisplayTarget(const std::string& methodOrPropertyName) const;

    // The bar's title shows once the header has scrolled past 50 points.
    static bool showsTitle(double verticalOffset) { return verticalOffset > 50; }

private:
    std::optional<DocumentationDetails> loaded_, active_;
};

// The texts of the header cell, the info rows and the nested rows.
struct DocumentationHeaderContent {
    std::string headline, name;
    std::optional<std::string> subtitle, summary, description, decleration, copyDecleration, deprecation;
    bool showsReadOnly = false;
};
DocumentationHeaderContent documentationHeaderContent(const DocumentationDetails& page);

struct DocumentationNestedRowContent {
    std::string title;
    std::optional<std::string> subtitle, summary, deprecation;
    bool showsReadOnly = false;
};
DocumentationNestedRowContent documentationNestedRowContent(const DocumentationDetails& entry);

}  // namespace velmora

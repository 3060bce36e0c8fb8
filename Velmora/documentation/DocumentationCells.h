#pragma once
// The rows of the documentation screens. Each only builds and lays out its labels;
// the screens fill them from their models' row contents. A text that is absent hides
// its label, which then takes no room.

#include "Velmora/documentation/model/DocumentationDetailsModel.h"
#include "Velmora/documentation/model/DocumentationIndexModel.h"

#include <gtkmm.h>

namespace velmora {

// One index entry: title, subtitle, summary, deprecation, and a disclosure mark.
Gtk::ListBoxRow* makeDocumentationIndexCell(const DocumentationIndexRowContent& content);
// The letter above a group; neither selectable nor activatable.
Gtk::ListBoxRow* makeDocumentationIndexHeaderView(const std::string& letter);

// The first row of a page. `onCopy` is called when the declaration box is clicked or
// long-pressed and the page has a copy text.
Gtk::ListBoxRow* makeDocumentationDetailsHeaderCell(const DocumentationHeaderContent& content,
                                                     const std::optional<std::string>& descriptionMarkup,
                                                     std::function<void(Gtk::Widget& anchor)> onCopy);
Gtk::ListBoxRow* makeDocumentationDetailsInfoCell(const DocumentationInfo& info);
Gtk::ListBoxRow* makeDocumentationDetailsNestedDetailsCell(const DocumentationNestedRowContent& content);
Gtk::ListBoxRow* makeDocumentationDetailsSectionHeaderView(const std::string& title);
// The empty gap below a section (10 points).
Gtk::ListBoxRow* makeDocumentationDetailsSectionFooterView();

}  // namespace velmora

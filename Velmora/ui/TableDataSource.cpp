/*
 * Hands out table cells stripped of what their previous row left on them. `install` must come
 * first: each getter goes through `installed`, takes a waiting cell or makes one, and passes it to
 * `resetCell`. The table pointer is not owned; destroy callbacks keep it from dangling, whichever
 * of the two objects goes first.
 */
#include "Velmora/ui/TableDataSource.h"

#include <algorithm>

namespace velmora::ui {

namespace {

void resetLabel(Gtk::Label& label, bool secondary, const std::vector<Glib::ustring>& ownClasses) {
    label.set_text("");
    // A colour or weight set through attributes or style classes goes; the style's own stay.
    gtk_label_set_attributes(label.gobj(), nullptr);
    for (const auto& css : label.get_css_classes())
        if (std::find(ownClasses.begin(), ownClasses.end(), css) == ownClasses.end()) label.remove_css_class(css);
    // Comes after the sweep, which drops this class too: a detail with "caption", "dim-label" and
    // "error" keeps "caption" alone, then gets "dim-label" back.
    if (secondary) label.add_css_class("dim-label");
    label.set_wrap(false);
    label.set_lines(1);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_xalign(0);
    label.set_justify(Gtk::Justification::LEFT);
    label.set_opacity(1.0);
}

}  // namespace

TableDataSource::~TableDataSource() {
    // Otherwise the table's destruction would call into a data source that no longer exists.
    if (tableView_) tableView_->remove_destroy_notify_callback(this);
}

void TableDataSource::install(SectionedTableView& tableView) {
    // The previous table must forget this object, or its later destruction would null the pointer
    // to the new one.
    if (tableView_) tableView_->remove_destroy_notify_callback(this);
    tableView_ = &tableView;
    // Forgotten when the table goes: a pointer to it would outlive it.
    tableView.add_destroy_notify_callback(this, [](sigc::notifiable* self) {
        static_cast<TableDataSource*>(self)->tableView_ = nullptr;
    });
}

SectionedTableView& TableDataSource::installed() {
    if (!tableView_) throw std::logic_error("The table data source has no table view installed.");
    return *tableView_;
}

TableCell& TableDataSource::cell(TableCellStyle style, const char* identifier) {
    SectionedTableView& table = installed();
    // A reused cell keeps the style it was made with; `style` applies only to a new one, so each
    // identifier has to stand for a single style.
    TableCell* cell = table.dequeueReusableCell(identifier);
    if (!cell) cell = Gtk::make_managed<TableCell>(style, identifier);
    resetCell(*cell);
    return *cell;
}

TableCell& TableDataSource::getDefaultTableViewCell() { return cell(TableCellStyle::defaultStyle, kDefaultIdentifier); }
TableCell& TableDataSource::getValue1TableViewCell() { return cell(TableCellStyle::value1, kValue1Identifier); }
TableCell& TableDataSource::getValue2TableViewCell() { return cell(TableCellStyle::value2, kValue2Identifier); }
TableCell& TableDataSource::getSubtitleTableViewCell() { return cell(TableCellStyle::subtitle, kSubtitleIdentifier); }

void TableDataSource::resetCell(TableCell& cell) {
    cell.setSelectionStyle(TableCellSelectionStyle::defaultStyle);
    cell.setAccessory(TableCellAccessory::none);
    // Setting the accessory to none leaves a widget of the row's own in place; this takes it out.
    cell.setAccessoryView(nullptr);
    resetLabel(cell.textLabel(), false,
               cell.style() == TableCellStyle::value2 ? std::vector<Glib::ustring>{"table-cell-value2-title"}
                                                     : std::vector<Glib::ustring>{});
    if (auto* detail = cell.detailTextLabel())
        resetLabel(*detail, true,
                   cell.style() == TableCellStyle::subtitle ? std::vector<Glib::ustring>{"caption"} : std::vector<Glib::ustring>{});
}

}  // namespace velmora::ui

#include "Velmora/ui/TableCell.h"

#include "Velmora/ui/Screen.h"

namespace velmora::ui {

TableCell::TableCell(TableCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    add_css_class("table-cell");
    texts_.set_orientation(style == TableCellStyle::subtitle ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL);
    texts_.set_spacing(style == TableCellStyle::subtitle ? 2 : 8);
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    text_.set_ellipsize(Pango::EllipsizeMode::END);
    detail_.set_ellipsize(Pango::EllipsizeMode::END);
    switch (style) {
        case TableCellStyle::defaultStyle:
            text_.set_hexpand(true);
            texts_.append(text_);
            break;
        case TableCellStyle::value1:
            text_.set_hexpand(true);
            texts_.append(text_);
            texts_.append(detail_);
            break;
        case TableCellStyle::value2:
            // The title is a small label of a column of its own, aligned against the detail.
            text_.add_css_class("table-cell-value2-title");
            text_.set_size_request(90, -1);
            detail_.set_hexpand(true);
            texts_.append(text_);
            texts_.append(detail_);
            break;
        case TableCellStyle::subtitle:
            detail_.add_css_class("caption");
            texts_.append(text_);
            texts_.append(detail_);
            break;
    }
    // A screen reader names the row by its title, whatever row it shows now.
    text_.property_label().signal_changed().connect([this] { setAccessibleLabel(*this, text_.get_text()); });
    icon_.set_visible(false);
    line_.append(icon_);
    line_.append(texts_);
    accessoryImage_.set_visible(false);
    line_.append(accessoryImage_);
    line_.set_margin_start(12);
    line_.set_margin_end(12);
    line_.set_margin_top(10);
    line_.set_margin_bottom(10);
    set_child(line_);
    // The list sets a row's selected state to its own selection whenever the row is
    // shown: a checkmark is given back to the screen reader after that.
    signal_map().connect([this] { updateAccessory(); });
}

void TableCell::setIconName(const std::string& iconName) {
    icon_.set_from_icon_name(iconName);
    icon_.set_visible(!iconName.empty());
    // The title says what the row does; showing a widget makes it readable again.
    hideFromScreenReaders(icon_);
}

void TableCell::setAccessory(TableCellAccessory accessory) {
    accessory_ = accessory;
    updateAccessory();
}

void TableCell::setAccessoryView(Gtk::Widget* view) {
    if (accessoryView_ == view) return;
    if (accessoryView_) line_.remove(*accessoryView_);
    // A widget is in one row at a time: the row that had it lets go of it.
    for (Gtk::Widget* above = view ? view->get_parent() : nullptr; above; above = above->get_parent())
        if (auto* owner = dynamic_cast<TableCell*>(above)) {
            owner->setAccessoryView(nullptr);
            break;
        }
    accessoryView_ = view;
    if (view) {
        view->set_valign(Gtk::Align::CENTER);
        line_.append(*view);
    }
    updateAccessory();
}

void TableCell::updateAccessory() {
    // A widget of the row's own takes the accessory's place.
    const bool mark = !accessoryView_ && accessory_ != TableCellAccessory::none;
    accessoryImage_.set_visible(mark);
    // GTK gives a widget it shows back to screen readers; the row says what the mark means.
    hideFromScreenReaders(accessoryImage_);
    if (accessory_ == TableCellAccessory::disclosureIndicator) accessoryImage_.set_from_icon_name("go-next-symbolic");
    if (accessory_ == TableCellAccessory::checkmark) accessoryImage_.set_from_icon_name("object-select-symbolic");
    // A checkmark is the row's state for a screen reader.
    if (accessory_ == TableCellAccessory::checkmark)
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
    else
        gtk_accessible_reset_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
}

void TableCell::setSelectionStyle(TableCellSelectionStyle style) {
    selectionStyle_ = style;
    if (style == TableCellSelectionStyle::none) add_css_class("no-selection-highlight");
    else remove_css_class("no-selection-highlight");
}

}  // namespace velmora::ui

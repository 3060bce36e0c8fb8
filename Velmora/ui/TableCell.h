#pragma once
// A row of a settings-style table in one of the four standard styles:
//
//   defaultStyle  a title
//   value1        the title on the left, the detail on the right, dimmed
//   value2        a small accent-coloured title, right-aligned in a column of its own,
//                 then the detail
//   subtitle      the title with the detail below it, dimmed
//
// and an accessory at the end: none, a disclosure arrow, a checkmark, or a widget of
// the row's own (a switch). Rows of one table are reused (see SectionedTableView), so whoever
// fills a row sets everything its row needs; TableDataSource::resetCell gives a plain one.

#include <gtkmm.h>

#include <string>

namespace velmora::ui {

enum class TableCellStyle { defaultStyle, value1, value2, subtitle };
enum class TableCellAccessory { none, disclosureIndicator, checkmark };
// Whether a pressed row lights up while it is pressed.
enum class TableCellSelectionStyle { none, defaultStyle };

class TableCell : public Gtk::ListBoxRow {
public:
    TableCell(TableCellStyle style, std::string reuseIdentifier);

    TableCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    Gtk::Label& textLabel() { return text_; }
    // An icon before the title (hidden until it is given one).
    void setIconName(const std::string& iconName);
    // Null for the default style, which has no detail.
    Gtk::Label* detailTextLabel() { return style_ == TableCellStyle::defaultStyle ? nullptr : &detail_; }

    TableCellAccessory accessory() const { return accessory_; }
    void setAccessory(TableCellAccessory accessory);
    // A widget in place of the accessory (owned by the caller, or managed); null for none.
    Gtk::Widget* accessoryView() const { return accessoryView_; }
    void setAccessoryView(Gtk::Widget* view);

    TableCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableCellSelectionStyle style);

    // Which section of its table the row is in (set by the table).
    int section() const { return section_; }
    void setSection(int section) { section_ = section; }

private:
    void updateAccessory();

    const TableCellStyle style_;
    const std::string reuseIdentifier_;
    Gtk::Box line_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box texts_;
    Gtk::Label text_, detail_;
    Gtk::Image icon_;
    Gtk::Image accessoryImage_;
    Gtk::Widget* accessoryView_ = nullptr;
    TableCellAccessory accessory_ = TableCellAccessory::none;
    TableCellSelectionStyle selectionStyle_ = TableCellSelectionStyle::defaultStyle;
    int section_ = 0;
};

}  // namespace velmora::ui

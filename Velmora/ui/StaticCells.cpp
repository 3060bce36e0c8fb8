/*
 * Sets up table cells that carry a fixed control or mark: a checkmark, an arrow, a stepper, a
 * switch, segments or a button. Most constructors reset the cell to its plain style first and then
 * apply their own settings, an order to keep so that the reset cannot undo them. Cells whose
 * control does the work turn off row selection and activation. The segmented control reports only
 * the user's changes, holding back its signal while code sets the selection.
 */
#include "Velmora/ui/StaticCells.h"

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/TableDataSource.h"

namespace velmora {

StaticCheckmarkCell::StaticCheckmarkCell(ui::TableCellStyle style, std::string reuseIdentifier)
    : ui::TableCell(style, std::move(reuseIdentifier)) {
    // A plain row of its style to start from (its labels' looks), then the cell's own.
    ui::TableDataSource::resetCell(*this);
    setSelectionStyle(ui::TableCellSelectionStyle::none);
    setAccessory(ui::TableCellAccessory::none);
}

// The stored flag must match the accessory shown, because an unchanged value returns before the
// accessory is touched.
void StaticCheckmarkCell::setShowsCheckmark(bool shows) {
    if (shows == showsCheckmark_) return;
    showsCheckmark_ = shows;
    setAccessory(shows ? ui::TableCellAccessory::checkmark : ui::TableCellAccessory::none);
}

StaticDisclosureIndicatorCell::StaticDisclosureIndicatorCell(ui::TableCellStyle style, std::string reuseIdentifier)
    : ui::TableCell(style, std::move(reuseIdentifier)) {
    ui::TableDataSource::resetCell(*this);
    setAccessory(ui::TableCellAccessory::disclosureIndicator);
}

// Unlike the checkmark's setter, this one sets the accessory at every call, even when the value is
// the same.
void StaticDisclosureIndicatorCell::setShowsDisclosureIndicator(bool shows) {
    showsDisclosureIndicator_ = shows;
    setAccessory(shows ? ui::TableCellAccessory::disclosureIndicator : ui::TableCellAccessory::none);
}

void StaticDisclosureIndicatorCell::setTitleHasButtonColor(bool buttonColor) {
    if (buttonColor == titleHasButtonColor_) return;
    titleHasButtonColor_ = buttonColor;
    // A style class, not a fixed colour: the title follows the accent of the theme in use.
    if (buttonColor) textLabel().add_css_class("accent-title");
    else textLabel().remove_css_class("accent-title");
}

StaticStepperCell::StaticStepperCell() : ui::TableCell(ui::TableCellStyle::defaultStyle, "StaticStepperCell") {
    ui::TableDataSource::resetCell(*this);
    setSelectionStyle(ui::TableCellSelectionStyle::none);
    set_activatable(false);
    value_.add_css_class("dim-label");
    decrement_.set_icon_name("list-remove-symbolic");
    increment_.set_icon_name("list-add-symbolic");
    stepper_.add_css_class("linked");
    stepper_.append(decrement_);
    stepper_.append(increment_);
    controls_.append(value_);
    controls_.append(stepper_);
    // The value label and the linked buttons go in as one box, since the cell takes a single
    // accessory view.
    setAccessoryView(&controls_);
}

StaticSwitchCell::StaticSwitchCell() : ui::TableCell(ui::TableCellStyle::defaultStyle, "StaticSwitchCell") {
    ui::TableDataSource::resetCell(*this);
    setSelectionStyle(ui::TableCellSelectionStyle::none);
    set_activatable(false);
    setAccessoryView(&switch_);
    // The switch has no text of its own, so a screen reader is given the row's title. The title is
    // set after construction and may change, hence the handler instead of a single call here.
    textLabel().property_label().signal_changed().connect([this] { ui::setAccessibleLabel(switch_, textLabel().get_text()); });
}

SegmentedControl::SegmentedControl() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) { add_css_class("linked"); }

// Replaces all segments. The old buttons leave the box before their pointers are cleared, and the
// new ones start with none active, so a selection has to be set again afterwards.
void SegmentedControl::setSegments(const std::vector<Glib::ustring>& titles) {
    while (auto* child = get_first_child()) remove(*child);
    buttons_.clear();
    Gtk::ToggleButton* first = nullptr;
    for (const auto& title : titles) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(title);
        // Joining the first button's group makes the segments exclusive: turning one on turns the
        // others off.
        if (first) button->set_group(*first);
        else first = button;
        // Moving from segment 0 to 1 toggles both buttons, one off and one on. Only the one that
        // became active emits, so listeners hear of the change once.
        button->signal_toggled().connect([this, button] {
            if (!updating_ && button->get_active()) valueChanged_.emit();
        });
        append(*button);
        buttons_.push_back(button);
    }
}

// Read from the buttons themselves, so there is no stored index to keep in step; nullopt means
// that none is active.
std::optional<std::size_t> SegmentedControl::selectedSegmentIndex() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->get_active()) return i;
    return std::nullopt;
}

// The guard spans the whole loop because every set_active that changes a button fires its toggled
// handler. With no index, or one past the end, all segments end up off.
void SegmentedControl::setSelectedSegmentIndex(std::optional<std::size_t> index) {
    updating_ = true;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->set_active(index && *index == i);
    updating_ = false;
}

StaticSegmentedControlCell::StaticSegmentedControlCell()
    : ui::TableCell(ui::TableCellStyle::defaultStyle, "StaticSegmentedControlCell") {
    ui::TableDataSource::resetCell(*this);
    setSelectionStyle(ui::TableCellSelectionStyle::none);
    set_activatable(false);
    setAccessoryView(&segments_);
    // As with the switch, the control takes its accessible name from the title each time that
    // changes.
    textLabel().property_label().signal_changed().connect([this] { ui::setAccessibleLabel(segments_, textLabel().get_text()); });
}

// The title is centred and held to a single line, so a long one does not make the row taller.
CenteredTitleCell::CenteredTitleCell(std::string reuseIdentifier)
    : ui::TableCell(ui::TableCellStyle::defaultStyle, std::move(reuseIdentifier)) {
    textLabel().set_xalign(0.5f);
    textLabel().set_justify(Gtk::Justification::CENTER);
    textLabel().set_lines(1);
    textLabel().set_single_line_mode(true);
}

StaticButtonDetailCell::StaticButtonDetailCell(std::string reuseIdentifier)
    : ui::TableCell(ui::TableCellStyle::defaultStyle, std::move(reuseIdentifier)) {
    textLabel().set_xalign(0.0f);
    // Keeps a gap between the title and the button at the row's end.
    textLabel().set_margin_end(15);
    setAccessoryView(&button_);
}

}  // namespace velmora

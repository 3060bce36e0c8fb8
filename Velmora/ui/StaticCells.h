#pragma once
// The rows settings-like screens share (settings, its pickers, the notification editor),
// each with one kind of control or mark: a checkmark, a disclosure arrow, a stepper, a
// switch, a segmented control, a centred title, or a title with a button. None stores a
// setting or reacts to its control: the screen that owns the row sets its texts and
// values and connects to the control.

#include "Velmora/ui/TableCell.h"

#include <vector>

namespace velmora {

// A choice among several: shows the checkmark while chosen. Pressing it does not light up.
class StaticCheckmarkCell : public ui::TableCell {
public:
    explicit StaticCheckmarkCell(ui::TableCellStyle style = ui::TableCellStyle::defaultStyle,
                                 std::string reuseIdentifier = "StaticCheckmarkCell");
    bool showsCheckmark() const { return showsCheckmark_; }
    void setShowsCheckmark(bool shows);

private:
    bool showsCheckmark_ = false;
};

// A row that leads somewhere: the disclosure arrow (by default), and a title drawn like a
// button when asked.
class StaticDisclosureIndicatorCell : public ui::TableCell {
public:
    explicit StaticDisclosureIndicatorCell(ui::TableCellStyle style = ui::TableCellStyle::value1,
                                           std::string reuseIdentifier = "StaticDisclosureIndicatorCell");
    bool showsDisclosureIndicator() const { return showsDisclosureIndicator_; }
    // Every assignment sets the accessory again, whatever it was changed to meanwhile.
    void setShowsDisclosureIndicator(bool shows);
    bool titleHasButtonColor() const { return titleHasButtonColor_; }
    // The title in the accent colour, which follows the theme's.
    void setTitleHasButtonColor(bool buttonColor);

private:
    bool showsDisclosureIndicator_ = true;
    bool titleHasButtonColor_ = false;
};

// A title, the value in the secondary colour, and a stepper: a button down and a button
// up, which the owner names, enables and connects.
class StaticStepperCell : public ui::TableCell {
public:
    StaticStepperCell();
    Gtk::Label& titleLabel() { return textLabel(); }
    Gtk::Label& valueLabel() { return value_; }
    Gtk::Button& decrementButton() { return decrement_; }
    Gtk::Button& incrementButton() { return increment_; }

private:
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label value_;
    Gtk::Box stepper_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button decrement_, increment_;
};

// A title and a switch the owner sets and connects.
class StaticSwitchCell : public ui::TableCell {
public:
    StaticSwitchCell();
    Gtk::Label& titleLabel() { return textLabel(); }
    Gtk::Switch& switchControl() { return switch_; }

private:
    Gtk::Switch switch_;
};

// A row of linked toggle buttons of which one is chosen at a time.
class SegmentedControl : public Gtk::Box {
public:
    SegmentedControl();
    void setSegments(const std::vector<Glib::ustring>& titles);
    std::size_t numberOfSegments() const { return buttons_.size(); }
    // None while no segment is chosen.
    std::optional<std::size_t> selectedSegmentIndex() const;
    // Chooses a segment without telling `signalValueChanged`.
    void setSelectedSegmentIndex(std::optional<std::size_t> index);
    // The user chose another segment.
    sigc::signal<void()>& signalValueChanged() { return valueChanged_; }

private:
    std::vector<Gtk::ToggleButton*> buttons_;
    sigc::signal<void()> valueChanged_;
    bool updating_ = false;
};

// A title and a segmented control the owner fills.
class StaticSegmentedControlCell : public ui::TableCell {
public:
    StaticSegmentedControlCell();
    Gtk::Label& titleLabel() { return textLabel(); }
    SegmentedControl& segmentedControl() { return segments_; }

private:
    SegmentedControl segments_;
};

// One title, centred within the row's margins on a single line.
class CenteredTitleCell : public ui::TableCell {
public:
    explicit CenteredTitleCell(std::string reuseIdentifier = "CenteredTitleCell");
    Gtk::Label& titleLabel() { return textLabel(); }
};

// A title at the leading edge and a button at the trailing edge, at least 15 points apart.
class StaticButtonDetailCell : public ui::TableCell {
public:
    explicit StaticButtonDetailCell(std::string reuseIdentifier = "StaticButtonDetailCell");
    Gtk::Label& titleLabel() { return textLabel(); }
    Gtk::Button& button() { return button_; }

private:
    Gtk::Button button_;
};

}  // namespace velmora

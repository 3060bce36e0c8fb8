#pragma once
// The editor settings: the font (a row that opens the font family picker), its size (a
// stepper from 12 to 22), line numbers, tabs or spaces and the width of a space indent,
// each written to the settings the moment it changes, above a live preview of a sample
// script. Every open editor follows the settings by itself.

#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorSettingsForm.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/ui/SectionedTableView.h"

#include <memory>

namespace velmora {

class EditorSettingsScreen : public ui::Screen {
public:
    EditorSettingsScreen();
    Gtk::Widget& view() override { return scroller_; }

    StaticDisclosureIndicatorCell& fontCell() { return *fontCell_; }
    Gtk::Label& fontSizeValueLabel() { return fontSizeCell_->valueLabel(); }
    Gtk::Button& fontSizeDecreaseButton() { return fontSizeCell_->decrementButton(); }
    Gtk::Button& fontSizeIncreaseButton() { return fontSizeCell_->incrementButton(); }
    Gtk::Switch& showLineNumbersSwitch() { return lineNumbersCell_->switchControl(); }
    SegmentedControl& indentationTypeControl() { return indentationCell_->segmentedControl(); }
    SegmentedControl& spacesIndentWidthControl() { return widthCell_->segmentedControl(); }
    EditorPreviewCell& previewCell() { return preview_.cell(); }

    // Font row, as the rows are configured and after every settings change.
    void refreshFontRow();

private:
    // The row's cell with its control set from the settings and connected to them.
    ui::TableCell* makeCell(EditorSettingsRow row);
    StaticSegmentedControlCell* makeSegmentedCell(EditorSettingsRow row);
    void stepFontSize(int direction);
    void refreshFontSizeValue();

    SettingsStore settingsStore_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    ui::SectionedTableView table_;
    // The rows, in order: the settings screens' static cells.
    StaticDisclosureIndicatorCell* fontCell_ = nullptr;
    StaticStepperCell* fontSizeCell_ = nullptr;
    StaticSwitchCell* lineNumbersCell_ = nullptr;
    StaticSegmentedControlCell* indentationCell_ = nullptr;
    StaticSegmentedControlCell* widthCell_ = nullptr;
    EditorPreviewSection preview_;
    platform::NotificationToken settingsNotificationToken_;
    std::shared_ptr<EditorSettingsScreen*> alive_ = std::make_shared<EditorSettingsScreen*>(this);
};

// Pushes the editor settings onto the stack (the settings screen's editor row).
void showEditorSettings(ui::NavigationStack& stack);

}  // namespace velmora

#pragma once
// The editor settings: the font (a row that opens the font family picker), its size (a
// stepper from 12 to 22), line numbers, tabs or spaces and the width of a space indent,
// each written to the settings the moment it changes, above a live preview of a sample
// script. Every open editor follows the settings by itself.

#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorSettingsForm.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/settings/StaticSettingsCells.h"
#include "Velmora/ui/TableView.h"

#include <memory>

namespace velmora {

class EditorSettingsScreen : public ui::Screen {
public:
    EditorSettingsScreen();
    Gtk::Widget& view() override { return scroller_; }

    ui::TableCell& fontCell() { return *fontCell_; }
    Gtk::Label& fontSizeValueLabel() { return fontSizeValue_; }
    Gtk::Button& fontSizeDecreaseButton() { return smaller_; }
    Gtk::Button& fontSizeIncreaseButton() { return larger_; }
    Gtk::Switch& showLineNumbersSwitch() { return lineNumbers_; }
    SegmentedControl& indentationTypeControl() { return *indentationType_; }
    SegmentedControl& spacesIndentWidthControl() { return *spacesIndentWidth_; }
    EditorPreviewCell& previewCell() { return preview_.cell(); }

    // Font row, as the rows are configured and after every settings change.
    void refreshFontRow();

private:
    void stepFontSize(int direction);
    void refreshFontSizeValue();

    SettingsStore settingsStore_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    ui::TableView table_;
    ui::TableCell* fontCell_;
    Gtk::Box stepper_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label fontSizeValue_;
    Gtk::Button smaller_, larger_;
    Gtk::Switch lineNumbers_;
    SegmentedControl* indentationType_;
    SegmentedControl* spacesIndentWidth_;
    EditorPreviewSection preview_;
    platform::NotificationToken settingsNotificationToken_;
    std::shared_ptr<EditorSettingsScreen*> alive_ = std::make_shared<EditorSettingsScreen*>(this);
};

// Pushes the editor settings onto the stack (the settings screen's editor row).
void showEditorSettings(ui::NavigationStack& stack);

}  // namespace velmora

#include "Velmora/settings/EditorSettingsScreen.h"

#include "Velmora/editor/model/EditorAppearance.h"
#include "Velmora/settings/EditorFontGroupPickerScreen.h"
#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/ui/TableDataSource.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

EditorSettingsScreen::EditorSettingsScreen() : ui::Screen(localized(Localizable::editorSettingsTitle())) {
    // 1. Font: the name of the stored font, in that font; opens the family picker.
    fontCell_ = Gtk::make_managed<StaticDisclosureIndicatorCell>(ui::TableCellStyle::value1, "Font");
    fontCell_->textLabel().set_text(localized(Localizable::editorSettingsFontTitle()));

    // 2. Font size: the stored size, without its fraction, and a stepper.
    fontSizeCell_ = Gtk::make_managed<StaticStepperCell>();
    fontSizeCell_->titleLabel().set_text(localized(Localizable::editorSettingsFontSizeTitle()));
    auto& smaller = fontSizeCell_->decrementButton();
    auto& larger = fontSizeCell_->incrementButton();
    ui::labelIconButton(smaller, localized(Localizable::editorSettingsFontSizeDecreaseTitle()));
    ui::labelIconButton(larger, localized(Localizable::editorSettingsFontSizeIncreaseTitle()));
    smaller.signal_clicked().connect([this] { stepFontSize(-1); });
    larger.signal_clicked().connect([this] { stepFontSize(+1); });
    // The number changes; a screen reader finds the label by what it is.
    gtk_accessible_update_property(GTK_ACCESSIBLE(fontSizeCell_->valueLabel().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   localized(Localizable::editorSettingsFontSizeTitle()).c_str(), -1);
    refreshFontSizeValue();

    // 3. Line numbers (the cell names its switch after its title).
    lineNumbersCell_ = Gtk::make_managed<StaticSwitchCell>();
    lineNumbersCell_->titleLabel().set_text(localized(Localizable::editorSettingsShowsLineNumbersTitle()));
    auto& lineNumbers = lineNumbersCell_->switchControl();
    lineNumbers.set_active(settingsStore_.showLineNumbers());
    lineNumbers.property_active().signal_changed().connect(
        [this] { settingsStore_.setShowLineNumbers(lineNumbersCell_->switchControl().get_active()); });

    // 4. Tabs or spaces.
    indentationCell_ = Gtk::make_managed<StaticSegmentedControlCell>();
    indentationCell_->titleLabel().set_text(localized(Localizable::editorSettingsIndentationTypeTitle()));
    auto& indentationType = indentationCell_->segmentedControl();
    indentationType.setSegments({localized(Localizable::editorSettingsIndentationTypeSpaces()),
                                 localized(Localizable::editorSettingsIndentationTypeTabs())});
    indentationType.signalValueChanged().connect([this] {
        if (auto segment = indentationCell_->segmentedControl().selectedSegmentIndex())
            if (auto type = EditorSettingsForm::indentationType(int(*segment))) settingsStore_.setIndentationType(*type);
    });
    indentationType.setSelectedSegmentIndex(std::size_t(EditorSettingsForm::segment(settingsStore_.indentationType())));

    // 5. The width of a space indent; a stored width of neither segment selects none.
    widthCell_ = Gtk::make_managed<StaticSegmentedControlCell>();
    widthCell_->titleLabel().set_text(localized(Localizable::editorSettingsSpacesIndentWidthTitle()));
    auto& width = widthCell_->segmentedControl();
    width.setSegments({localized(Localizable::editorSettingsSpacesIndentWidthTwo()),
                       localized(Localizable::editorSettingsSpacesIndentWidthFour())});
    width.signalValueChanged().connect([this] {
        if (auto segment = widthCell_->segmentedControl().selectedSegmentIndex())
            if (auto spaces = EditorSettingsForm::spacesIndentWidth(int(*segment)))
                settingsStore_.setNumberOfSpacesWhenIndenting(*spaces);
    });
    if (auto segment = EditorSettingsForm::segment(settingsStore_.numberOfSpacesWhenIndenting()))
        width.setSelectedSegmentIndex(std::size_t(*segment));

    table_.setSections({{fontCell_, fontSizeCell_}, {lineNumbersCell_, indentationCell_, widthCell_}});
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (row != fontCell_) return;
        if (auto* stack = navigationStack()) stack->push(std::make_shared<EditorFontGroupPickerScreen>());
    });
    refreshFontRow();

    // A font picked in the family picker or the font picker shows here on returning.
    settingsNotificationToken_ = settingsStore_.subscribeToChanges([weak = std::weak_ptr<EditorSettingsScreen*>(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->refreshFontRow();
        });
    });

    content_.append(table_);
    content_.append(preview_);
    content_.set_margin(12);
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    ui::setAccessibleLabel(table_, title());
}

void EditorSettingsScreen::refreshFontRow() {
    const EditorFont font = settingsStore_.editorFont();
    if (auto* detail = fontCell_->detailTextLabel()) {
        detail->set_text(std::string(editorFontDisplayName(font)));
        setEditorFont(*detail, font, 16);
    }
}

void EditorSettingsScreen::stepFontSize(int direction) {
    const double size = settingsStore_.editorFontSize();
    const double stepped = EditorSettingsForm::steppedFontSize(size, direction);
    if (stepped != size) settingsStore_.setEditorFontSize(stepped);
    refreshFontSizeValue();
}

void EditorSettingsScreen::refreshFontSizeValue() {
    const double size = settingsStore_.editorFontSize();
    fontSizeCell_->valueLabel().set_text(EditorSettingsForm::fontSizeValueText(size));
    // A button that cannot change the size is shown as such.
    fontSizeCell_->decrementButton().set_sensitive(size > EditorSettingsForm::minimumEditorFontSize);
    fontSizeCell_->incrementButton().set_sensitive(size < EditorSettingsForm::maximumEditorFontSize);
}

void showEditorSettings(ui::NavigationStack& stack) {
    stack.push(std::make_shared<EditorSettingsScreen>());
}

}  // namespace velmora

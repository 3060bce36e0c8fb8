#include "Velmora/settings/EditorSettingsScreen.h"

#include "Velmora/editor/model/EditorAppearance.h"
#include "Velmora/settings/EditorFontGroupPickerScreen.h"
#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/ui/TableDataSource.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/ScrollBars.h"
#include "platform/MainQueue.h"

namespace velmora {

namespace {

ui::TableCell* makeCell(ui::TableCellStyle style, const Glib::ustring& title, const char* identifier) {
    auto* cell = Gtk::make_managed<ui::TableCell>(style, identifier);
    ui::TableDataSource::resetCell(*cell);
    cell->textLabel().set_text(title);
    return cell;
}

}  // namespace

EditorSettingsScreen::EditorSettingsScreen() : ui::Screen(localized(Localizable::editorSettingsTitle())) {
    // 1. Font: the name of the stored font, in that font; opens the family picker.
    fontCell_ = makeCell(ui::TableCellStyle::value1, localized(Localizable::editorSettingsFontTitle()), "Font");
    fontCell_->setAccessory(ui::TableCellAccessory::disclosureIndicator);

    // 2. Font size: the stored size, without its fraction, and a stepper.
    auto* fontSizeCell =
        makeCell(ui::TableCellStyle::defaultStyle, localized(Localizable::editorSettingsFontSizeTitle()), "FontSize");
    fontSizeCell->setSelectionStyle(ui::TableCellSelectionStyle::none);
    fontSizeCell->set_activatable(false);
    smaller_.set_icon_name("list-remove-symbolic");
    larger_.set_icon_name("list-add-symbolic");
    ui::labelIconButton(smaller_, localized(Localizable::editorSettingsFontSizeDecreaseTitle()));
    ui::labelIconButton(larger_, localized(Localizable::editorSettingsFontSizeIncreaseTitle()));
    smaller_.signal_clicked().connect([this] { stepFontSize(-1); });
    larger_.signal_clicked().connect([this] { stepFontSize(+1); });
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    buttons->add_css_class("linked");
    buttons->append(smaller_);
    buttons->append(larger_);
    fontSizeValue_.add_css_class("dim-label");
    // The number changes; a screen reader finds the label by what it is.
    gtk_accessible_update_property(GTK_ACCESSIBLE(fontSizeValue_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   localized(Localizable::editorSettingsFontSizeTitle()).c_str(), -1);
    stepper_.append(fontSizeValue_);
    stepper_.append(*buttons);
    fontSizeCell->setAccessoryView(&stepper_);
    refreshFontSizeValue();

    // 3. Line numbers.
    const auto lineNumbersTitle = localized(Localizable::editorSettingsShowsLineNumbersTitle());
    auto* lineNumbersCell = makeCell(ui::TableCellStyle::defaultStyle, lineNumbersTitle, "LineNumbers");
    lineNumbersCell->setSelectionStyle(ui::TableCellSelectionStyle::none);
    lineNumbersCell->set_activatable(false);
    ui::setAccessibleLabel(lineNumbers_, lineNumbersTitle);
    lineNumbers_.set_active(settingsStore_.showLineNumbers());
    lineNumbers_.property_active().signal_changed().connect(
        [this] { settingsStore_.setShowLineNumbers(lineNumbers_.get_active()); });
    lineNumbersCell->setAccessoryView(&lineNumbers_);

    // 4. Tabs or spaces.
    const auto indentationTitle = localized(Localizable::editorSettingsIndentationTypeTitle());
    auto* indentationCell = makeCell(ui::TableCellStyle::defaultStyle, indentationTitle, "IndentationType");
    indentationCell->setSelectionStyle(ui::TableCellSelectionStyle::none);
    indentationCell->set_activatable(false);
    indentationType_ = Gtk::make_managed<SegmentedControl>();
    indentationType_->setSegments({localized(Localizable::editorSettingsIndentationTypeSpaces()),
                                   localized(Localizable::editorSettingsIndentationTypeTabs())});
    ui::setAccessibleLabel(*indentationType_, indentationTitle);
    indentationType_->signalValueChanged().connect([this] {
        if (auto segment = indentationType_->selectedSegmentIndex())
            if (auto type = EditorSettingsForm::indentationType(int(*segment))) settingsStore_.setIndentationType(*type);
    });
    indentationType_->setSelectedSegmentIndex(std::size_t(EditorSettingsForm::segment(settingsStore_.indentationType())));
    indentationCell->setAccessoryView(indentationType_);

    // 5. The width of a space indent; a stored width of neither segment selects none.
    const auto widthTitle = localized(Localizable::editorSettingsSpacesIndentWidthTitle());
    auto* widthCell = makeCell(ui::TableCellStyle::defaultStyle, widthTitle, "SpacesIndentWidth");
    widthCell->setSelectionStyle(ui::TableCellSelectionStyle::none);
    widthCell->set_activatable(false);
    spacesIndentWidth_ = Gtk::make_managed<SegmentedControl>();
    spacesIndentWidth_->setSegments({localized(Localizable::editorSettingsSpacesIndentWidthTwo()),
                                     localized(Localizable::editorSettingsSpacesIndentWidthFour())});
    ui::setAccessibleLabel(*spacesIndentWidth_, widthTitle);
    spacesIndentWidth_->signalValueChanged().connect([this] {
        if (auto segment = spacesIndentWidth_->selectedSegmentIndex())
            if (auto width = EditorSettingsForm::spacesIndentWidth(int(*segment)))
                settingsStore_.setNumberOfSpacesWhenIndenting(*width);
    });
    if (auto segment = EditorSettingsForm::segment(settingsStore_.numberOfSpacesWhenIndenting()))
        spacesIndentWidth_->setSelectedSegmentIndex(std::size_t(*segment));
    widthCell->setAccessoryView(spacesIndentWidth_);

    table_.setSections({{fontCell_, fontSizeCell}, {lineNumbersCell, indentationCell, widthCell}});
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
    ui::nameScrollBars(scroller_.gobj());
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
    fontSizeValue_.set_text(EditorSettingsForm::fontSizeValueText(size));
    // A button that cannot change the size is shown as such.
    smaller_.set_sensitive(size > EditorSettingsForm::minimumEditorFontSize);
    larger_.set_sensitive(size < EditorSettingsForm::maximumEditorFontSize);
}

void showEditorSettings(ui::NavigationStack& stack) {
    stack.push(std::make_shared<EditorSettingsScreen>());
}

}  // namespace velmora

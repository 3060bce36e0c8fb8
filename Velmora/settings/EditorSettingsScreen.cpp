/*
 * Builds the editor settings table from EditorSettingsForm::sections(), with the live preview
 * below it, and stores what the user chooses in its rows at once. makeCell() creates the cells and
 * keeps pointers to them, which the signal handlers and refresh methods use later, so the table is
 * built before the first refresh. When a segment choice cannot be saved, a callback that selects
 * the stored segment again goes along with the failure; the font size is instead read back from
 * the store after each step. The font row follows changes made on other screens through a
 * subscription.
 */
#include "Velmora/settings/EditorSettingsScreen.h"

#include "Velmora/editor/model/EditorAppearance.h"
#include "Velmora/settings/EditorFontGroupPickerScreen.h"
#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/ui/StoredSwitch.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

EditorSettingsScreen::EditorSettingsScreen() : ui::Screen(localized(Localizable::editorSettingsTitle())) {
    std::vector<std::vector<ui::TableCell*>> sections;
    for (const auto& rows : EditorSettingsForm::sections()) {
        sections.emplace_back();
        for (EditorSettingsRow row : rows) sections.back().push_back(makeCell(row));
    }
    table_.setSections(sections);
    // Activation is reported for the table as a whole, so the row is compared with the font cell;
    // the other rows are worked through their own controls.
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (row != fontCell_) return;
        if (auto* stack = navigationStack()) stack->push(std::make_shared<EditorFontGroupPickerScreen>());
    });
    // Both refreshes use their cells without a null check, so the form's sections must include the
    // font and the font size row.
    refreshFontRow();
    refreshFontSizeValue();

    // A font picked in the family picker or the font picker shows here on returning.
    settingsNotificationToken_ = settingsStore_.subscribeToChanges([weak = std::weak_ptr<EditorSettingsScreen*>(alive_)] {
        // The change may be announced off the main thread, so the widgets are touched from the
        // main queue. Only a weak handle travels along: if the screen is gone by the time the
        // queued call runs, lock() yields nothing and the call does nothing.
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->refreshFontRow();
        });
    });

    content_.append(table_);
    content_.append(preview_);
    content_.set_margin(12);
    scroller_.set_child(content_);
    // With no horizontal scrolling the content's full width is requested from the window; a
    // vertical bar appears only when the rows and the preview do not fit.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    ui::setAccessibleLabel(table_, title());
}

// Creates the cell for one row and connects its controls. The cells are managed widgets that
// belong to the table once added, so the members keep plain pointers that are good only while the
// table holds them.
ui::TableCell* EditorSettingsScreen::makeCell(EditorSettingsRow row) {
    switch (row) {
    case EditorSettingsRow::font:
        // The detail is the stored font's name, in that font (refreshFontRow).
        fontCell_ = Gtk::make_managed<StaticDisclosureIndicatorCell>(ui::TableCellStyle::value1, "Font");
        fontCell_->textLabel().set_text(EditorSettingsForm::title(row));
        return fontCell_;
    case EditorSettingsRow::fontSize: {
        fontSizeCell_ = Gtk::make_managed<StaticStepperCell>();
        fontSizeCell_->titleLabel().set_text(EditorSettingsForm::title(row));
        auto& smaller = fontSizeCell_->decrementButton();
        auto& larger = fontSizeCell_->incrementButton();
        ui::labelIconButton(smaller, EditorSettingsForm::fontSizeDecreaseTitle());
        ui::labelIconButton(larger, EditorSettingsForm::fontSizeIncreaseTitle());
        // Both buttons share one handler and differ only in the sign of the step.
        smaller.signal_clicked().connect([this] { stepFontSize(-1); });
        larger.signal_clicked().connect([this] { stepFontSize(+1); });
        // The number changes; a screen reader finds the label by what it is.
        gtk_accessible_update_property(GTK_ACCESSIBLE(fontSizeCell_->valueLabel().gobj()),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, EditorSettingsForm::title(row).c_str(), -1);
        return fontSizeCell_;
    }
    case EditorSettingsRow::showsLineNumbers: {
        // The cell names its switch after its title.
        lineNumbersCell_ = Gtk::make_managed<StaticSwitchCell>();
        lineNumbersCell_->titleLabel().set_text(EditorSettingsForm::title(row));
        // The first function reads the stored value and the second writes a new one, handing back
        // the failure if there was one.
        ui::bindStoredSwitch(
            lineNumbersCell_->switchControl(), [this] { return settingsStore_.showLineNumbers(); },
            [this](bool shown) { return settingsStore_.failureOf(settingsStore_.setShowLineNumbers(shown)); });
        return lineNumbersCell_;
    }
    case EditorSettingsRow::indentationType: {
        indentationCell_ = makeSegmentedCell(row);
        auto& control = indentationCell_->segmentedControl();
        // Without a selected segment, or with one that stands for no indentation type, nothing is
        // written. The handler captures only the screen and fetches the control again through the
        // member, so it holds no reference to a local name.
        control.signalValueChanged().connect([this] {
            auto& control = indentationCell_->segmentedControl();
            if (auto segment = control.selectedSegmentIndex())
                if (auto type = EditorSettingsForm::indentationType(int(*segment)))
                    if (auto failure = settingsStore_.failureOf(settingsStore_.setIndentationType(*type)))
                        ui::settingNotSaved(control, *failure, [this] {
                            indentationCell_->segmentedControl().setSelectedSegmentIndex(
                                std::size_t(EditorSettingsForm::segment(settingsStore_.indentationType())));
                        });
        });
        control.setSelectedSegmentIndex(std::size_t(EditorSettingsForm::segment(settingsStore_.indentationType())));
        return indentationCell_;
    }
    case EditorSettingsRow::spacesIndentWidth: {
        widthCell_ = makeSegmentedCell(row);
        auto& control = widthCell_->segmentedControl();
        // Works like the indentation type handler, except that the stored width may match no
        // segment; the callback then clears the selection rather than showing a width that is not
        // stored.
        control.signalValueChanged().connect([this] {
            auto& control = widthCell_->segmentedControl();
            if (auto segment = control.selectedSegmentIndex())
                if (auto spaces = EditorSettingsForm::spacesIndentWidth(int(*segment)))
                    if (auto failure = settingsStore_.failureOf(settingsStore_.setNumberOfSpacesWhenIndenting(*spaces)))
                        ui::settingNotSaved(control, *failure, [this] {
                            const auto stored = EditorSettingsForm::segment(settingsStore_.numberOfSpacesWhenIndenting());
                            widthCell_->segmentedControl().setSelectedSegmentIndex(
                                stored ? std::optional<std::size_t>(*stored) : std::nullopt);
                        });
        });
        // A stored width of neither segment selects none.
        if (auto segment = EditorSettingsForm::segment(settingsStore_.numberOfSpacesWhenIndenting()))
            control.setSelectedSegmentIndex(std::size_t(*segment));
        return widthCell_;
    }
    }
    // Reached only by a value without a case above; its null result would go into the table's
    // sections as it is.
    return nullptr;
}

// Makes the cell without a selection or a handler; the caller adds both. Segments take the order
// of segmentTitles(), and the form's conversions between segment and setting must count in that
// same order, since only the index is passed on.
StaticSegmentedControlCell* EditorSettingsScreen::makeSegmentedCell(EditorSettingsRow row) {
    auto* cell = Gtk::make_managed<StaticSegmentedControlCell>();
    cell->titleLabel().set_text(EditorSettingsForm::title(row));
    std::vector<Glib::ustring> titles;
    for (const auto& title : EditorSettingsForm::segmentTitles(row)) titles.emplace_back(title);
    cell->segmentedControl().setSegments(titles);
    return cell;
}

// Runs once while the screen is built and again after settings changes, so it reads the font from
// the store each time instead of keeping a copy.
void EditorSettingsScreen::refreshFontRow() {
    const EditorFont font = settingsStore_.editorFont();
    if (auto* detail = fontCell_->detailTextLabel()) {
        detail->set_text(std::string(editorFontDisplayName(font)));
        setEditorFont(*detail, font, 16);
    }
}

// Takes +1 or -1 and steps from the stored size, not from the number on the label.
void EditorSettingsScreen::stepFontSize(int direction) {
    const double size = settingsStore_.editorFontSize();
    const double stepped = EditorSettingsForm::steppedFontSize(size, direction);
    // When the step leaves the size as it was, nothing is written and so no change is announced. A
    // failed write passes no callback, because the refresh below already puts the stored size
    // back.
    if (stepped != size)
        if (auto failure = settingsStore_.failureOf(settingsStore_.setEditorFontSize(stepped)))
            ui::settingNotSaved(fontSizeCell_->valueLabel(), *failure, nullptr);
    refreshFontSizeValue();
}

// The text and the state of both buttons come from one read of the size, so they agree with each
// other.
void EditorSettingsScreen::refreshFontSizeValue() {
    const auto stepper = EditorSettingsForm::fontSizeStepper(settingsStore_.editorFontSize());
    fontSizeCell_->valueLabel().set_text(stepper.valueText);
    fontSizeCell_->decrementButton().set_sensitive(stepper.canDecrease);
    fontSizeCell_->incrementButton().set_sensitive(stepper.canIncrease);
}

// Each call makes a new screen, which reads the stored settings as it is built.
void showEditorSettings(ui::NavigationStack& stack) {
    stack.push(std::make_shared<EditorSettingsScreen>());
}

}  // namespace velmora

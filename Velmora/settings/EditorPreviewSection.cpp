/*
 * Puts one preview cell in a list box of its own and sets it up fully before adding it.
 */
#include "Velmora/settings/EditorPreviewSection.h"

#include "Velmora/settings/model/EditorPreviewLayout.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

EditorPreviewSection::EditorPreviewSection() : cell_(Gtk::make_managed<EditorPreviewCell>()) {
    add_css_class("table-view");
    // The list holds nothing to choose, so a click must not highlight the preview.
    set_selection_mode(Gtk::SelectionMode::NONE);
    cell_->setSampleScript(kEditorPreviewSampleScript);
    cell_->setSpacing(10, 10);
    // Comes after the sample is set, because this call applies the settings at once and draws the
    // sample the cell holds by then.
    cell_->followEditorSettings();
    const auto title = localized(Localizable::editorSettingsPreviewTitle());
    ui::setAccessibleLabel(*this, title);
    ui::setAccessibleLabel(*cell_, title);
    // The sample is no script being edited: a screen reader names it as the preview.
    gtk_accessible_update_property(GTK_ACCESSIBLE(cell_->textView().sourceView()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   title.c_str(), -1);
    append(*cell_);
    set_margin_top(18);
}

}  // namespace velmora

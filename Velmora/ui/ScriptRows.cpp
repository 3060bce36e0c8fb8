/*
 * Builds the row with which a form names its script, in two shapes: a prompt cell while none is
 * chosen, and an icon with a name once one is. Both return managed widgets, so the list that takes
 * the row owns it, and neither connects a handler here.
 */
#include "Velmora/ui/ScriptRows.h"

#include "Velmora/ui/PickScriptCell.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/ui/ScriptIconView.h"
#include "VelmoraKit/core/ShownText.h"

namespace velmora {

Gtk::ListBoxRow* makePickScriptRow(PickScriptPurpose purpose) {
    auto* cell = Gtk::make_managed<PickScriptCell>();
    const std::string title = pickScriptTitle(purpose);
    cell->titleLabel().set_text(title);
    ui::setAccessibleLabel(*cell, title);
    return cell;
}

Gtk::ListBoxRow* makeChosenScriptRow(const FileRepresentationPtr& script, const std::string& fileName, bool canPick) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    auto* icon = Gtk::make_managed<ScriptIconView>();
    icon->setScript(script);
    auto* name = Gtk::make_managed<Gtk::Label>(shownNameWithVisibleControls(fileName));
    name->set_xalign(0);
    // The name takes the spare width, which keeps the arrow at the far edge; a name too long for
    // the row ends in an ellipsis.
    name->set_hexpand(true);
    name->set_ellipsize(Pango::EllipsizeMode::END);
    line->append(*icon);
    line->append(*name);
    if (canPick) line->append(*makeDisclosureIndicator());
    row->set_child(*line);
    row->set_activatable(canPick);
    ui::setAccessibleLabel(*row, fileName);
    return row;
}

}  // namespace velmora

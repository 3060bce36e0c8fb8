/*
 * Lays out one list row: the title first, then the stack of two detail labels, then the arrow, in
 * the order they are appended.
 */
#include "Velmora/notifications/AddNotificationScheduleCell.h"

#include "Velmora/ui/PickScriptCell.h"

namespace velmora {

AddNotificationScheduleCell::AddNotificationScheduleCell()
    : titleLabel_(scheduleCellStyle(ScheduleCellText::title)),
      detailTitleLabel_(scheduleCellStyle(ScheduleCellText::detailTitle)),
      detailSubtitleLabel_(scheduleCellStyle(ScheduleCellText::detailSubtitle)) {
    detailStackView_.set_spacing(0);
    detailStackView_.append(detailTitleLabel_);
    detailStackView_.append(detailSubtitleLabel_);
    // Centred on its own, so the stack stays level with the title when only one of its lines is
    // visible.
    detailStackView_.set_valign(Gtk::Align::CENTER);
    detailStackView_.set_halign(Gtk::Align::END);
    titleLabel_.set_valign(Gtk::Align::CENTER);
    // The title takes the spare width, which pushes the detail stack and the arrow to the row's
    // end.
    titleLabel_.set_hexpand(true);
    content_.set_spacing(8);
    // The insets of the editor's other rows, so the titles line up.
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(8);
    content_.set_margin_bottom(8);
    content_.append(titleLabel_);
    content_.append(detailStackView_);
    // The row opens the schedule picker.
    content_.append(*makeDisclosureIndicator());
    set_child(content_);
}

}  // namespace velmora

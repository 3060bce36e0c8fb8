#pragma once
// The notification editor's schedule row: a title on the start side and, on the end
// side, a stack of two detail lines that draw smaller rather than be cut when the row
// is narrow, and a disclosure indicator. The editor sets the texts.

#include "Velmora/ui/TextStyleLabel.h"

#include <gtkmm.h>

namespace velmora {

class AddNotificationScheduleCell : public Gtk::ListBoxRow {
public:
    AddNotificationScheduleCell();

    TextStyleLabel& titleLabel() { return titleLabel_; }
    TextStyleLabel& detailTitleLabel() { return detailTitleLabel_; }
    TextStyleLabel& detailSubtitleLabel() { return detailSubtitleLabel_; }
    Gtk::Box& detailStackView() { return detailStackView_; }

private:
    TextStyleLabel titleLabel_;
    TextStyleLabel detailTitleLabel_;
    TextStyleLabel detailSubtitleLabel_;
    Gtk::Box detailStackView_{Gtk::Orientation::VERTICAL};
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace velmora

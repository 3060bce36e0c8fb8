/*
 * Builds a row that shows up to five texts one under the other. The constructor sets all the
 * styling once, and whoever fills the list then works through the label accessors.
 */
#include "Velmora/notifications/NonEditableNotificationListCell.h"

namespace velmora {

NonEditableNotificationListCell::NonEditableNotificationListCell() {
    texts_.set_margin_start(12);
    texts_.set_margin_end(12);
    texts_.set_margin_top(8);
    texts_.set_margin_bottom(8);
    // The order here is the order on screen, title first and frequency last.
    for (auto* label : {&title_, &subtitle_, &body_, &nextEventDate_, &frequency_}) {
        label->set_xalign(0);
        texts_.append(*label);
    }
    for (auto* label : {&title_, &subtitle_, &body_}) {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    }
    title_.add_css_class("heading");
    subtitle_.add_css_class("heading");
    // These two stay on one line and are cut with an ellipsis, while the labels above wrap.
    for (auto* label : {&nextEventDate_, &frequency_}) {
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->add_css_class("dim-label");
        label->add_css_class("caption");
    }
    set_child(texts_);
    // Nothing to open: the row is not activated by a click or Enter.
    set_activatable(false);
}

}  // namespace velmora

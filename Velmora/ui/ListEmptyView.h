#pragma once
// What a list shows in place of its rows while it has none: a title, a description, an
// optional elaborate description and an add button, as one group in the middle within
// the view's margins. The list that uses it sets the texts and connects the button; a
// list that uses the elaborate description also sets `setShowsElaborateDescription`.

#include "Velmora/ui/TextStyleLabel.h"

#include <gtkmm.h>

namespace velmora {

class ListEmptyView : public Gtk::Box {
public:
    ListEmptyView();

    TextStyleLabel& titleLabel() { return titleLabel_; }
    TextStyleLabel& descriptionLabel() { return descriptionLabel_; }
    TextStyleLabel& elaborateDescriptionLabel() { return elaborateDescriptionLabel_; }
    Gtk::Button& addButton() { return addButton_; }
    Gtk::Box& containerView() { return containerView_; }
    // The button's title (also what a screen reader calls the button).
    void setAddButtonTitle(const Glib::ustring& title);
    Glib::ustring addButtonTitle() const { return addButtonLabel_.get_text(); }

    bool showsElaborateDescription() const { return showsElaborateDescription_; }
    // Whether the add button sits below the elaborate description (true) or below the
    // description (false).
    void setShowsElaborateDescription(bool shows);

private:
    // Places the add button below the text it hangs from, and shows the elaborate
    // description only when it takes part.
    void updateConstraints();

    TextStyleLabel titleLabel_;
    TextStyleLabel descriptionLabel_;
    TextStyleLabel elaborateDescriptionLabel_;
    Gtk::Button addButton_;
    TextStyleLabel addButtonLabel_;
    bool showsElaborateDescription_ = false;
    Gtk::Box containerView_{Gtk::Orientation::VERTICAL};
};

}  // namespace velmora

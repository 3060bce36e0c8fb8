#include "Velmora/ui/ListEmptyView.h"

#include "Velmora/ui/Screen.h"

namespace velmora {

namespace {

// The margins the group keeps from the view's edges.
constexpr int layoutMargin = 16;

}  // namespace

ListEmptyView::ListEmptyView()
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      titleLabel_(listEmptyViewStyle(ListEmptyViewText::title)),
      descriptionLabel_(listEmptyViewStyle(ListEmptyViewText::description)),
      elaborateDescriptionLabel_(listEmptyViewStyle(ListEmptyViewText::elaborateDescription)),
      addButtonLabel_(listEmptyViewStyle(ListEmptyViewText::addButtonTitle)) {
    using M = ListEmptyViewMetrics;
    add_css_class("list-empty-view");
    set_hexpand(true);
    set_vexpand(true);
    // Each part is centred in the group and never wider than it.
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&titleLabel_, &descriptionLabel_,
                                                                 &elaborateDescriptionLabel_, &addButton_}) {
        part->set_halign(Gtk::Align::CENTER);
        containerView_.append(*part);
    }
    descriptionLabel_.set_margin_top(static_cast<int>(M::textSpacing));
    elaborateDescriptionLabel_.set_margin_top(static_cast<int>(M::textSpacing));
    addButtonLabel_.set_margin_start(static_cast<int>(M::addButtonHorizontalInset));
    addButtonLabel_.set_margin_end(static_cast<int>(M::addButtonHorizontalInset));
    addButton_.set_child(addButtonLabel_);
    addButton_.add_css_class("list-empty-add-button");
    addButton_.set_size_request(-1, static_cast<int>(M::addButtonHeight));
    // The add button's rounded corners; its own colours stay the theme's.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button.list-empty-add-button { border-radius: " +
                        std::to_string(static_cast<int>(M::addButtonCornerRadius)) + "px; padding: 0; margin: 0; }");
    addButton_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    addButton_.set_overflow(Gtk::Overflow::HIDDEN);

    containerView_.set_halign(Gtk::Align::CENTER);
    containerView_.set_valign(Gtk::Align::CENTER);
    containerView_.set_vexpand(true);
    containerView_.set_margin(layoutMargin);
    append(containerView_);

    // An elaborate description that gains or loses its text joins or leaves the layout.
    elaborateDescriptionLabel_.property_label().signal_changed().connect([this] { updateConstraints(); });
    updateConstraints();
}

void ListEmptyView::setAddButtonTitle(const Glib::ustring& title) {
    addButtonLabel_.set_text(title);
    ui::setAccessibleLabel(addButton_, title);
}

void ListEmptyView::setShowsElaborateDescription(bool shows) {
    if (shows == showsElaborateDescription_) return;
    showsElaborateDescription_ = shows;
    updateConstraints();
}

void ListEmptyView::updateConstraints() {
    // Only which text the button hangs from matters here, not the texts' heights.
    const auto arrangement =
        arrangeListEmptyView(0, 0, 0, showsElaborateDescription_, elaborateDescriptionLabel_.get_text().empty());
    elaborateDescriptionLabel_.set_visible(arrangement.showsElaborateDescription);
    addButton_.set_margin_top(static_cast<int>(arrangement.addButtonSpacing));
}

}  // namespace velmora

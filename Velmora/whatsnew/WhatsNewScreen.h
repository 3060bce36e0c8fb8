#pragma once
// The release notes of the running version: a header with the app icon and the big
// title, then the document's sections (titled ones under their title) with one text
// per body item, its coloured label in front and its links clickable. The bar's
// compact title view (icon and title) fades in once the list scrolls. Presented with
// a Close button by the app at start, pushed without one from the settings.

#include "Velmora/ui/Style.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/whatsnew/model/WhatsNewViewModel.h"

namespace velmora {

// The bar's title: an 18-point icon and the title, 5 points apart, centred together;
// both start transparent-titled (icon opaque, title at 0) and the screen fades them.
class WhatsNewTitleView : public Gtk::Box {
public:
    WhatsNewTitleView();
    Gtk::Image& imageView() { return imageView_; }
    Gtk::Label& titleLabel() { return titleLabel_; }

private:
    Gtk::Image imageView_;
    Gtk::Label titleLabel_;
};

// The header above the notes: a 42-point icon 8 points in, the bold 42-point title
// 10 points after it, one line, cut at its end.
class WhatsNewTableHeaderView : public Gtk::Box {
public:
    WhatsNewTableHeaderView();
    Gtk::Image& imageView() { return imageView_; }
    Gtk::Label& titleLabel() { return titleLabel_; }

private:
    Gtk::Image imageView_;
    Gtk::Label titleLabel_;
};

class WhatsNewScreen : public ui::Screen {
public:
    WhatsNewScreen(WhatsNewText text, bool showsCloseButton, std::function<void()> close = {});
    ~WhatsNewScreen() override;
    Gtk::Widget& view() override { return scroller_; }

    WhatsNewViewModel& model() { return model_; }
    WhatsNewTitleView& titleView() { return titleView_; }
    WhatsNewTableHeaderView& headerView() { return header_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    Gtk::Button* closeButton() { return model_.showsCloseButton() ? &closeButton_ : nullptr; }
    // The section header labels and body labels, in order.
    const std::vector<Gtk::Label*>& sectionHeaders() const { return sectionHeaders_; }
    const std::vector<Gtk::Label*>& bodyLabels() const { return bodyLabels_; }

private:
    void didScroll();
    // The labels' colours follow the light or dark appearance.
    void applyAppearance();

    WhatsNewViewModel model_;
    WhatsNewTitleView titleView_;
    WhatsNewTableHeaderView header_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Button closeButton_;
    std::vector<Gtk::Label*> sectionHeaders_, bodyLabels_;
    std::vector<const WhatsNewRow*> bodyRows_;  // the row each body label shows
    ui::AppearanceObservation appearance_;
};

}  // namespace velmora

#pragma once
// The widget that places children by HorizontalFloatingHeaderLayout inside a scrolled
// window that scrolls sideways only: items fill columns as tall as the visible area,
// and each section's header is moved to the visible left edge on every scroll step
// while its section is partly scrolled off.

#include "Velmora/scriptlist/model/HorizontalFloatingHeaderLayout.h"

#include <gtkmm.h>

#include <vector>

namespace velmora {

class HorizontalFloatingHeaderView : public Gtk::Widget {
public:
    HorizontalFloatingHeaderView();
    ~HorizontalFloatingHeaderView() override;

    // Replaces every child. `headers[s]` (may be null) heads section s, `items[s]` are its
    // items in order; the view takes them as children. The delegate's answers must stay
    // valid until the next reload.
    void reload(std::vector<Gtk::Widget*> headers, std::vector<std::vector<Gtk::Widget*>> items,
                HorizontalFloatingHeaderLayoutDelegate delegate);
    // The scrolled window's horizontal adjustment: its value is the scroll offset the
    // headers follow.
    void followScrolling(const Glib::RefPtr<Gtk::Adjustment>& horizontal);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void removeChildren();
    std::vector<std::size_t> itemCounts() const;
    int minimumHeight() const;

    std::vector<Gtk::Widget*> headers_;
    std::vector<std::vector<Gtk::Widget*>> items_;
    HorizontalFloatingHeaderLayoutDelegate delegate_;
    HorizontalFloatingHeaderLayout layout_;
    Glib::RefPtr<Gtk::Adjustment> horizontal_;
    sigc::connection scrolled_;
    bool disposed_ = false;
};

}  // namespace velmora

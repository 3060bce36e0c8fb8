#include "Velmora/ui/CloseButton.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora::ui {

void addCloseButton(Screen& screen, Gtk::Button& button, std::function<void()> close) {
    button.set_label(localized(Localizable::appCloseButtonTitle()));
    button.add_css_class("suggested-action");
    button.signal_clicked().connect([close = std::move(close)] {
        if (close) close();
    });
    // Marked first: adding the button shows the bar again, which then leaves out the
    // window's own close control.
    screen.setClosesItself(true);
    screen.addStartButton(button);
}

}  // namespace velmora::ui

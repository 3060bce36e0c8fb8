#include "Velmora/ui/CloseButton.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora::ui {

void addCloseButton(Screen& screen, Gtk::Button& button, std::function<void()> close) {
    button.set_label(localized(Localizable::appCloseButtonTitle()));
    button.add_css_class("suggested-action");
    button.signal_clicked().connect([close = std::move(close)] {
        if (close) close();
    });
    screen.addStartButton(button);
    screen.setClosesItself(true);
}

}  // namespace velmora::ui

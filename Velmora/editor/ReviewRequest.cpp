/*
 * Connects ReviewPrompt's decision to the desktop: it supplies a check that the window is there
 * and visible, and an action that shows an alert with two buttons. ReviewPrompt decides whether
 * that action runs.
 */
#include "Velmora/editor/ReviewRequest.h"

#include "Velmora/editor/model/ReviewPrompt.h"
#include "Velmora/ui/AlertWindow.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

void presentReviewPromptIfNeeded(Gtk::Window* window) {
    // A null window makes the check answer false, which matters because the request below
    // dereferences the same pointer.
    auto environment = ReviewPrompt::liveEnvironment([window] { return window && window->get_visible(); });
    environment.requestReview = [window] {
        auto alert = ui::AlertWindow::create(localized(Localizable::reviewPromptTitle()),
                                             localized(Localizable::reviewPromptMessage()));
        alert->addAction(localized(Localizable::reviewPromptNotNowButtonTitle()), ui::AlertWindow::Style::cancel);
        alert->addAction(localized(Localizable::reviewPromptOpenButtonTitle()), ui::AlertWindow::Style::defaultAction, [] {
            // The browser takes over; there is nothing to wait for here.
            g_app_info_launch_default_for_uri_async(ReviewPrompt::projectPageURL, nullptr, nullptr, nullptr, nullptr);
        });
        alert->present(*window);
    };
    ReviewPrompt(std::move(environment)).presentReviewPromptIfNeeded();
}

}  // namespace velmora

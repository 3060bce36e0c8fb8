/*
 * Creates the index screen for the first showing only; later showings put the same screens into a
 * new sheet, after the dismissal callback has moved them from the old one into the shared list.
 */
#include "Velmora/documentation/DocumentationPresenter.h"

#include "Velmora/documentation/DocumentationScreen.h"

namespace velmora {

void DocumentationPresenter::present(Gtk::Window& parent) {
    if (isPresented()) return;
    auto& screens = *screens_;
    if (screens.empty())
        screens.push_back(DocumentationScreen::create(DocumentationScreen::CloseButton::dismiss, true, std::nullopt));
    // The callback needs a presentation that does not exist yet, and holds it weakly so that it
    // cannot keep its own owner alive.
    auto holder = std::make_shared<std::weak_ptr<ui::Presentation>>();
    auto shown = ui::present(parent, screens.front(), ui::PresentationStyle::sheet, [holder, kept = std::weak_ptr(screens_)] {
        auto shown = holder->lock();
        auto screens = kept.lock();
        if (!shown || !screens) return;
        // Take the screens out of the closing window so the next showing can hold them.
        auto& stack = shown->navigationStack();
        *screens = stack.screens();
        stack.setRoot(std::make_shared<ui::WidgetScreen>("", *Gtk::make_managed<Gtk::Box>()));
    });
    *holder = shown;
    for (size_t i = 1; i < screens.size(); ++i) shown->navigationStack().push(screens[i]);
    presentation_ = shown;
}

}  // namespace velmora

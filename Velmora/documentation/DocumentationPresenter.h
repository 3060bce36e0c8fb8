#pragma once
// Presents the documentation browser over a window and keeps it between showings: the
// same index (with its search) and the pages opened on it come back the next time.

#include "Velmora/ui/Presentation.h"

#include <memory>
#include <vector>

namespace velmora {

class DocumentationPresenter {
public:
    // Shows the browser over `parent` (nothing when it already shows).
    void present(Gtk::Window& parent);
    // A dismissed presentation lives on until its window has finished closing; it no
    // longer counts, so the browser can be asked for again at once.
    bool isPresented() const {
        auto shown = presentation_.lock();
        return shown && !shown->isDismissed();
    }
    const std::vector<std::shared_ptr<ui::Screen>>& screens() const { return *screens_; }

private:
    // Shared with the dismissal callback, which outlives nothing it needs.
    std::shared_ptr<std::vector<std::shared_ptr<ui::Screen>>> screens_ = std::make_shared<std::vector<std::shared_ptr<ui::Screen>>>();
    std::weak_ptr<ui::Presentation> presentation_;
};

}  // namespace velmora

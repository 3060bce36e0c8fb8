#pragma once
// The log of a run wherever the app shows one (the script screen's drawer, the script
// list after a tap): the kit's log view in the editor's look, the log colours of the
// light or dark look and the editor's font size, kept up with the settings and the
// desktop's appearance by the view itself, so every log reads and colours its lines
// alike.

#include "Velmora/ui/Style.h"
#include "Velmora/editor/model/EditorAppearance.h"
#include "Velmora/ui/LogView.h"

#include <memory>
#include <optional>

namespace velmora {

// The look the windows show now: dark while GTK prefers the dark theme.
EditorTheme shownEditorTheme();

class RunLogView : public LogView {
public:
    explicit RunLogView(const std::string& accessibleName);
    ~RunLogView();

private:
    void applyLook();

    std::optional<platform::NotificationToken> lookToken_;
    ui::AppearanceObservation appearance_;
    std::shared_ptr<RunLogView*> alive_ = std::make_shared<RunLogView*>(this);
};

}  // namespace velmora

#include "Velmora/editor/RunLogView.h"

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/MainQueue.h"

namespace velmora {

EditorTheme shownEditorTheme() {
    return ui::isDark() ? EditorTheme::dark : EditorTheme::light;
}

RunLogView::RunLogView(const std::string& accessibleName) : LogView(accessibleName) {
    applyLook();
    // The font size is a setting; a change may be told on any thread.
    lookToken_ = SettingsStore().subscribeToChanges([weak = std::weak_ptr<RunLogView*>(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->applyLook();
        });
    });
    // The look may change without a settings change of this process (the desktop's
    // appearance): the windows' theme tells.
    appearance_ = ui::observeAppearance([this] { applyLook(); });
}

RunLogView::~RunLogView() {
    appearance_.reset();
    lookToken_.reset();
}

void RunLogView::applyLook() {
    // One face, in the editor's size.
    setLook(logPalette(shownEditorTheme()), editorFontFace(EditorFont::menloRegular, &isFontFamilyInstalled).family,
            SettingsStore().editorFontSize());
}

}  // namespace velmora

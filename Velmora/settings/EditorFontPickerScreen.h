#pragma once
// The fonts of one family, each name drawn in its own face, with a checkmark at the
// editor font, above the live preview. Choosing a font stores it at once; the screen
// stays, and the checkmark and the preview move to the new font.

#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorFontCatalog.h"
#include "Velmora/ui/PickerScreen.h"
#include "VelmoraKit/settings/SettingsStore.h"

namespace velmora {

class EditorFontPickerScreen : public ui::PickerScreen {
public:
    explicit EditorFontPickerScreen(EditorFontGroup fontGroup);
    EditorPreviewCell& previewCell() { return preview_.cell(); }

private:
    void reloadData();
    void didPick(std::size_t index) override;

    SettingsStore settingsStore_;
    EditorFontGroup fontGroup_;
    EditorPreviewSection preview_;
};

}  // namespace velmora

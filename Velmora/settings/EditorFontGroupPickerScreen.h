#pragma once
// The editor's five font families, each name drawn in its family's regular face, above
// the live preview. Picking a family opens its font picker; this screen writes nothing.

#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorFontCatalog.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/PickerScreen.h"

namespace velmora {

class EditorFontGroupPickerScreen : public ui::PickerScreen {
public:
    EditorFontGroupPickerScreen();
    EditorPreviewCell& previewCell() { return preview_.cell(); }

private:
    void didPick(std::size_t index) override;

    EditorPreviewSection preview_;
};

}  // namespace velmora

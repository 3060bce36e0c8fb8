#pragma once
// What the export-file viewer decides: its title, the icon of its title view, and the
// bottom toolbar's one visible control — the Import button until the user imports,
// then the spinning indicator for good (a second tap is impossible; a failed import
// leaves only Cancel).

#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"
#include "VelmoraKit/storage/VelmoraFile.h"

#include <memory>
#include <string>

namespace velmora {

class VelmoraFileViewer {
public:
    VelmoraFileViewer(std::shared_ptr<ImportScriptCoordinator> coordinator, VelmoraFile file);

    const VelmoraFile& velmoraFile() const { return file_; }
    const std::string& title() const { return file_.name; }
    // The icon: its colour as "#RRGGBB" and its glyph's character ("magic" for an unknown name).
    std::string iconColorHex() const;
    std::string glyphUnicode() const;

    bool showsImportButton() const { return !importing_; }
    bool showsActivity() const { return importing_; }
    // Starts the import once; later calls do nothing. `changed` runs when the toolbar changes.
    void importScript(std::function<void()> changed);

private:
    std::shared_ptr<ImportScriptCoordinator> coordinator_;
    VelmoraFile file_;
    bool importing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora

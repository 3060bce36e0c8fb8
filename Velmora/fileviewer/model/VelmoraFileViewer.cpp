/*
 * Holds the viewer's one-way step from offering the import to showing it under way, and formats
 * the icon for display. The coordinator does the import and reports its outcome; the caller's
 * callback only refreshes the toolbar.
 */
#include "Velmora/fileviewer/model/VelmoraFileViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

VelmoraFileViewer::VelmoraFileViewer(std::shared_ptr<ImportScriptCoordinator> coordinator, VelmoraFile file)
    : coordinator_(std::move(coordinator)), file_(std::move(file)) {}

std::string VelmoraFileViewer::iconColorHex() const {
    auto c = file_.icon.color().lightComponents;
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // Room for "#", six digits and the terminator; clamping keeps each component to two digits, so
    // 0.5 gives 128, written "80".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue));
    return text;
}

std::string VelmoraFileViewer::glyphUnicode() const { return std::string(file_.icon.glyph().unicode()); }

void VelmoraFileViewer::importScript(std::function<void()> changed) {
    if (importing_ || !coordinator_) return;
    importing_ = true;
    if (changed) changed();
    // The import can outlast the viewer, and `changed` may refer to its owner, so it runs only
    // while alive_ exists.
    std::weak_ptr<bool> alive = alive_;
    coordinator_->importScript(std::make_shared<ImportVelmoraFileOperation>(file_), false,
                               [alive, changed](std::exception_ptr) {
                                   // The error is the delegate's to report; the viewer keeps spinning.
                                   if (alive.expired()) return;
                                   if (changed) changed();
                               });
}

}  // namespace velmora

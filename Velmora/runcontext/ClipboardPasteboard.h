#pragma once
// The general pasteboard on the display's clipboard: text and images.
// Pasting what this process copied is answered at once; pasting another program's
// content waits for it, at most a second, while the main loop runs.

#include "platform/Pasteboard.h"

#include <gdk/gdk.h>

namespace velmora {

class ClipboardPasteboard : public platform::Pasteboard {
public:
    explicit ClipboardPasteboard(GdkDisplay* display) : clipboard_(gdk_display_get_clipboard(display)) {}

    void setString(const std::string& text) override;
    void setImage(const platform::PlatformImage& image) override;
    std::optional<std::string> string() override;
    std::optional<platform::PlatformImage> image() override;

private:
    GdkClipboard* clipboard_;  // owned by the display
};

}  // namespace velmora

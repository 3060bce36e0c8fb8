#pragma once
// The general pasteboard on the display's clipboard: text and images.
// Pasting what this process copied is answered at once; pasting another program's
// content waits for it, at most a second, while the main loop runs.

#include "platform/Pasteboard.h"

#include <gdk/gdk.h>

#include <memory>

namespace velmora {

class ClipboardPasteboard : public platform::Pasteboard {
public:
    explicit ClipboardPasteboard(GdkDisplay* display) : clipboard_(gdk_display_get_clipboard(display)) {}

    void setString(const std::string& text) override;
    void setImage(const platform::PlatformImage& image) override;
    std::optional<std::string> string() override;
    std::optional<platform::PlatformImage> image() override;
    // Whether the clipboard holds what this process copied: other programs paste it from
    // here, so it is gone when this process ends.
    bool holdsCopy() const { return gdk_clipboard_is_local(clipboard_); }

private:
    GdkClipboard* clipboard_;  // owned by the display
};

// The general pasteboard of an agent that runs scripts but shows no window of its own:
// the display's clipboard, with GTK started by the first copy or paste (an agent that
// never copies never opens a display connection). Without a display it keeps the
// content in memory, as a process without one does.
class DisplayPasteboard : public platform::Pasteboard {
public:
    void setString(const std::string& text) override { board().setString(text); }
    void setImage(const platform::PlatformImage& image) override { board().setImage(image); }
    std::optional<std::string> string() override { return board().string(); }
    std::optional<platform::PlatformImage> image() override { return board().image(); }
    // Whether the display's clipboard holds what this process copied (never without a
    // display, where nothing outside this process can paste it).
    bool holdsCopy() const;

private:
    platform::Pasteboard& board();
    std::unique_ptr<platform::Pasteboard> board_;
};

}  // namespace velmora

#pragma once
// The general pasteboard of a headless program (the intents, a widget's timeline run, a
// script run from the command line) where a display is available: the display's
// clipboard, reached through `velmora-clipboard`, so these programs load no toolkit of
// their own. A copy is handed to a `velmora-clipboard` that holds it on the display
// until another program copies, so it stays pasteable after the copying program has
// ended; a paste asks a `velmora-clipboard` for what the clipboard holds.
//
// Should the display refuse a copy, the content stays in this process, as it does for a
// process without a display.

#include "platform/Pasteboard.h"

#include <string>
#include <vector>

namespace velmora {

class ClipboardProgramPasteboard : public platform::Pasteboard {
public:
    // `program`: the path of `velmora-clipboard`.
    explicit ClipboardProgramPasteboard(std::string program) : program_(std::move(program)) {}

    // Whether this process was started with a display to reach (X11 or Wayland).
    static bool displayAvailable();
    // Makes the general pasteboard the display's clipboard, through the velmora-clipboard
    // beside this program, where a display is available; without one the pasteboard
    // stays this process's own.
    static void installWhereDisplayAvailable();

    void setString(const std::string& text) override;
    void setImage(const platform::PlatformImage& image) override;
    std::optional<std::string> string() override;
    std::optional<platform::PlatformImage> image() override;

private:
    // Hands `data` to a holding `velmora-clipboard copy KIND`; false when it did not take it.
    bool copy(const char* kind, const std::vector<uint8_t>& data);
    std::optional<std::vector<uint8_t>> paste(const char* kind);

    std::string program_;
    platform::InProcessPasteboard refused_;  // what the display did not take
    bool useRefused_ = false;
};

}  // namespace velmora

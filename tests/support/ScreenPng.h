#pragma once
// Screen tests save PNGs of what they show for a person to look at (next to their
// assertions, never instead of them), all in one folder.

#include "Velmora/ui/Style.h"
#include "support/TestSupport.h"

#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora::test {

// Where the PNG `name` goes: in the folder VELMORA_TEST_PNG_DIR names, else in one
// folder of the test home (made on first use).
inline std::filesystem::path pngPath(const std::string& name) {
    const char* named = std::getenv("VELMORA_TEST_PNG_DIR");
    const std::filesystem::path folder = named && *named ? std::filesystem::path(named) : testHome() / "png";
    std::filesystem::create_directories(folder);
    return folder / name;
}

// Draws the window until it has content, then saves it as `name` in that folder; false
// when nothing was drawn within `timeoutMs`.
inline bool saveWindowPng(Gtk::Window& window, const std::string& name, int timeoutMs = 5000) {
    const std::string path = pngPath(name).string();
    return runMainLoopUntil([&] { return ui::saveSnapshot(window, path); }, timeoutMs);
}

}  // namespace velmora::test

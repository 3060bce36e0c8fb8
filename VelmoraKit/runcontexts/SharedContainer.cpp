/*
 * Resolves the per-user data folder the app's parts share and creates its two subfolders on each
 * call, so callers need no setup step.
 */
#include "VelmoraKit/runcontexts/SharedContainer.h"

#include <glib.h>

namespace velmora::SharedContainer {

std::filesystem::path directory() {
    // Read each time: tests and tools point XDG_DATA_HOME elsewhere before the first use.
    const char* dataHome = g_getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // An unset, empty or relative value falls back to the home folder: "data" gives
    // ~/.local/share/velmora, "/tmp/x" gives /tmp/x/velmora.
    if (dataHome && *dataHome && g_path_is_absolute(dataHome)) base = dataHome;
    else base = std::filesystem::path(g_get_home_dir()) / ".local" / "share";
    auto container = base / "velmora";
    // A failed creation does not throw; the path is returned even so, and the caller's own file
    // access then fails.
    std::error_code ignored;
    std::filesystem::create_directories(container / "Documents", ignored);
    std::filesystem::create_directories(container / "Library", ignored);
    return container;
}

std::filesystem::path documentsDirectory() { return directory() / "Documents"; }
std::filesystem::path libraryDirectory() { return directory() / "Library"; }

}  // namespace velmora::SharedContainer

/*
 * Places the shared container under the user data directory and turns paths into file URLs.
 */
#include "platform/AppGroup.h"

#include "platform/GRef.h"

#include <glib.h>

#include <system_error>

namespace velmora::platform {

std::filesystem::path AppGroup::containerURL() {
    // GLib keeps the first answer, so XDG_DATA_HOME must be set before the first call.
    std::filesystem::path container = std::filesystem::path(g_get_user_data_dir()) / "velmora";
    std::error_code ignored;
    // Failures surface later, when a caller uses a folder that is not there.
    std::filesystem::create_directories(container / "Documents", ignored);
    std::filesystem::create_directories(container / "Library", ignored);
    return container;
}

std::string fileURLString(const std::filesystem::path& path, bool isDirectory) {
    // Null for a relative path; the fallback joins the path on without percent-escaping.
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    std::string text = uri ? uri.get() : "file://" + path.string();
    if (isDirectory && (text.empty() || text.back() != '/')) text += '/';
    return text;
}

}  // namespace velmora::platform

/*
 * Creates the per-user temporary folder if needed and checks it on every call.
 */
#include "platform/PrivateFolder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace velmora::platform {

std::filesystem::path privateTemporaryFolder() {
    const std::filesystem::path own = std::filesystem::path(g_get_tmp_dir()) / ("velmora-" + std::to_string(getuid()));
    // The result is ignored because an existing folder also fails here; the `lstat` check, which
    // does not follow links, decides.
    g_mkdir(own.c_str(), 0700);
    struct stat info {};
    if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        throw std::runtime_error("The temporary folder " + own.string() + " is not private to this user.");
    return own;
}

}  // namespace velmora::platform

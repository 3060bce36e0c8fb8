/*
 * Finds the gallery folder delivered with the app and turns its index into a file: URL. A folder
 * counts only if it holds v1/index.json, and the resources' own folder is tried first.
 */
#include "Velmora/gallery/model/GalleryBundle.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gio/gio.h>

namespace velmora {

std::optional<std::filesystem::path> bundledGalleryFolder() {
    const std::filesystem::path resources = platform::resourcesDirectory();
    for (const auto& folder : {resources / "gallery", resources.parent_path() / "velmora-gallery"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "v1" / "index.json", error)) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> bundledGalleryIndexURL() {
    auto folder = bundledGalleryFolder();
    if (!folder) return std::nullopt;
    std::error_code error;
    // Resolving links and dots makes the path absolute, as a file: URL needs.
    const auto index = std::filesystem::weakly_canonical(*folder / "v1" / "index.json", error);
    if (error) return std::nullopt;
    GRef<GFile> file = adoptGRef(g_file_new_for_path(index.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    return std::string(uri.get());
}

}  // namespace velmora

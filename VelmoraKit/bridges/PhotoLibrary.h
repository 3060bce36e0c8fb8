#pragma once
// The user's photo library on this desktop: the image files of the XDG Pictures
// folder are the photos, those of its Screenshots subfolder the screenshots. Newest
// first means by creation time (modification time where the file system keeps none).

#include "platform/PlatformImage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class PhotoLibrary {
public:
    enum class Kind { photo, screenshot };

    // The XDG Pictures folder ($HOME/Pictures when none is configured).
    static std::filesystem::path picturesFolder();
    static std::filesystem::path folder(Kind kind);

    // The newest image files of a kind. As the enumeration stops right after an append
    // that reaches `limit`, a limit of 0 or less still yields the newest one.
    static std::vector<std::filesystem::path> latest(Kind kind, int64_t limit);
    // Decodes an image file drawn upright: a photo's orientation tag is applied to its
    // pixels. None when the file is no readable image.
    static std::optional<platform::PlatformImage> loadUpright(const std::filesystem::path& file);
    // Decodes the files in order (upright), leaving out those that are no readable image.
    static std::vector<platform::PlatformImage> loadImages(const std::vector<std::filesystem::path>& files);
    // Moves the files to the trash, so a script cannot destroy a photo for good; throws
    // a LocalizedError with the system's text when one cannot be moved.
    static void remove(const std::vector<std::filesystem::path>& files);
    // Writes the image as a new PNG photo and returns its path; throws on failure.
    static std::filesystem::path save(const platform::PlatformImage& image);
};

}  // namespace velmora

#pragma once
// The gallery that comes with the app: its folder, installed among the resources or, for
// a build tree's programs, the source tree's gallery beside them. The client reads it as
// a local folder (a file: index URL), through the same decoding and bounds as a gallery
// on the web, and nothing listens on a port for it.

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// The folder holding v1/index.json, if the app has one.
std::optional<std::filesystem::path> bundledGalleryFolder();
// "file:///…/v1/index.json" of that folder, or none.
std::optional<std::string> bundledGalleryIndexURL();

}  // namespace velmora

#pragma once
// The headless gallery checks, answered before GTK starts:
//
//   velmora gallery-index [--base-url URL] [--ignore-local-cache]
//     {"shown":[{"title":…,"layout":…,"items":[{"kind":…,"title":…}]}]}
//   velmora gallery-download [--base-url URL] URL
//     {"name":…,"scriptLength":N}
//
// or, for either, {"error":"networkingError|parsingError|invalidResponse","description":…}
// with exit status 1. One JSON line on standard output; diagnostic lines of the index go
// to standard error. --base-url names the index (a URL ending in .json) or the folder the
// gallery is served from (its v1/index.json is taken); VELMORA_GALLERY_URL otherwise.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Whether `arguments` (after the program name) ask for a gallery command.
bool isGalleryCommand(const std::vector<std::string>& arguments);
// Runs it and returns the exit status (2 for bad usage).
int runGalleryCommand(const std::vector<std::string>& arguments);

// The index URL of a --base-url value.
std::string galleryIndexURL(const std::string& baseURL);

}  // namespace velmora

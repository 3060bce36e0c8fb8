#pragma once
// The gallery's look: its section titles, cards, rows, download capsule (and the spinner
// alone in its place while downloading), the details page's header and screenshots.
// Installed once for the display by whichever gallery widget comes first.

namespace velmora {

void installGalleryStyle();

}  // namespace velmora
